#!/usr/bin/env python3
"""Takes the store screenshots named in the metainfo from the real program: the cat on a
desktop, and the launcher finding programs by pinyin. Each window is snapshotted by the
program itself (with its transparency) and laid over a plain desktop background at the
place the program put it. Run after scripts/build, inside dbus-run-session:

    dbus-run-session -- /usr/bin/python3 packaging/linux/screenshots/take.py
"""
import sys
import tempfile
import time
from pathlib import Path

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, GLib  # noqa: E402

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from harness import App, Desktop, Profile  # noqa: E402

WIDTH, HEIGHT = 1280, 720
TOP, BOTTOM = (0x5B, 0x86, 0xB0), (0x2F, 0x4A, 0x6B)  # a calm blue desktop
ICON = ROOT / "assets" / "characters" / "lumo01" / "thumbnail.png"
PROGRAMS = {"qqmusic": ("QQ Music", "QQ音乐"), "netease": ("NetEase Music", "网易云音乐"),
            "player": ("Music Player", "音乐播放器")}


def background():
    rows = bytearray()
    for y in range(HEIGHT):
        t = y / (HEIGHT - 1)
        rows += bytes(round(a + (b - a) * t) for a, b in zip(TOP, BOTTOM)) * WIDTH
    return GdkPixbuf.Pixbuf.new_from_bytes(GLib.Bytes.new(bytes(rows)), GdkPixbuf.Colorspace.RGB, False, 8, WIDTH, HEIGHT,
                                           WIDTH * 3)


def lay_over(canvas, app, label, scratch):
    path = scratch / f"{label}.png"
    app.request("snapshot", window=label, path=str(path))
    shot = GdkPixbuf.Pixbuf.new_from_file(str(path))
    outer = app.window(label)["outer"]
    x, y = max(0, outer["x"]), max(0, outer["y"])
    w, h = min(shot.get_width(), WIDTH - x), min(shot.get_height(), HEIGHT - y)
    shot.composite(canvas, x, y, w, h, x, y, 1, 1, GdkPixbuf.InterpType.NEAREST, 255)


def main():
    desktop = Desktop(width=WIDTH, height=HEIGHT)
    profile = Profile()
    scratch = Path(tempfile.mkdtemp(prefix="lumo-screenshots-"))
    app = None
    try:
        apps = profile.home / "data" / "applications"
        apps.mkdir(parents=True, exist_ok=True)
        for file, (name, zh) in PROGRAMS.items():
            (apps / f"{file}.desktop").write_text(
                f"[Desktop Entry]\nType=Application\nName={name}\nName[zh_CN]={zh}\nExec=true\nIcon={ICON}\n",
                encoding="utf-8")
        app = App(desktop, profile, {"LANGUAGE": "zh_CN:zh"}).connect()
        app.wait_started("main", timeout=120)
        app.wait_until("main", "return document.documentElement.dataset.modelStatus === 'loaded'", 120)
        app.wait_until("main", "return window.__lumoStage?.info().frames > 60", 60)
        time.sleep(2)  # let the cat settle into its idle pose
        canvas = background()
        lay_over(canvas, app, "main", scratch)
        canvas.savev(str(HERE / "pet-on-desktop.png"), "png", [], [])

        for _ in range(20):  # the shortcut is taken once the program has settled
            desktop.xdotool("key", "ctrl+shift+space")
            time.sleep(1.5)
            if "search" in app.windows() and app.window("search")["visible"]:
                break
        app.wait_started("search", timeout=60)
        app.wait_until("search", f"return globalThis.lumoSearchPanel?.apps.length >= {len(PROGRAMS)}", timeout=60)
        desktop.xdotool("type", "--delay", "80", "yinyue")
        time.sleep(1.5)
        canvas = background()
        lay_over(canvas, app, "search", scratch)
        canvas.savev(str(HERE / "launcher.png"), "png", [], [])
        print(f"wrote {HERE / 'pet-on-desktop.png'} and {HERE / 'launcher.png'}")
    finally:
        if app:
            app.stop()
        profile.cleanup()
        desktop.close()


if __name__ == "__main__":
    main()
