"""Files that would block a reader (FIFOs) never hold up the real binary: the index,
the icons, the ledger and quitting all keep answering."""
import json
import os
import time

from harness import AutomationError, ROOT


def _timed(app, command, args=None):
    """(answer, seconds) of one command called from the main page."""
    js = ("const t0 = performance.now();"
          "let r; try { r = { ok: await lumo.invoke(%s, %s) }; } catch (e) { r = { error: String(e) }; }"
          "return [r, (performance.now() - t0) / 1000];" % (json.dumps(command), json.dumps(args or {})))
    return app.eval("main", js, timeout=60)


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
    both = app.eval("main", """
        const t0 = performance.now();
        const lists = Promise.all([1, 2, 3, 4, 5, 6].map(() => lumo.invoke('index_apps')));
        const ledger = lumo.invoke('companion_overview').then(() => (performance.now() - t0) / 1000);
        return [await ledger, (await lists).map((l) => l.map((e) => e.name)), (performance.now() - t0) / 1000];""",
                    timeout=60)
    ledger_seconds, lists, all_seconds = both
    # The system's own programs are listed too; the FIFO is not, and nothing else is lost.
    assert all(names == lists[0] for names in lists) and {"Blocked Icon", "Good Tool"} <= set(lists[0]), lists
    assert ledger_seconds < 5 and all_seconds < 10, both

    blocked_icon, seconds = _timed(app, "app_icon", {"path": str(blocked)})
    assert blocked_icon == {"ok": None} and seconds < 5, (blocked_icon, seconds)
    good_icon, seconds = _timed(app, "app_icon", {"path": str(good)})
    assert good_icon["ok"].startswith("data:image/png;base64,") and seconds < 5, seconds
    restored, seconds = _timed(app, "companion_restore")
    assert "ok" in restored and seconds < 5

    t0 = time.time()
    try:
        app.eval("main", "lumo.invoke('quit_app'); return null;")
    except AutomationError:
        pass  # the process may end before the answer is written
    assert app.wait_exit(timeout=15) == 0
    assert time.time() - t0 < 10
