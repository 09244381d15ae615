"""Companion sessions that outlive the program or the disk on the real binary: a kill
mid-session comes back paused and continues or ends "interrupted" from the recovery
dialog; a quit from the tray comes back "normal"; a countdown run to zero completes
once, shows the award card with its level-up, and while the archive folder refuses
writes it shows the failure and retries no sooner than 5 s later."""
import subprocess
import time

from companion_ui import click, click_at, pet_point, read_archive, settled, start_session, state, wait_ready

from fake_clock import fake_clock_env, needs_faketime, set_offset
DIALOG_UP = "return !document.getElementById('companion-recovery').hidden"


def started(launch, profile, env=None):
    app = launch(profile, env)
    app.wait_started("main")
    wait_ready(app)
    return app


def toasts(app):
    return [t["text"] for t in app.eval("main", "return window.__lumoStage.toasts")]


def recovery_dialog(app, name):
    app.wait_until("main", DIALOG_UP, 30)
    assert app.eval("main", "return document.querySelector('.companion-recovery-activity').textContent") == "一起工作"
    assert app.eval("main", "return document.activeElement?.className") == "companion-recovery-end"
    settled(app, "#companion-recovery")
    app.snapshot("main", name)


def test_a_killed_session_continues_without_the_lost_time_then_ends_interrupted(launch, profile):
    app = started(launch, profile)
    start_session(app, "work", 0, 30)
    # The page checkpoints every 20 s; the seconds after the last one are lost in a crash.
    deadline = time.time() + 60
    while read_archive(profile)["current"]["activeMs"] == 0:
        assert time.time() < deadline, "no checkpoint within 60 s"
        time.sleep(0.5)
    checkpointed = read_archive(profile)["current"]
    time.sleep(4)
    app.kill()

    app = started(launch, profile)
    recovery_dialog(app, "companion-recovery-dialog")
    disk = read_archive(profile)["current"]
    assert (disk["paused"], disk["recoveryKind"]) == (True, "interrupted")
    assert (disk["activeMs"], disk["pausedAt"]) == (checkpointed["activeMs"], checkpointed["checkpointAt"])
    # The timer shows, paused; Escape and a right-click on the pet leave the dialog as it is.
    assert app.eval("main", "return [document.getElementById('companion-timer').hidden,"
                            " document.querySelector('.timer-pause').textContent]") == [False, "▶"]
    app.desktop.xdotool("key", "Escape")
    click_at(app, pet_point(app), 3)
    time.sleep(1)
    assert app.eval("main", DIALOG_UP)
    assert app.eval("main", "return document.activeElement?.className") == "companion-recovery-end"
    assert state(app)["lock"] == ["companion-recovery"]

    click(app, ".companion-recovery-continue")
    app.wait_until("main", "return window.__lumoStage.companion().current?.paused === false", 20)
    app.wait_until("main", "return document.getElementById('companion-recovery').hidden", 10)
    disk = read_archive(profile)["current"]
    assert (disk["paused"], disk["recoveryKind"], disk["activeMs"]) == (False, None, checkpointed["activeMs"])
    assert disk["pausedMs"] >= 4000  # the lost seconds and the downtime count as paused
    assert app.eval("main", "return document.querySelector('.timer-pause').textContent") == "Ⅱ"
    assert state(app)["lock"] == []

    app.kill()
    app = started(launch, profile)
    recovery_dialog(app, "companion-recovery-dialog-again")
    click(app, ".companion-recovery-end")
    app.wait_until("main", "return window.__lumoStage.companion().current === null", 20)
    disk = read_archive(profile)
    assert disk["current"] is None and [r["endReason"] for r in disk["history"]] == ["interrupted"]
    assert app.eval("main", "return [document.getElementById('companion-timer').hidden, document.getElementById('companion-recovery').hidden]") == [True, True]
    assert state(app)["lock"] == []


def test_a_tray_quit_mid_session_comes_back_paused_normal(launch, profile):
    app = started(launch, profile)
    start_session(app, "work", 0, 30)
    # While the archive folder refuses writes, quitting keeps the program and says why.
    immutable(profile.archive_dir, True)
    try:
        app.activate_tray("quit")
        app.wait_until("main", "return window.__lumoStage.toasts.some((t) => t.text.startsWith('退出前保存失败：'))", 20)
        shown = [t for t in app.eval("main", "return window.__lumoStage.toasts") if t["text"].startswith("退出前保存失败：")]
        assert len(shown) == 1 and shown[0]["ms"] == 5000 and len(shown[0]["text"]) > len("退出前保存失败："), shown
        assert app.alive()
    finally:
        immutable(profile.archive_dir, False)
    app.activate_tray("quit")
    assert app.wait_exit() == 0
    app = started(launch, profile)
    recovery_dialog(app, "companion-recovery-after-quit")
    disk = read_archive(profile)["current"]
    assert (disk["paused"], disk["recoveryKind"]) == (True, "normal")
    click(app, ".companion-recovery-end")
    app.wait_until("main", "return window.__lumoStage.companion().current === null", 20)
    assert [r["endReason"] for r in read_archive(profile)["history"]] == ["stopped"]
    assert app.eval("main", "return window.__lumoStage.errors") == []


def immutable(path, on):
    subprocess.run(["chattr", "+i" if on else "-i", str(path)], check=True)


@needs_faketime
def test_countdowns_complete_once_with_the_award_and_retry_a_refused_save(launch, profile):
    rc = profile.root / "faketime.rc"
    set_offset(rc, 0)
    app = started(launch, profile, fake_clock_env(rc))
    # Every ended event, and every award card as it finished (its texts).
    app.eval("main", """window.__ended = []; window.addEventListener('lumo:companion-ended', (e) => __ended.push(e.detail));
        const card = document.getElementById('affinity-settlement'); window.__cards = [];
        let on = false;  // a card is recorded as it was when it started to fade
        new MutationObserver(() => {
          if (on && !card.classList.contains('is-on')) __cards.push([...card.querySelectorAll('[id]')].map((e) => e.textContent));
          on = card.classList.contains('is-on');
        })
          .observe(card, { attributes: true, attributeFilter: ['class'] });
        return 1""")
    failures = "return window.__lumoStage.errors.filter((e) => e.startsWith('[companionship] end failed')).length"

    # 30 minutes reach zero while the archive folder refuses writes.
    session = start_session(app, "work", 0, 30)
    immutable(profile.archive_dir, True)
    try:
        set_offset(rc, 1800)
        app.wait_until("main", failures + " >= 1", 30)
        assert "陪伴结算保存失败，请重试" in toasts(app)
        assert app.eval("main", "return window.__lumoStage.companion().current?.id") == session["id"]
        # No retry within the next 5 s (the first seconds of them are watched), then one.
        watch_until = time.time() + 3.5
        while time.time() < watch_until:
            assert app.eval("main", failures) == 1
            time.sleep(0.25)
        app.wait_until("main", failures + " >= 2", 15)
        assert not app.eval("main", "return document.getElementById('companion-timer').hidden")
    finally:
        immutable(profile.archive_dir, False)

    # Writable again: the next retry completes it, once, with a level-up (0 → 6 points).
    app.wait_until("main", "return window.__lumoStage.companion().current === null", 30)
    app.wait_until("main", "return document.getElementById('affinity-settlement').classList.contains('is-level-up')", 30)
    card = app.eval("main", """const t = (id) => document.getElementById(id).textContent;
        return [t('affinity-settlement-duration'), t('affinity-settlement-delta'), t('affinity-settlement-level'), t('affinity-settlement-total')]""")
    assert card == ["30分0秒", "+6", "2级 · 升级啦", "6"]
    app.snapshot("main", "companion-award-level-up")
    disk = read_archive(profile)
    assert [(r["endReason"], r["effectiveSeconds"]) for r in disk["history"]] == [("completed", 1800)]
    assert disk["growth"]["totalAffinity"] == 6

    # A 5-minute session run to zero: completed exactly once, one point, no level-up.
    app.wait_until("main", "return document.getElementById('affinity-settlement').hidden", 20)
    start_session(app, "work", 0, 5)
    set_offset(rc, 2100)
    app.wait_until("main", "return window.__ended.length === 2", 30)
    time.sleep(3)
    disk = read_archive(profile)
    assert [(r["endReason"], r["effectiveSeconds"]) for r in disk["history"]] == [("completed", 1800), ("completed", 300)]
    assert app.eval("main", "return window.__ended.map((e) => [e.reason, e.effectiveSeconds])") == [["completed", 1800], ["completed", 300]]
    # The last card: duration, +1, level 2 without a level-up, total 7.
    app.wait_until("main", "return window.__cards.length === 2", 10)
    assert app.eval("main", "return window.__cards.at(-1)") == ["5分0秒", "+1", "2级", "7"]
