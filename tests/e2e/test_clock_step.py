"""A wall clock stepped back while a session runs: the real binary, with its clock moved
by libfaketime, still ends the session, starts the next one and exports and restores a backup."""
import json
import time

from fake_clock import fake_clock_env, needs_faketime, set_offset


@needs_faketime
def test_a_session_survives_the_clock_stepping_back(launch, profile):
    rc = profile.root / "faketime.rc"
    set_offset(rc, 0)
    app = launch(profile, fake_clock_env(rc))
    app.wait_started("main")
    assert "ok" in app.invoke("main", "companion_restore")
    sid = app.invoke("main", "companion_start", {"activityId": "work", "targetSeconds": 1500})["ok"]["sessionId"]
    time.sleep(2)
    assert app.invoke("main", "companion_checkpoint", {"sessionId": sid}) == {"ok": None}

    set_offset(rc, -120)
    for command in ("companion_checkpoint", "companion_pause", "companion_resume", "companion_checkpoint"):
        assert "ok" in app.invoke("main", command, {"sessionId": sid}), command
    done = app.invoke("main", "companion_finalize", {"sessionId": sid, "reason": "stopped"})
    assert "ok" in done, done
    record = done["ok"]["record"]
    intervals = record["activeIntervals"]
    assert all(a["endedAt"] <= b["startedAt"] for a, b in zip(intervals, intervals[1:]))
    assert record["endedAt"] >= intervals[-1]["endedAt"]

    nxt = app.invoke("main", "companion_start", {"activityId": "game", "targetSeconds": 300})
    assert "ok" in nxt, nxt
    assert nxt["ok"]["startedAt"] < record["startedAt"], "the program's clock did not step back"
    assert "ok" in app.invoke("main", "companion_finalize", {"sessionId": nxt["ok"]["sessionId"], "reason": "stopped"})
    ui = {"prefs": {}, "reminders": [], "favorites": []}
    content = app.invoke("main", "backup_export", {"ui": ui})
    assert "ok" in content, content
    preview = app.invoke("main", "backup_preview", {"content": content["ok"]})
    assert "ok" in preview, preview
    restored = app.invoke("main", "backup_import", {"content": content["ok"], "expectedDigest": preview["ok"]["digest"],
                                                    "expectedRevision": preview["ok"]["revision"], "currentUi": ui})
    assert "ok" in restored, restored

    on_disk = json.loads((profile.archive_dir / "state.json").read_text())
    assert [r["sessionId"] for r in on_disk["history"]] == [sid, nxt["ok"]["sessionId"]]
