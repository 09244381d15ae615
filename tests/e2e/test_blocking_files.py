"""Files that would block a reader (FIFOs) never hold up the real binary: the index,
the icons, the ledger and quitting all keep answering."""
import os

from harness import AutomationError, ROOT


# No timings are asserted: before, a blocked reader meant answers that never came (the
# eval times out), a good icon answered null after the icon wait, and quit hung.


def test_fifos_leave_the_index_icons_ledger_and_quit_answering(launch, profile):
    apps = profile.home / "data" / "applications"
    apps.mkdir(parents=True)
    os.mkfifo(apps / "blocking.desktop")
    fifo_icon = profile.root / "icon-fifo.png"
    os.mkfifo(fifo_icon)
    blocked = apps / "blocked-icon.desktop"
    blocked.write_text(f"[Desktop Entry]\nType=Application\nName=Blocked Icon\nExec=true\nIcon={fifo_icon}\n")
    good = apps / "good.desktop"
    icon = ROOT / "assets" / "characters" / "lumo01" / "thumbnail.png"
    good.write_text(f"[Desktop Entry]\nType=Application\nName=Good Tool\nExec=true\nIcon={icon}\n")

    app = launch(profile)
    app.wait_started("main")

    # Several listings at once (more than the host's pool has threads) and a ledger
    # command behind them.
    ledger, lists = app.eval("main", """
        const lists = Promise.all([1, 2, 3, 4, 5, 6].map(() => lumo.invoke('index_apps')));
        const ledger = await lumo.invoke('companion_overview');
        return [ledger, (await lists).map((l) => l.map((e) => e.name))];""", timeout=60)
    assert ledger is not None
    # The system's own programs are listed too; the FIFO is not, and nothing else is lost.
    assert all(names == lists[0] for names in lists) and {"Blocked Icon", "Good Tool"} <= set(lists[0]), lists

    assert app.invoke("main", "app_icon", {"path": str(blocked)}) == {"ok": None}
    assert app.invoke("main", "app_icon", {"path": str(good)})["ok"].startswith("data:image/png;base64,")
    assert "ok" in app.invoke("main", "companion_restore")

    try:
        app.eval("main", "lumo.invoke('quit_app'); return null;")
    except AutomationError:
        pass  # the process may end before the answer is written
    assert app.wait_exit(timeout=30) == 0
