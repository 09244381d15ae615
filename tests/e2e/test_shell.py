"""The shell on the real binary: main window, served pages, commands, events,
host operations, the shortcut grab and the exit paths."""
import json
import time

import pytest

from harness import AutomationError, Profile



def test_main_window_is_declared_and_served_from_the_table(app):
    w = app.window("main")
    assert w["title"] == "Lumo"
    assert w["innerLogical"] == {"width": 600.0, "height": 600.0}
    assert w["visible"] and not w["decorated"] and not w["resizable"]
    assert w["keepAbove"] and w["skipTaskbar"]
    # Once the pet page is up, the window passes clicks through except over the pet.
    app.wait_until("main", "return document.body.dataset.lumoStarted === 'main'", 60)
    deadline = time.time() + 30
    while not app.window("main")["inputPassThrough"] and time.time() < deadline:
        time.sleep(0.1)
    assert app.window("main")["inputPassThrough"]
    page = app.eval("main", "return { href: location.href, secure: isSecureContext, host: !!window.__LUMO_HOST__,"
                            " label: window.__LUMO_HOST__.label }")
    assert page == {"href": "lumo://app/index.html", "secure": True, "host": True, "label": "main"}
    shot = app.snapshot("main", "main-window-start")
    assert (shot["width"], shot["height"]) == (600, 600)
    # The search window only exists once asked for.
    assert app.windows() == ["main"]


def test_command_round_trips_from_a_real_page(app, profile):
    assert app.invoke("main", "accessory_editing_enabled") == {"ok": False}
    assert app.invoke("main", "no_such_command") == {"error": "command no_such_command not found"}
    bad = app.invoke("main", "companion_start", {"activityId": "work", "targetSeconds": "1500"})
    assert "targetSeconds" in bad["error"] and "companion_start" in bad["error"]
    # The body never ran: no session was started (the page's restore at start may have
    # written an archive, but never one with a session in it).
    state = profile.archive_dir / "state.json"
    assert not state.exists() or json.loads(state.read_text())["current"] is None
    missing = app.invoke("main", "sync_tray", {"alwaysOnTop": True})
    assert "clickThrough" in missing["error"]


def test_events_reach_every_listener_including_the_sender(app):
    got = app.eval("main", """
        const seen = [];
        const off = await lumo.listen('lumo-test-event', (e) => seen.push(e.payload));
        await lumo.emit('lumo-test-event', { n: 1, text: '你好 <b>' });
        for (let i = 0; i < 50 && seen.length === 0; i++) await new Promise((r) => setTimeout(r, 20));
        off();
        await lumo.emit('lumo-test-event', { n: 2 });
        await new Promise((r) => setTimeout(r, 200));
        return seen;""")
    assert got == [{"n": 1, "text": "你好 <b>"}]


def test_host_operations_outside_the_allowlist_are_refused(app):
    result = app.eval("main", """
        const out = {};
        for (const op of ['window.set_size', 'window.minimize', 'window.set_decorations', 'fs.read_text_file']) {
          try { await lumo.hostOp(op, {}); out[op] = 'ran'; } catch (e) { out[op] = String(e); }
        }
        await lumo.hostOp('window.set_position', { x: 100, y: 120 });
        out.position = await lumo.hostOp('window.outer_position');
        return out;""")
    for op in ("window.set_size", "window.minimize", "window.set_decorations", "fs.read_text_file"):
        assert "not allowed" in result[op], op
    assert result["position"] == {"x": 100, "y": 120}
    w = app.window("main")
    assert (w["outer"]["x"], w["outer"]["y"]) == (100, 120)


@pytest.mark.parametrize("path", [
    "/../etc/passwd", "/%2e%2e/etc/passwd", "/assets/..%2f..%2fetc%2fpasswd", "/assets%2Findex.html",
    "//index.html", "/index.html/..", "/%5cindex.html", "/etc/passwd", "/does-not-exist.js",
    "/" + "%2e%2e/" * 8 + "proc/self/environ",
])
def test_the_scheme_serves_only_table_paths(app, path):
    status = app.eval("main", f"const r = await fetch('lumo://app' + {json.dumps(path)}); return r.status;")
    assert status == 404


def test_the_scheme_serves_table_paths_with_their_types(app):
    got = app.eval("main", """
        const out = {};
        for (const p of ['/index.html', '/search.html']) {
          const r = await fetch(p);
          out[p] = [r.status, r.headers.get('content-type')];
        }
        const script = [...document.querySelectorAll('script[type=module]')][0].src;
        const r = await fetch(script);
        out.script = [r.status, r.headers.get('content-type')];
        return out;""")
    assert got["/index.html"] == [200, "text/html; charset=utf-8"]
    assert got["/search.html"] == [200, "text/html; charset=utf-8"]
    assert got["script"] == [200, "text/javascript; charset=utf-8"]


def test_boot_gate_shows_the_overlay_when_start_throws(app):
    text = app.eval("main", """
        const ok = await lumo.bootGate(async () => { throw new Error('模块加载失败'); });
        const box = document.getElementById('lumo-boot-failure');
        const style = getComputedStyle(box);
        return { ok, text: box.querySelector('p').textContent, button: box.querySelector('button').textContent,
                 z: style.zIndex, bg: style.backgroundColor, radius: style.borderRadius, top: style.top };""")
    assert text["ok"] is False
    assert text["text"] == "数据读取或恢复未完成，已停止启动以保护存档。Error: 模块加载失败"
    assert text["button"] == "重试恢复"
    assert text["z"] == "99999" and text["bg"] == "rgb(36, 35, 50)"
    assert text["radius"] == "12px" and text["top"] == "12px"
    app.snapshot("main", "boot-gate-overlay")


def test_a_second_copy_fails_on_the_taken_shortcut(app, launch):
    other = Profile()
    try:
        second = launch(other, name="second", connect=False)
        status = second.wait_exit(60)
        assert status != 0
        assert "Ctrl+Shift+Space" in second.log()
        assert app.alive()
        assert app.invoke("main", "accessory_editing_enabled") == {"ok": False}
    finally:
        other.cleanup()


def test_tray_menu_and_quit(app):
    tray = app.tray()
    assert tray["tooltip"] == "Lumo" and (tray["width"], tray["height"]) == (32, 32)
    assert [(i["id"], i["label"]) for i in tray["items"]] == [
        ("always_on_top", "取消置顶"), ("click_through", "开启点击穿透"), ("autostart", "开启开机自启"), ("quit", "退出")]
    app.activate_tray("quit")
    assert app.wait_exit() == 0


def test_quit_app_ends_with_status_zero(app):
    try:
        app.eval("main", "lumo.invoke('quit_app'); return null;")
    except AutomationError:
        pass  # the process may end before the answer is written
    assert app.wait_exit() == 0


def test_starts_without_home_and_with_a_relative_cache_folder(launch, profile):
    # No local data folder can be named: the icon service is skipped, the rest starts.
    app = launch(profile, {"HOME": None, "XDG_CACHE_HOME": "relative-cache"})
    app.wait_started("main")
    w = app.window("main")
    assert w["visible"] and w["innerLogical"] == {"width": 600.0, "height": 600.0}
    assert app.invoke("main", "app_icon", {"path": "/usr/share/applications/x.desktop"}) == {"ok": None}
    assert "ok" in app.invoke("main", "companion_restore")
    app.snapshot("main", "main-window-without-home")


def test_closing_the_main_window_ends_the_program(app):
    app.close_window("main")
    assert app.wait_exit() == 0


def test_closing_the_main_window_saves_the_running_session_first(app, profile):
    started = app.invoke("main", "companion_start", {"activityId": "work", "targetSeconds": 1500})
    assert "ok" in started, started
    app.close_window("main")
    assert app.wait_exit() == 0
    archive = json.loads((profile.archive_dir / "state.json").read_text())
    assert archive["cleanExit"] is True
    assert archive["current"]["sessionId"] == started["ok"]["sessionId"]
    assert archive["current"]["paused"] is True and archive["current"]["pausedAt"] is not None


def test_a_failing_exit_checkpoint_keeps_the_main_window(launch, profile):
    # The archive folder's place is taken by a file: nothing can be saved there.
    profile.archive_dir.parent.mkdir(parents=True, exist_ok=True)
    profile.archive_dir.write_text("not a folder")
    app = launch(profile)
    app.wait_started("main")
    app.eval("main", "window.__saveErrors = []; await lumo.listen('companionship-save-error',"
                     " (e) => window.__saveErrors.push(e.payload)); return null;")

    app.close_window("main")
    errors = app.wait_until("main", "return window.__saveErrors.length ? window.__saveErrors : null")
    assert app.alive() and app.windows() == ["main"]
    assert "[companionship] save before close failed: " + errors[0] in app.log()

    app.activate_tray("quit")
    app.wait_until("main", "return window.__saveErrors.length === 2")
    assert "[companionship] save before exit failed: " in app.log()
    assert app.alive()

    failed = app.invoke("main", "quit_app")
    assert failed.get("error") == errors[0]

    profile.archive_dir.unlink()
    app.close_window("main")
    assert app.wait_exit() == 0
