"""The ledger's commands answer from a real page of the real binary, and the archive
on disk follows them."""
import json


def test_a_session_from_start_to_finish_through_the_page(app, profile):
    restored = app.invoke("main", "companion_restore")["ok"]
    assert restored["current"] is None and restored["revision"] >= 0

    session = app.invoke("main", "companion_start", {"activityId": "work", "targetSeconds": 300})["ok"]
    sid = session["sessionId"]
    assert session["activityId"] == "work" and session["paused"] is False
    assert app.invoke("main", "companion_start", {"activityId": "game", "targetSeconds": 299}).get("error")

    assert app.invoke("main", "companion_checkpoint", {"sessionId": sid}) == {"ok": None}
    assert app.invoke("main", "companion_pause", {"sessionId": sid})["ok"]["paused"] is True
    assert app.invoke("main", "companion_resume", {"sessionId": sid})["ok"]["paused"] is False
    assert app.invoke("main", "companion_finalize", {"sessionId": sid, "reason": "bogus"}) == {"error": "无效的结束原因"}

    done = app.invoke("main", "companion_finalize", {"sessionId": sid, "reason": "stopped"})["ok"]
    assert done["record"]["sessionId"] == sid and done["replayed"] is False
    again = app.invoke("main", "companion_finalize", {"sessionId": sid, "reason": "stopped"})["ok"]
    assert again["replayed"] is True

    on_disk = json.loads((profile.archive_dir / "state.json").read_text())
    assert on_disk["current"] is None
    assert [r["sessionId"] for r in on_disk["history"]] == [sid]

    # The read side sees the same archive.
    assert app.invoke("main", "companion_detail", {"sessionId": sid})["ok"]["sessionId"] == sid
    assert "ok" in app.invoke("main", "companion_overview")
    days = app.invoke("main", "companion_days")["ok"]
    assert days["revision"] == on_disk["revision"]
    for command, args in [("affinity_overview", {}), ("affinity_page_data", {}), ("affinity_entries", {"limit": 500}),
                          ("affinity_settlement", {"sessionId": sid}), ("affinity_history", {"request": {}})]:
        assert "ok" in app.invoke("main", command, args), command
    assert app.invoke("main", "backup_pending") == {"ok": None}
