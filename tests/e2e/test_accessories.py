"""Accessories on the real pet: the stores each character gets on first start, the
work props that show only while the work clip runs (session started with the mouse),
the settings page's requests, a damaged store, and what survives a restart."""
import base64
import json
import struct
from pathlib import Path

from companion_ui import click, start_session, timer_button, wait_ready

ROOT = Path(__file__).resolve().parents[2]

PROPS = """const r = window.__lumoStage.internals().runtime;
    return r?.accessories ? r.accessories.items.map((i) => ({ id: i.spec.id, visible: i.prop.visible,
      running: i.actions.some((a) => a.isRunning()), holder: i.holder.name, parent: i.parent.name })) : null"""


def props(app):
    return {p["id"]: p for p in app.eval("main", PROPS)}


def stored(app, character):
    text = app.eval("main", "return localStorage.getItem(%s)" % json.dumps(f"lumo.accessories.v2.{character}"))
    return json.loads(text) if text is not None else None


def reload(app, before=""):
    app.eval("main", before + "; window.__lumoOldDocument = true; location.reload(); return true")
    app.wait_until("main", "return !window.__lumoOldDocument && !!window.__lumoStage", 60)
    wait_ready(app)


def choose_lumo01(app):
    reload(app, "localStorage.setItem('lumo.character.v1', JSON.stringify({ schemaVersion: 1, selectedCharacterId: 'lumo01' }))")
    app.wait_until("main", "return document.documentElement.dataset.character === 'lumo01'", 60)


def emit_action(app, item, action, character=None, epoch=None):
    """Sends `accessories-action` as the settings page does, for the running character unless told."""
    app.eval("main", """const s = window.__lumoStage.accessoriesState();
        await window.lumo.emit('accessories-action', { id: %s, action: %s, characterId: %s ?? s.characterId, epoch: %s ?? s.epoch });
        return true""" % tuple(json.dumps(v) for v in (item, action, character, epoch)))


def snapshot(app, name):
    """Snapshots the stage once a few frames have drawn what the page holds now."""
    frames = app.eval("main", "return window.__lumoStage.info().frames")
    app.wait_until("main", "return window.__lumoStage.info().frames > %d" % (frames + 3), 30)
    app.snapshot("main", name)


def wait_shown(app, ids, timeout=30):
    """Waits until exactly `ids` (sorted) of the mounted props are visible."""
    app.wait_until("main", "const r = window.__lumoStage.internals().runtime; return JSON.stringify(r.accessories.items"
                           ".filter((i) => i.prop.visible).map((i) => i.spec.id).sort()) === %s" % json.dumps(json.dumps(sorted(ids), separators=(",", ":"))), timeout)


def test_lumo02_work_scene_shows_only_while_the_work_clip_runs(app):
    wait_ready(app)
    store = stored(app, "lumo02")
    assert store["workSceneInstalled"] is True and store["legacyMigrated"] is False
    assert [r["id"] for r in store["records"]] == ["lumo02_work_scene"]
    assert props(app)["lumo02_work_scene"]["visible"] is False
    snapshot(app, "accessories-lumo02-idle")

    start_session(app, "work")
    app.wait_until("main", "return window.__lumoStage.info().clip === 'Baked_Lumo_Work'", 30)
    wait_shown(app, ["lumo02_work_scene"])
    snapshot(app, "accessories-lumo02-work")
    # Paused, the pet idles and the scene leaves; resumed, it comes back; stopped, it leaves.
    timer_button(app, "pause")
    wait_shown(app, [])
    click(app, ".timer-pause")
    wait_shown(app, ["lumo02_work_scene"])
    timer_button(app, "stop")
    app.wait_until("main", "return window.__lumoStage.companion().current === null", 20)
    wait_shown(app, [])

    # Removed from the settings page, the scene does not come back after a restart.
    emit_action(app, "lumo02_work_scene", "remove")
    app.wait_until("main", "return !localStorage.getItem('lumo.accessories.v2.lumo02').includes('lumo02_work_scene')", 10)
    reload(app)
    assert props(app) == {}
    assert stored(app, "lumo02")["workSceneInstalled"] is True


def restart(app, launch, profile):
    """Quits from the tray (local storage is flushed) and starts the program again."""
    app.activate_tray("quit")
    assert app.wait_exit() == 0
    app = launch(profile)
    app.wait_started("main")
    wait_ready(app)
    return app


def test_lumo01_hoe_and_stone_during_work_and_the_hat_from_the_settings_page(launch, profile):
    app = launch(profile)
    app.wait_started("main")
    wait_ready(app)
    choose_lumo01(app)
    store = stored(app, "lumo01")
    assert store["legacyMigrated"] is True
    assert [(r["id"], r["enabled"]) for r in store["records"]] == [("hat_default", False), ("hoe_work", True), ("stone_work", True)]
    p = props(app)
    assert (p["hoe_work"]["parent"], p["stone_work"]["holder"]) == ("DEF-handR", "accessory:石头")
    # Sized against the pet as drawn: the stone is 0.3 of the pet's height wide.
    width, height = app.eval("main", """const { runtime: r } = window.__lumoStage.internals();
        const stone = r.accessories.find('stone_work'); r.root.updateWorldMatrix(true, true);
        const box = r.localBounds.constructor; const inv = r.root.matrixWorld.clone().invert();
        const b = new box().setFromObject(stone.prop, true).applyMatrix4(inv);
        return [b.max.x - b.min.x, r.localBounds.max.y - r.localBounds.min.y]""")
    assert abs(width / height - 0.3) < 0.01, (width, height)
    wait_shown(app, [])

    start_session(app, "work")
    wait_shown(app, ["hoe_work", "stone_work"])
    assert props(app)["stone_work"]["running"] is True
    snapshot(app, "accessories-lumo01-work")
    timer_button(app, "pause")
    wait_shown(app, [])
    assert props(app)["stone_work"]["running"] is False
    timer_button(app, "stop")
    app.wait_until("main", "return window.__lumoStage.companion().current === null", 20)

    # The default hat, enabled through the settings page's request, shows and is stored enabled...
    emit_action(app, "hat_default", "toggle")
    wait_shown(app, ["hat_default"])
    assert stored(app, "lumo01")["records"][0]["enabled"] is True
    snapshot(app, "accessories-lumo01-hat")
    # ...and after a restart of the program it is hidden again; the records are as saved.
    before = stored(app, "lumo01")
    app = restart(app, launch, profile)
    assert app.eval("main", "return document.documentElement.dataset.character") == "lumo01"
    wait_shown(app, [])
    assert stored(app, "lumo01") == before


DAMAGED = "[lumo02] 配饰存档损坏，已保留原数据"


def test_a_damaged_store_is_reported_never_overwritten_and_blocks_switching_away(launch, profile):
    app = launch(profile)
    app.wait_started("main")
    wait_ready(app)
    reload(app, "localStorage.setItem('lumo.accessories.v2.lumo02', '{\"schemaVersion\":2,\"records\":[{\"id\":1}]}')")
    damaged = app.eval("main", "return localStorage.getItem('lumo.accessories.v2.lumo02')")
    app.wait_until("main", "return window.__lumoStage.toasts.some((t) => t.text === %s && t.ms === 7000)"
                   % json.dumps("配饰存档未载入：" + DAMAGED), 20)
    assert props(app) == {}
    # A request from the settings page changes nothing and saves nothing.
    emit_action(app, "lumo02_work_scene", "remove")
    # Switching away would save over it: refused, the running cat stays.
    app.eval("main", "await window.lumo.emit('lumo-character', { type: 'select', id: 'lumo01' }); return true")
    app.wait_until("main", "return window.__lumoStage.state().failedId === 'lumo01'", 60)
    assert app.eval("main", "return document.documentElement.dataset.character") == "lumo02"
    assert any("旧角色配饰保存失败，已取消切换" in e for e in app.eval("main", "return window.__lumoStage.errors"))
    app = restart(app, launch, profile)
    assert app.eval("main", "return localStorage.getItem('lumo.accessories.v2.lumo02')") == damaged
    assert any(t["text"] == "配饰存档未载入：" + DAMAGED for t in app.eval("main", "return window.__lumoStage.toasts"))


EMPTY_GLB_JSON = b'{"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"name":"empty"}]} '


def glb(json_chunk):
    """A GLB holding only a JSON chunk (padded to 4 bytes)."""
    json_chunk += b" " * (-len(json_chunk) % 4)
    body = struct.pack("<II", len(json_chunk), 0x4E4F534A) + json_chunk
    return struct.pack("<III", 0x46546C67, 2, 12 + len(body)) + body


IMPORT = """const s = window.__lumoStage.accessoriesState();
    let resolve;
    const got = new Promise((r) => { resolve = r; });
    const offs = await Promise.all(['accessories-error', 'accessories-state'].map((event) =>
      window.lumo.listen(event, (e) => resolve([event === 'accessories-error' ? 'error' : 'state', e.payload]))));
    const data = %s ?? await new Promise((done) => { const f = new FileReader(); f.onload = () => done(f.result);
      f.readAsDataURL(new Blob([new Uint8Array(%d)], { type: 'model/gltf-binary' })); });
    await window.lumo.emit('accessories-import', { characterId: s.characterId, epoch: s.epoch, name: %s, data, slot: %s });
    const answer = await got;
    offs.forEach((off) => off());
    return answer"""


def import_file(app, name, data=None, size=0, slot="head"):
    url = None if data is None else "data:model/gltf-binary;base64," + base64.b64encode(data).decode()
    return app.eval("main", IMPORT % (json.dumps(url), size, json.dumps(name), json.dumps(slot)))


def test_importing_from_the_settings_page_with_its_refusals(launch, profile):
    app = launch(profile)
    app.wait_started("main")
    wait_ready(app)
    kind, text = import_file(app, "big.glb", size=4194305)
    assert (kind, text) == ("error", "文件 4.0 MB，超过 4 MB 上限")
    kind, text = import_file(app, "notes.glb", b"hello, not a model")
    assert kind == "error" and text
    kind, text = import_file(app, "empty.glb", glb(EMPTY_GLB_JSON))
    assert (kind, text) == ("error", "道具「empty」没有可测量的宽度")
    assert list(props(app)) == ["lumo02_work_scene"]

    hat = (ROOT / "assets" / "models" / "accessories" / "Hat.glb").read_bytes()
    kind, state = import_file(app, "cap.GLTF", hat, slot="face")
    assert kind == "state"
    assert state["items"][-1] == {"id": state["items"][-1]["id"], "name": "cap", "slot": "face", "slotLabel": "面部", "enabled": True}
    assert state["items"][-1]["id"].startswith("acc_")
    app.wait_until("main", "return window.__lumoStage.toasts.some((t) => t.text === '已添加「cap」')", 10)
    record = stored(app, "lumo02")["records"][-1]
    assert (record["origin"], record["url"], record["widthRatio"]) == ("file", "cap.GLTF", 0.25)
    assert base64.b64decode(record["data"].split(",", 1)[1]) == hat
    wait_shown(app, [record["id"]])
    snapshot(app, "accessories-lumo02-imported")
    # Mounted again from its stored bytes after a restart.
    app = restart(app, launch, profile)
    wait_shown(app, [record["id"]])
