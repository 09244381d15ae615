"""A backup restore survives a crash between its two phases: the core commits the
archive with the restore pending, the process is killed before any page applies it,
and the next start finishes it in both pages."""
import json
import time

KEYS = {"prefs": "lumo.prefs.v1", "reminders": "lumo.reminders.v1", "favorites": "lumo.search.favorites.v1"}
PENDING = "备份恢复尚未完成，请重新加载窗口以继续恢复"

BACKED_UP_UI = {
    "prefs": {"alwaysOnTop": False, "clickThrough": True, "autostart": True},
    # Due long after today: the pet page marks an overdue reminder missed and drops it a
    # week later, which would change what the restore is checked against.
    "reminders": [{"id": "r1", "text": "喝水", "at": 4102444800000, "status": "pending"}],
    "favorites": [{"name": "终端", "path": "/usr/share/applications/org.example.Term.desktop"}],
}

# Runs the page's start-up steps again with the real core, counting the commands they
# send through the host's message handler.
COUNT_STARTUP_CALLS = """
    const handler = window.webkit.messageHandlers.lumo;
    const post = handler.postMessage.bind(handler);
    const calls = [];
    handler.postMessage = (message) => { if (message.kind === 'invoke') calls.push(message.cmd); return post(message); };
    try {
      let started = false;
      const ok = await lumo.bootGate(() => { started = true; });
      return { ok, started, calls };
    } finally {
      delete handler.postMessage;
    }
"""


def ok(app, window, command, args=None):
    answer = app.invoke(window, command, args)
    assert "ok" in answer, f"{command}: {answer}"
    return answer["ok"]


def read_archive(profile):
    return json.loads((profile.archive_dir / "state.json").read_text())


def storage(app, window):
    return app.eval(window, "return Object.fromEntries(%s.map((k) => [k, localStorage.getItem(k)]))"
                    % json.dumps(list(KEYS.values())))


def open_search(app):
    """Opens the settings window; False when this build has no search window yet."""
    answer = app.invoke("main", "open_settings")
    if "not found" in answer.get("error", ""):
        print("[e2e] open_settings is not available in this build: search page not covered")
        return False
    assert "ok" in answer, answer
    deadline = time.time() + 30
    while "search" not in app.windows():
        assert time.time() < deadline, "the search window did not appear"
        time.sleep(0.1)
    app.wait_started("search")
    return True


def test_restore_killed_before_acknowledgement_is_finished_by_both_pages(launch, profile):
    app = launch(profile)
    app.wait_started("main")
    assert ok(app, "main", "get_autostart") is False

    # A ledger with one finished session, backed up with the pages' settings.
    session = ok(app, "main", "companion_start", {"activityId": "work", "targetSeconds": 300})
    ok(app, "main", "companion_finalize", {"sessionId": session["sessionId"], "reason": "stopped"})
    content = ok(app, "main", "backup_export", {"ui": BACKED_UP_UI})
    backed_up = json.loads(content)["companionship"]

    # The local state moves on, then the backup is restored over it.
    later = ok(app, "main", "companion_start", {"activityId": "game", "targetSeconds": 300})
    ok(app, "main", "companion_finalize", {"sessionId": later["sessionId"], "reason": "stopped"})
    preview = ok(app, "main", "backup_preview", {"content": content})
    assert preview["legacy"] is False and preview["historyCount"] == 1
    current_ui = {"prefs": {}, "reminders": [], "favorites": []}
    pre_restore = ok(app, "main", "backup_import", {"content": content, "expectedDigest": preview["digest"],
                                                    "expectedRevision": preview["revision"], "currentUi": current_ui})
    assert ok(app, "main", "backup_pending")["data"] == BACKED_UP_UI
    assert app.invoke("main", "companion_start", {"activityId": "work", "targetSeconds": 300}) == {"error": PENDING}

    # Killed before any page applied the restore.
    app.kill()
    imported = read_archive(profile)
    assert imported["pendingUi"]["data"] == BACKED_UP_UI
    assert [r["sessionId"] for r in imported["history"]] == [r["sessionId"] for r in backed_up["history"]]
    with open(pre_restore) as f:
        assert len(json.load(f)["companionship"]["history"]) == 2

    # The next start finishes it: the main page under the restore lock, then the search
    # page, which finds nothing left to do.
    app = launch(profile)
    app.wait_started("main")
    expected = {KEYS[k]: v for k, v in BACKED_UP_UI.items()}
    assert {k: json.loads(v) for k, v in storage(app, "main").items()} == expected
    app.wait_until("main", "return window.__lumoStage.companion().restoring === false", 30)
    done = read_archive(profile)
    assert "pendingUi" not in done
    # The acknowledgement and the main page's session restore are the two changes the
    # pages made at start.
    assert done["revision"] == imported["revision"] + 2
    # The backup's autostart preference now holds for the system's registration.
    assert ok(app, "main", "get_autostart") is True
    assert ok(app, "main", "backup_pending") is None

    windows = ["main"]
    if open_search(app):
        windows.append("search")
        assert {k: json.loads(v) for k, v in storage(app, "search").items()} == expected
        assert read_archive(profile)["revision"] == done["revision"]

    # With nothing pending, a start costs one backup_pending call and nothing else.
    for window in windows:
        assert app.eval(window, COUNT_STARTUP_CALLS) == {"ok": True, "started": True, "calls": ["backup_pending"]}

    # The archive accepts changes again.
    assert ok(app, "main", "companion_start", {"activityId": "sleep", "targetSeconds": 300})["activityId"] == "sleep"
