"""The accessory alignment bench on the real pet, with the editing flag switched on by
the developer switch: asked for by the settings page's `accessories-edit`, the
crosshair dragged and the prop nudged with real input, "完成" clicked, and the new
placement read back from the page's store. Without the flag nothing opens."""
import json
import time

import pytest

from companion_ui import LOADED, screen_point, wait_ready
from harness import ACCESSORY_EDITING, Desktop
from test_accessories import emit_action, stored, wait_shown

HAT = "hat_default"
BENCH_SHOWN = "const b = document.querySelector('.acc-bench'); return !!b && !b.hidden"

# The hat's anchor on the page, worked out here from the model and the camera (not
# from the bench), and where the bench's crosshair sits.
ANCHOR_ON_PAGE = """const { stage, runtime: r } = window.__lumoStage.internals();
    const item = r.accessories.find(%s);
    r.root.updateWorldMatrix(true, false);
    const world = item.holder.position.clone().fromArray(item.spec.anchor).applyMatrix4(r.root.matrixWorld);
    const cross = stage.scene.getObjectByName('accessory-bench:crosshair');
    const p = world.clone().project(stage.camera);
    return { x: (p.x + 1) * innerWidth / 2, y: (1 - p.y) * innerHeight / 2,
             offBy: cross ? cross.position.distanceTo(world) : null, anchor: item.spec.anchor }""" % json.dumps(HAT)


def snapshot(app, name):
    """Snapshots the stage once a few more frames have drawn what the page holds now."""
    frames = app.eval("main", "return window.__lumoStage.info().frames")
    app.wait_until("main", "return window.__lumoStage.info().frames > %d" % (frames + 3), 180)
    app.snapshot("main", name)


def spec(app):
    return app.eval("main", "const s = window.__lumoStage.internals().runtime.accessories.find(%s).spec;"
                            " return { anchor: s.anchor, widthRatio: s.widthRatio }" % json.dumps(HAT))


def emit_edit(app, item=HAT):
    """`accessories-edit` for the running character, as the settings page sends it."""
    app.eval("main", """const s = window.__lumoStage.accessoriesState();
        await window.lumo.emit('accessories-edit', { id: %s, characterId: s.characterId, epoch: s.epoch });
        return true""" % json.dumps(item))


def loaded(app, timeout=240):
    """Waits for the model; on a loaded machine one answer of the page can take long while it loads."""
    deadline = time.time() + timeout
    while not app.eval("main", LOADED, timeout=120):
        assert time.time() < deadline, "the model did not load"
        time.sleep(0.5)
    wait_ready(app)


def hat_on_lumo01(app):
    loaded(app)
    app.eval("main", "localStorage.setItem('lumo.character.v1', JSON.stringify({ schemaVersion: 1, selectedCharacterId: 'lumo01' }));"
                     " window.__lumoOldDocument = true; location.reload(); return true")
    app.wait_until("main", "return !window.__lumoOldDocument && !!window.__lumoStage", 120)
    loaded(app)
    app.wait_until("main", "return document.documentElement.dataset.character === 'lumo01'", 60)
    emit_action(app, HAT, "toggle")
    wait_shown(app, [HAT])


def open_bench(app):
    emit_edit(app)
    app.wait_until("main", BENCH_SHOWN, 60)
    app.wait_until("main", "return window.__lumoStage.companion().lock.includes('accessory-bench')", 60)
    # The crosshair has been placed on the anchor by the bench's frame step.
    app.wait_until("main", "const a = (() => { %s })(); return a.offBy !== null && a.offBy < 1e-4" % ANCHOR_ON_PAGE, 60)


def drag_crosshair(app, dx, dy, steps=6):
    """A real press on the crosshair, moved by (dx, dy) CSS pixels in steps, released."""
    at = app.eval("main", ANCHOR_ON_PAGE)
    start = screen_point(app, at["x"], at["y"])
    desk = app.desktop
    desk.xdotool("mousemove", start[0] - 3, start[1] - 3)
    desk.xdotool("mousemove", *start)
    app.wait_until("main", "return window.__lumoStage.interaction().interactive === true", 60)
    desk.xdotool("mousedown", 1)
    for i in range(1, steps + 1):
        desk.xdotool("mousemove", *screen_point(app, at["x"] + dx * i / steps, at["y"] + dy * i / steps))
        time.sleep(0.05)
    desk.xdotool("mouseup", 1)
    return at


def click_panel(app, selector):
    """Moves beside the bench's control, onto it, waits for :hover, clicks."""
    box = app.eval("main", "const r = document.querySelector(%s).getBoundingClientRect();"
                           " return [r.x + r.width / 2, r.y + r.height / 2]" % json.dumps(selector))
    x, y = screen_point(app, *box)
    app.desktop.xdotool("mousemove", x - 3, y - 3)
    app.desktop.xdotool("mousemove", x, y)
    app.wait_until("main", "return document.querySelector(%s).matches(':hover')" % json.dumps(selector), 60)
    app.desktop.xdotool("click", 1)


def test_the_bench_moves_the_hat_and_finishing_saves_the_new_placement(launch, profile):
    app = launch(profile, ACCESSORY_EDITING)
    app.wait_started("main")
    assert app.invoke("main", "accessory_editing_enabled") == {"ok": True}
    hat_on_lumo01(app)
    before = stored(app, "lumo01")["records"][0]
    assert before["id"] == HAT and before["enabled"] is True

    open_bench(app)
    assert app.eval("main", "return document.querySelector('.acc-bench [data-role=\"name\"]').textContent") == "宽檐帽"
    snapshot(app, "accessory-bench")

    # Dragged 40 px up: the anchor rises, staying (nearly) in the camera plane.
    start = drag_crosshair(app, 0, -40)
    app.wait_until("main", "return window.__lumoStage.internals().runtime.accessories.find(%s).spec.anchor[1] > %f"
                   % (json.dumps(HAT), start["anchor"][1] + 0.02), 60)
    dragged = spec(app)["anchor"]
    assert abs(dragged[0] - start["anchor"][0]) < 0.01, (start, dragged)
    # The anchor followed the pointer: it is now under the point of release.
    at = app.eval("main", ANCHOR_ON_PAGE)
    assert abs(at["x"] - start["x"]) < 3 and abs(at["y"] - (start["y"] - 40)) < 3, (start, at)
    # Still taking keys after the drag: the window has the keyboard.
    app.wait_until("main", "return document.hasFocus()", 60)
    app.desktop.xdotool("key", "Up", "Up", "Right")
    expected_y = round(round(dragged[1] + 0.005, 4) + 0.005, 4)
    expected_z = round(dragged[2] + 0.005, 4)
    app.wait_until("main", "const a = window.__lumoStage.internals().runtime.accessories.find(%s).spec.anchor;"
                           " return a[1] === %r && a[2] === %r" % (json.dumps(HAT), expected_y, expected_z), 60)
    moved = spec(app)["anchor"]
    snapshot(app, "accessory-bench-moved")

    click_panel(app, '.acc-bench button[data-act="finish"]')
    app.wait_until("main", "return document.querySelector('.acc-bench').hidden", 60)
    app.wait_until("main", "return !window.__lumoStage.companion().lock.includes('accessory-bench')", 60)
    record = next(r for r in stored(app, "lumo01")["records"] if r["id"] == HAT)
    assert record["anchor"] == moved and record["enabled"] is True
    assert record["anchor"] != before["anchor"]
    assert app.eval("main", "return window.__lumoStage.errors") == []


def test_without_the_flag_accessories_edit_opens_nothing(app):
    loaded(app)
    assert app.invoke("main", "accessory_editing_enabled") == {"ok": False}
    emit_edit(app, "lumo02_work_scene")
    # A state answered after the edit request means the page has handled it.
    app.eval("main", """window.__benchProbe = null;
        const off = await window.lumo.listen('accessories-state', () => { window.__benchProbe = true; off(); });
        await window.lumo.emit('accessories-request', null); return true""")
    app.wait_until("main", "return window.__benchProbe === true", 60)
    frames = app.eval("main", "return window.__lumoStage.info().frames")
    app.wait_until("main", "return window.__lumoStage.info().frames > %d" % (frames + 10), 60)
    assert app.eval("main", "return document.querySelector('.acc-bench')") is None
    assert "accessory-bench" not in app.eval("main", "return window.__lumoStage.companion().lock")


@pytest.fixture
def large_screen():
    d = Desktop(width=2560, height=1600)
    yield d
    d.close()


def test_the_bench_at_scale_two(launch_on, profile, large_screen):
    app = launch_on(large_screen, profile, {"GDK_SCALE": "2", **ACCESSORY_EDITING})
    app.wait_started("main")
    assert app.window("main")["scale"] == 2
    hat_on_lumo01(app)
    open_bench(app)
    # The panel keeps its layout: 196 px wide at the top left, nothing spilling out of it.
    box = app.eval("main", """const p = document.querySelector('.acc-bench'); const r = p.getBoundingClientRect();
        const over = [...p.querySelectorAll('*')].filter((e) => { const b = e.getBoundingClientRect();
          return b.width && (b.right > r.right + 0.5 || b.left < r.left - 0.5); }).length;
        return [r.left, r.top, r.width, r.bottom, innerHeight, over]""")
    assert box[:3] == [8, 8, 196] and box[3] < box[4] and box[5] == 0, box
    start = drag_crosshair(app, 0, -30)
    app.wait_until("main", "return window.__lumoStage.internals().runtime.accessories.find(%s).spec.anchor[1] > %f"
                   % (json.dumps(HAT), start["anchor"][1] + 0.015), 60)
    at = app.eval("main", ANCHOR_ON_PAGE)
    assert abs(at["y"] - (start["y"] - 30)) < 3, (start, at)
    snapshot(app, "accessory-bench-scale2")
