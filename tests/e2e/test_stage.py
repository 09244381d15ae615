"""The pet stage on the real binary: both characters load and are drawn, the cat
jumps when clicked, follows a work session with its camera view, switches through
the character channel, and reports models that cannot be loaded."""
import json
import time

from companion_ui import start_session, timer_button

LOADED = "return document.documentElement.dataset.modelStatus === 'loaded'"
NOT_A_GLB = "响应不是有效 GLB；请检查文件路径（开发服务器可能返回了 HTML）"


def info(app):
    return app.eval("main", "return window.__lumoStage.info()")


def errors(app):
    return app.eval("main", "return window.__lumoStage.errors")


def reload(app, before=""):
    """Reloads the main page (after running `before`) and waits for the new document's code."""
    app.eval("main", before + "; window.__lumoOldDocument = true; location.reload(); return true")
    app.wait_until("main", "return !window.__lumoOldDocument && !!window.__lumoStage", 60)


def wait_loaded(app, character):
    app.wait_until("main", LOADED + " && document.documentElement.dataset.character === %s" % json.dumps(character), 90)
    # Let the first frames draw (shader compilation under software GL takes a while).
    app.wait_until("main", "return window.__lumoStage?.info().frames > 20", 60)


def pet_on_screen(app):
    """The centre of the pet in root-window coordinates."""
    outer = app.window("main")["outer"]
    rect = info(app)["rect"]
    return outer["x"] + round(rect["centreX"]), outer["y"] + round(rect["centreY"])


def click_pet(app, x, y):
    """Clicks the pet at (x, y) once the window takes input there (it passes clicks through elsewhere)."""
    app.desktop.xdotool("mousemove", x, y)
    deadline = time.time() + 30
    while app.window("main")["inputPassThrough"] and time.time() < deadline:
        time.sleep(0.05)
    app.desktop.xdotool("click", 1)


def test_lumo02_idle_click_jump_and_work_view(app):
    wait_loaded(app, "lumo02")
    i = info(app)
    assert (i["character"], i["state"], i["clip"]) == ("lumo02", "idle", "Baked_Lumo_Idle")
    assert i["view"]["yaw"] == 0
    assert {"lumo02-atlas-only-atlas-first-cell-eye-v2", "lumo02-atlas-only-atlas-first-cell-mouth-v2"} <= set(i["programs"])
    # Framed: 0.2166 of the height tall, centred at 0.6125 of the height from the top.
    assert 560 * 0.6125 < i["rect"]["centreY"] * 600 / 600 < 640 * 0.6125
    assert abs(i["rect"]["centreX"] - 300) < 15
    app.snapshot("main", "stage-lumo02-idle")

    click_pet(app, *pet_on_screen(app))
    app.wait_until("main", "return window.__lumoStage.info().state === 'click'", 10)
    time.sleep(0.9)  # in the air
    i = info(app)
    assert (i["clip"], i["jumps"]) == ("Baked_LuMo_Jump", 1)
    app.snapshot("main", "stage-lumo02-jump")
    # A second click during the jump is refused; the jump ends back in idle.
    app.desktop.xdotool("click", 1)
    time.sleep(0.3)
    assert info(app)["jumps"] == 1
    # Each frame advances the clip by at most 0.05 s: on a slow software-rendered frame
    # rate the whole jump takes many seconds.
    app.wait_until("main", "return window.__lumoStage.info().clip === 'Baked_Lumo_Idle'", 90)

    start_session(app, "work", 0, 25)
    app.wait_until("main", "return window.__lumoStage.info().viewPair?.activity === 'work'", 10)
    time.sleep(1.0)
    i = info(app)
    assert (i["state"], i["clip"], i["view"]["yaw"]) == ("companion", "Baked_Lumo_Work", -45)
    assert i["cells"] == [5, 5, 5]
    app.snapshot("main", "stage-lumo02-work-yaw-45")
    # A click during the session is refused.
    click_pet(app, *pet_on_screen(app))
    time.sleep(0.3)
    assert info(app)["state"] == "companion"
    # Paused, the pet idles and the camera returns to the idle view.
    timer_button(app, "pause")
    app.wait_until("main", "const i = window.__lumoStage.info(); return i.state === 'idle' && i.view.yaw === 0", 10)
    assert errors(app) == []


def test_switch_through_the_channel_persists_and_lumo01_follows_the_cursor(app):
    wait_loaded(app, "lumo02")
    result = app.eval("main", """
        const states = [];
        const off = await lumo.listen('lumo-character', (e) => { if (e.payload.type === 'state') states.push(e.payload.state); });
        await lumo.emit('lumo-character', { type: 'select', id: 'lumo01' });
        for (let i = 0; i < 600 && !states.some((s) => s.currentId === 'lumo01' && s.pendingId === null); i++) {
          await new Promise((r) => setTimeout(r, 100));
        }
        off();
        return { states, stored: localStorage.getItem('lumo.character.v1'), character: document.documentElement.dataset.character };""",
        timeout=90)
    states = result["states"]
    assert [s["pendingId"] for s in states] == ["lumo01", None]
    assert states[-1]["currentId"] == "lumo01" and states[-1]["ready"] and not states[-1]["unsaved"]
    assert states[-1]["revision"] == states[0]["revision"] + 1
    assert json.loads(result["stored"]) == {"schemaVersion": 1, "selectedCharacterId": "lumo01"}
    assert result["character"] == "lumo01"

    # Reloaded, the stored choice starts; the eyes and head follow a cursor at the far right.
    reload(app)
    wait_loaded(app, "lumo01")
    outer = app.window("main")["outer"]
    rect = info(app)["rect"]
    app.desktop.xdotool("mousemove", outer["x"] + 595, outer["y"] + round(rect["top"]))
    app.wait_until("main", "return window.__lumoStage.info().headWeight > 0.9", 20)
    time.sleep(1.0)
    i = info(app)
    assert i["character"] == "lumo01" and i["clip"] == "Baked_Lumo_Idle"
    assert i["gaze"][0][0] > 0.05 and i["gaze"][1][0] < -0.05
    assert i["headYaw"] > 0.2
    # The colour-corrected body with eight influences and the legacy face shaders built.
    assert {"lumo-color-v3-body-eight-weights", "lumo-color-v3-purple-eight-weights",
            "lumo01-legacy-default-cell-eye-v2", "lumo01-legacy-default-cell-mouth-v2"} <= set(i["programs"]), i["programs"]
    app.snapshot("main", "stage-lumo01-idle-cursor-right")
    assert errors(app) == []


def test_models_answering_html_fall_back_then_show_the_overlay(app):
    app.wait_until("main", LOADED, 90)
    # The lumo02 model URL answers with the page itself: fallback to lumo01.
    reload(app, """sessionStorage.setItem('lumo.test.assetOverrides', JSON.stringify({
        '/characters/lumo02/Lumo_GameRig.glb': '/index.html' }))""")
    wait_loaded(app, "lumo01")
    got = app.eval("main", "return { errors: window.__lumoStage.errors, toasts: window.__lumoStage.toasts,"
                           " state: window.__lumoStage.state() }")
    assert any("[lumo02] characters/lumo02/Lumo_GameRig.glb: " + NOT_A_GLB in e for e in got["errors"]), got["errors"]
    assert got["toasts"] == [{"text": "上次选择的角色暂时无法加载，已使用默认角色。", "ms": 7000}]
    assert got["state"]["ready"] and got["state"]["message"] == "上次选择的角色暂时无法加载，已使用默认角色。"
    # Both fail: the overlay, and the state is unavailable.
    reload(app, """sessionStorage.setItem('lumo.test.assetOverrides', JSON.stringify({
        '/characters/lumo02/Lumo_GameRig.glb': '/index.html', '/characters/lumo01/Lumo_GameRig.glb': '/index.html' }))""")
    app.wait_until("main", "return document.documentElement.dataset.modelStatus === 'error'", 60)
    got = app.eval("main", """const box = document.getElementById('character-load-failure');
        return { text: box.textContent, state: window.__lumoStage.state(), stage: box.parentElement.id }""")
    assert got["text"] == "角色暂时无法加载，请重试。重试加载"
    assert got["stage"] == "stage"
    assert not got["state"]["ready"] and got["state"]["currentId"] is None
    app.snapshot("main", "stage-both-characters-failed")
