"""Lumo installed as a desktop application: `cmake --install` into a prefix gives a valid
desktop entry, icons and metainfo, and the installed program runs on its own."""
import configparser
import struct
import subprocess
import time

from harness import ROOT, App

APP_ID = "app.lumo.Lumo"


def _wait(check, what, timeout=60):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if check():
            return
        time.sleep(0.2)
    raise AssertionError(f"timed out waiting for {what}")


def _png_size(path):
    head = path.read_bytes()[:24]
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


def test_installed_program_is_a_valid_desktop_application_and_runs(tmp_path, desktop, profile):
    prefix = tmp_path / "prefix with space"
    subprocess.run(["cmake", "--install", str(ROOT / "build"), "--prefix", str(prefix), "--strip"],
                   check=True, capture_output=True)
    program = prefix / "bin" / "lumo"
    entry_path = prefix / "share" / "applications" / f"{APP_ID}.desktop"
    metainfo = prefix / "share" / "metainfo" / f"{APP_ID}.metainfo.xml"

    for check in (["desktop-file-validate", str(entry_path)], ["appstreamcli", "validate", "--no-net", str(metainfo)]):
        done = subprocess.run(check, capture_output=True, text=True)
        assert done.returncode == 0, done.stdout + done.stderr

    entry = configparser.ConfigParser(interpolation=None, strict=False)
    entry.optionxform = str
    entry.read(entry_path, encoding="utf-8")
    section = entry["Desktop Entry"]
    assert section["Exec"] == f'"{program}"'
    assert (section["Name"], section["Icon"], section["Categories"]) == ("Lumo", APP_ID, "Utility;")
    assert section["Comment[zh_CN]"]

    icons = prefix / "share" / "icons" / "hicolor"
    for size in (48, 128, 256):
        assert _png_size(icons / f"{size}x{size}" / "apps" / f"{APP_ID}.png") == (size, size)
    assert (icons / "scalable" / "apps" / f"{APP_ID}.svg").read_text().lstrip().startswith("<?xml")

    # Left behind by a copy of Lumo that is gone: it reads as off, and the next toggle
    # writes it again for the installed program.
    autostart = profile.home / "config" / "autostart" / f"{APP_ID}.desktop"
    autostart.parent.mkdir(parents=True, exist_ok=True)
    autostart.write_text('[Desktop Entry]\nType=Application\nName=Lumo\nExec="/opt/gone/bin/lumo"\n')

    app = App(desktop, profile, binary=program)
    try:
        app.connect()
        app.wait_started("main")
        labels = lambda: {i["id"]: i["label"] for i in app.tray()["items"]}  # noqa: E731
        # The page answers the tray once it has started and read the real state.
        app.wait_until("main", "return document.documentElement.dataset.modelStatus === 'loaded'", 120)
        _wait(lambda: labels()["autostart"] == "开启开机自启", "the tray to show start at login as off")
        app.activate_tray("autostart")
        _wait(lambda: labels()["autostart"] == "关闭开机自启", "the tray to show start at login as on")
        assert f'Exec="{program}"' in autostart.read_text(), autostart.read_text()

        # The desktop matches the running window to the entry by its class.
        ids = desktop.xdotool("search", "--pid", str(app.proc.pid)).split()
        classes = {subprocess.run(["xprop", "-id", w, "WM_CLASS"], env=desktop.env(), capture_output=True,
                                  text=True).stdout.strip() for w in ids}
        assert any(f'"{section["StartupWMClass"]}"' in c for c in classes), classes
    finally:
        app.stop()


def test_debian_package_carries_the_install_and_computed_dependencies(tmp_path):
    subprocess.run(["cpack", "-G", "DEB", "--config", str(ROOT / "build" / "CPackConfig.cmake"), "-B", str(tmp_path)],
                   check=True, capture_output=True)
    debs = list(tmp_path.glob("lumo_*_amd64.deb"))
    assert len(debs) == 1, list(tmp_path.iterdir())
    fields = subprocess.run(["dpkg-deb", "-f", str(debs[0])], check=True, capture_output=True, text=True).stdout
    control = dict(line.split(": ", 1) for line in fields.splitlines() if ": " in line and not line.startswith(" "))
    assert (control["Package"], control["Architecture"]) == ("lumo", "amd64")
    # Computed from the program's libraries, not written by hand.
    for library in ("libgtk-3-0", "libwebkit2gtk-4.1-0", "libc6"):
        assert library in control["Depends"], control["Depends"]
    files = subprocess.run(["dpkg-deb", "-c", str(debs[0])], check=True, capture_output=True, text=True).stdout
    for path in ("./usr/bin/lumo", f"./usr/share/applications/{APP_ID}.desktop",
                 f"./usr/share/metainfo/{APP_ID}.metainfo.xml", f"./usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg"):
        assert path in files, files
