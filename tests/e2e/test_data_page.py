"""The settings view's data tab on the real binary with real X input: export saves a
file into the profile's download folder; a bundle made on another profile is chosen
through the desktop's file chooser, previewed, committed, and both pages reload with
its settings; the refusals (size, an unfinished session, a changed archive, bad
files); clearing the page-kept data; and a restore killed before the pages took it,
finished at the next start."""
import json
import os
import time
from pathlib import Path

import pytest

FIXTURE = Path(__file__).parent / "fixtures" / "backup-other-profile.json"
KEYS = {"prefs": "lumo.prefs.v1", "reminders": "lumo.reminders.v1", "favorites": "lumo.search.favorites.v1"}
NOT_RESTORED = "。如窗口意外中断，重新启动会检查并继续恢复。"

# Records the commands the search page sends through the host's message handler.
WATCH_COMMANDS = """
    const handler = window.webkit.messageHandlers.lumo;
    const post = handler.postMessage.bind(handler);
    window.__sent = [];
    handler.postMessage = (m) => { if (m.kind === 'invoke') window.__sent.push(m.cmd); return post(m); };
    return null;
"""


def bundle():
    return json.loads(FIXTURE.read_text())


def ok(app, window, command, args=None):
    answer = app.invoke(window, command, args)
    assert "ok" in answer, f"{command}: {answer}"
    return answer["ok"]


def download_dir(profile):
    """The profile's download folder, named by user-dirs.dirs as the desktop does."""
    config = profile.home / "config"
    (config / "user-dirs.dirs").write_text('XDG_DOWNLOAD_DIR="$HOME/Fetched"\n')
    return profile.home / "Fetched"


def point(app, selector):
    w = app.window("search")
    r = app.eval("search", f"const r = document.querySelector({json.dumps(selector)})?.getBoundingClientRect();"
                           "return r && r.width ? [r.left + r.width / 2, r.top + r.height / 2] : null;")
    assert r, f"{selector} is not laid out"
    return int(w["inner"]["x"] + r[0] * w["scale"]), int(w["inner"]["y"] + r[1] * w["scale"])


def click(app, selector):
    """Approaches the element from beside, waits for the page to see the pointer on it, clicks."""
    x, y = point(app, selector)
    app.desktop.xdotool("mousemove", x - 3, y - 3)
    app.desktop.xdotool("mousemove", x, y)
    app.wait_until("search", f"return document.querySelector({json.dumps(selector)}).matches(':hover')", 20)
    app.desktop.xdotool("click", "1")


def open_data_tab(app):
    ok(app, "main", "open_settings")
    deadline = time.time() + 60
    while not ("search" in app.windows() and app.window("search")["visible"]):
        assert time.time() < deadline, "the settings window did not appear"
        time.sleep(0.1)
    app.wait_started("search")
    app.wait_until("search", "return !document.getElementById('settings-view')?.hidden", 30)
    click(app, '.setting-tab[data-setting="data"]')
    app.wait_until("search", "return !document.querySelector('[data-setting-body=\"data\"]').hidden", 20)


def status(app):
    return app.eval("search", "return document.querySelector('.data-status').textContent")


def dialog(app):
    return app.eval("search", """const d = document.querySelector('.backup-dialog');
        return { open: d.open, summary: d.querySelector('#backup-summary').textContent,
                 error: d.querySelector('#backup-error').textContent };""")


def chooser_open(app):
    """True while the desktop's file chooser is on screen."""
    try:
        return bool(app.desktop.xdotool("search", "--onlyvisible", "--name", "^Select File$").strip())
    except Exception:  # noqa: BLE001 - xdotool fails when nothing matches
        return False


def wait_for(cond, what, timeout=60):
    deadline = time.time() + timeout
    while not cond():
        assert time.time() < deadline, what
        time.sleep(0.2)


def choose_file(app, path, button="#backup-import"):
    """The button ("导入数据" unless told), then the desktop's file chooser: Ctrl+L, the path, Return."""
    click(app, button)
    wait_for(lambda: chooser_open(app), "the file chooser did not open")
    # The window stays up while the chooser has the focus.
    assert app.window("search")["visible"]
    time.sleep(0.5)
    app.desktop.xdotool("key", "ctrl+l")
    time.sleep(0.3)
    app.desktop.xdotool("type", "--delay", "20", str(path))
    time.sleep(0.3)
    # A Return may first take the entry's completion; the chooser closes on the next.
    for _ in range(3):
        app.desktop.xdotool("key", "Return")
        deadline = time.time() + 15
        while chooser_open(app) and time.time() < deadline:
            time.sleep(0.2)
        if not chooser_open(app):
            break
    assert not chooser_open(app), "the file chooser did not close"
    assert app.window("search")["visible"]


def stored(app, window):
    return app.eval(window, "return Object.fromEntries(%s.map((k) => [k, JSON.parse(localStorage.getItem(k) ?? 'null')]))"
                    % json.dumps(list(KEYS.values())))


def test_export_saves_a_file_into_the_download_folder(launch, profile):
    folder = download_dir(profile)
    app = launch(profile)
    app.wait_started("main")
    open_data_tab(app)
    app.snapshot("search", "data-page")
    click(app, "#backup-export")
    app.wait_until("search", "return document.querySelector('.data-status').textContent === '备份已生成并请求下载，请确认文件已保存。'", 60)
    wait_for(lambda: [f for f in folder.glob("lumo-backup-*.json") if f.stat().st_size > 0], f"no backup in {folder}")
    files = list(folder.glob("lumo-backup-*.json"))
    assert len(files) == 1
    name = files[0].name
    assert len(name) == len("lumo-backup-2026-01-02T03-04-05-678Z.json") and ":" not in name, name
    # A complete file: the core reads it back as a full backup of this profile.
    time.sleep(0.5)
    preview = ok(app, "search", "backup_preview", {"content": files[0].read_text()})
    assert preview["legacy"] is False and preview["historyCount"] == 0


def test_restore_a_bundle_from_another_profile(launch, profile):
    app = launch(profile)
    app.wait_started("main")
    open_data_tab(app)
    choose_file(app, FIXTURE)
    app.wait_until("search", "return document.querySelector('.backup-dialog').open", 30)
    d = dialog(app)
    b = bundle()
    lines = d["summary"].split("\n")
    assert len(lines) == 5
    assert lines[1] == f"档案：{b['companionship']['profileId']}"
    assert lines[2] == f"陪伴记录：{len(b['companionship']['history'])} 条"
    assert lines[4] == "未结束会话：无"
    assert status(app) == ""
    app.snapshot("search", "data-restore-dialog")

    # Both pages reload: mark them and see the marks go.
    for window in ("main", "search"):
        app.eval(window, "window.__beforeRestore = true; return null;")
    click(app, "#backup-confirm")
    app.wait_until("main", "return !window.__beforeRestore && document.body.dataset.lumoStarted === 'main'", 60)
    app.wait_until("search", "return !window.__beforeRestore && document.body.dataset.lumoStarted === 'search'", 60)

    # The note names the pre-restore copy, once.
    app.wait_until("search", "return !document.getElementById('settings-view').hidden", 30)
    text = status(app)
    assert text.startswith("恢复完成。恢复前备份保存在：")
    path = Path(text.split("：", 1)[1])
    assert path.parent == profile.archive_dir / "restore-backups" and path.exists()
    app.snapshot("search", "data-restored-note")

    # Reminders, favourites and the window preferences as the bundle has them; the pet's
    # window follows the restored keep-above.
    expected = {KEYS[k]: b["ui"][k] for k in ("reminders", "favorites")}
    window_prefs = {k: b["ui"]["prefs"][k] for k in ("alwaysOnTop", "clickThrough")}
    for window in ("main", "search"):
        got = stored(app, window)
        assert {k: got[k] for k in expected} == expected
        assert {k: got[KEYS["prefs"]][k] for k in window_prefs} == window_prefs
    deadline = time.time() + 20
    while app.window("main")["keepAbove"] and time.time() < deadline:
        time.sleep(0.1)
    assert not app.window("main")["keepAbove"]
    archive = json.loads((profile.archive_dir / "state.json").read_text())
    assert archive["profileId"] == b["companionship"]["profileId"] and "pendingUi" not in archive
    favourite = b["ui"]["favorites"][0]["name"]
    assert app.eval("search", "return [...document.querySelectorAll('#favorites .favorite')].map((f) => f.getAttribute('aria-label'))") == [favourite]

    # A reload of its own shows the note no more.
    app.eval("search", "window.__beforeReload = true; location.reload(); return null;")
    app.wait_until("search", "return !window.__beforeReload && document.body.dataset.lumoStarted === 'search'", 60)
    assert status(app) == ""


def test_refusals_change_nothing(launch, profile, tmp_path):
    app = launch(profile)
    app.wait_started("main")
    open_data_tab(app)
    app.eval("search", WATCH_COMMANDS)
    before = (profile.archive_dir / "state.json").read_text()

    big = tmp_path / "big.json"
    # JSON text, so that the chooser's filter for JSON files offers it.
    big.write_text('{"padding": "' + "x" * (40 * 1024 * 1024) + '"}')
    choose_file(app, big)
    app.wait_until("search", "return document.querySelector('.data-status').textContent.startsWith('无法恢复')", 30)
    assert status(app) == "无法恢复：Error: 备份超过 32 MB 限制"
    assert "backup_preview" not in app.eval("search", "return window.__sent")

    text = FIXTURE.read_text()
    newer = json.loads(text)
    newer["backupVersion"] = 2
    cut = text[: len(text) // 2]
    at = text.index('"profileId": "') + len('"profileId": "')
    flipped = text[:at] + ("0" if text[at] != "0" else "1") + text[at + 1:]
    cases = [
        ("not-json.json", "这不是备份", "文件不是有效 JSON"),
        ("other.json", json.dumps({"name": "another program", "items": [1, 2]}), None),
        ("newer.json", json.dumps(newer, ensure_ascii=False), "不支持此备份版本，请使用对应版本的 Lumo"),
        ("truncated.json", cut, "文件不是有效 JSON"),
        ("changed-byte.json", flipped, None),
    ]
    for name, content, message in cases:
        path = tmp_path / name
        path.write_text(content)
        app.eval("search", "document.querySelector('.data-status').textContent = ''; return null;")
        choose_file(app, path)
        app.wait_until("search", "return document.querySelector('.data-status').textContent.startsWith('无法恢复：')", 30)
        core_text = app.invoke("search", "backup_preview", {"content": content})["error"]
        assert status(app) == "无法恢复：" + core_text, name
        if message:
            assert core_text == message, name
        assert not dialog(app)["open"], name
    app.snapshot("search", "data-refused")
    assert (profile.archive_dir / "state.json").read_text() == before


def test_an_unfinished_session_blocks_the_restore(launch, profile):
    app = launch(profile)
    app.wait_started("main")
    app.wait_until("main", "return window.__lumoStage?.companion().restoring === false", 60)
    session = ok(app, "main", "companion_start", {"activityId": "work", "targetSeconds": 1500})
    ok(app, "main", "companion_pause", {"sessionId": session["sessionId"]})
    open_data_tab(app)
    choose_file(app, FIXTURE)
    app.wait_until("search", "return document.querySelector('.data-status').textContent.startsWith('无法恢复')", 30)
    assert status(app) == "无法恢复：Error: 请先结束当前陪伴（包括暂停的陪伴），再恢复备份"
    assert not dialog(app)["open"]


def test_a_changed_archive_is_refused_in_the_open_dialog(launch, profile):
    app = launch(profile)
    app.wait_started("main")
    app.wait_until("main", "return window.__lumoStage?.companion().restoring === false", 60)
    open_data_tab(app)
    choose_file(app, FIXTURE)
    app.wait_until("search", "return document.querySelector('.backup-dialog').open", 30)

    # Another page changes the archive meanwhile.
    session = ok(app, "main", "companion_start", {"activityId": "game", "targetSeconds": 300})
    ok(app, "main", "companion_finalize", {"sessionId": session["sessionId"], "reason": "stopped"})
    click(app, "#backup-confirm")
    app.wait_until("search", f"return document.querySelector('#backup-error').textContent.endsWith({json.dumps(NOT_RESTORED)})", 30)
    d = dialog(app)
    assert d["open"] and d["error"] == "恢复未完成：本地数据已变化，请重新选择文件并确认" + NOT_RESTORED
    app.snapshot("search", "data-dialog-refused")

    # Escape neither closes the dialog nor takes the view away behind it.
    app.desktop.xdotool("key", "Escape")
    time.sleep(1)
    assert dialog(app)["open"]
    assert app.eval("search", "return !document.getElementById('settings-view').hidden")

    click(app, "#backup-cancel")
    app.wait_until("search", "return !document.querySelector('.backup-dialog').open", 20)
    assert "pendingUi" not in json.loads((profile.archive_dir / "state.json").read_text())


def test_clearing_local_data_empties_favourites_and_reminders(launch, profile):
    app = launch(profile)
    app.wait_started("main")
    soon = int(time.time() * 1000) + 40_000
    reminder = {"id": "r-soon", "text": "清空前的提醒", "at": soon, "status": "pending"}
    app.eval("main", "await lumo.emit('reminders-changed', %s); return null;" % json.dumps([reminder]))
    app.wait_until("main", "return (JSON.parse(localStorage.getItem('lumo.reminders.v1')) ?? []).length === 1", 20)
    app.eval("main", "localStorage.setItem('lumo.search.favorites.v1', JSON.stringify([{name: '终端', path: '/usr/bin/xterm'}]));"
                     "localStorage.setItem('lumo.prefs.v1', JSON.stringify({alwaysOnTop: true, clickThrough: false, kept: 1})); return null;")
    open_data_tab(app)
    app.eval("search", "lumoSearchPanel.favourites.reload(); lumoSearchPanel.render(); return null;")
    assert app.eval("search", "return document.querySelectorAll('#favorites .favorite').length") == 1

    click(app, "#clear-local-data")
    app.wait_until("search", "return document.getElementById('clear-dialog').open", 20)
    assert app.eval("search", "return document.getElementById('clear-dialog-text').textContent") == "确定清空提醒、常用和偏好数据？"
    app.snapshot("search", "data-clear-question")
    click(app, "#clear-confirm")
    app.wait_until("search", "return !document.getElementById('clear-dialog').open", 20)

    assert app.eval("search", "return document.querySelectorAll('#favorites .favorite').length") == 0
    assert app.eval("search", "return lumoSearchPanel.favourites.list") == []
    # The record is gone; the pet page may record its live window state again, nothing more.
    assert "kept" not in (app.eval("search", "return localStorage.getItem('lumo.prefs.v1')") or "")
    # The pet page dropped its reminders; the one due soon never fires.
    app.wait_until("main", "return (JSON.parse(localStorage.getItem('lumo.reminders.v1')) ?? []).length === 0", 20)
    while time.time() * 1000 < soon + 4000:
        time.sleep(0.5)
    assert not app.eval("main", "return window.__lumoStage.toasts.some((t) => t.text.includes('清空前的提醒'))")


def test_a_restore_killed_before_the_pages_took_it_is_finished_at_the_next_start(launch, profile):
    app = launch(profile)
    app.wait_started("main")
    open_data_tab(app)
    choose_file(app, FIXTURE)
    app.wait_until("search", "return document.querySelector('.backup-dialog').open", 30)

    # The crash comes between the commit and the pages' acknowledgement: the event that
    # reloads them is held back and this page does not reload.
    app.eval("search", """const handler = window.webkit.messageHandlers.lumo;
        const post = handler.postMessage.bind(handler);
        handler.postMessage = (m) => (m.kind === 'emit' && m.event === 'backup-restored' ? new Promise(() => {}) : post(m));
        lumoSearchPanel.settings.data.reload = () => {};
        return null;""")
    click(app, "#backup-confirm")
    state = profile.archive_dir / "state.json"
    wait_for(lambda: "pendingUi" in json.loads(state.read_text()), "the restore was not committed")
    app.kill()

    app = launch(profile)
    app.wait_started("main")
    b = bundle()
    expected = {KEYS[k]: v for k, v in b["ui"].items()}
    assert stored(app, "main") == expected
    app.wait_until("main", "return window.__lumoStage.companion().restoring === false", 60)
    done = json.loads(state.read_text())
    assert "pendingUi" not in done and done["profileId"] == b["companionship"]["profileId"]
    assert ok(app, "main", "backup_pending") is None
