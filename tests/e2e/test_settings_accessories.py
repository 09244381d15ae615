"""The settings window's accessories tab with accessory editing on, on the real binary
with real X input: the pet page's own settings overlay; lumo01's props listed by slot, a toggle and a removal that the pet
page applies and stores, a model imported through the desktop's file chooser, and a
file that is not a model refused with its reason; the body at scale 2. With editing off
the tab is absent (test_settings_view checks the tab column)."""
import json
import shutil
import time

from companion_ui import LOADED, click as click_pet_page, wait_ready
from harness import ACCESSORY_EDITING as EDITING, AutomationError
from test_accessories import ROOT, props, stored
from test_data_page import choose_file
from test_settings_characters import click
from test_settings_view import open_from_radial, tall_screen  # noqa: F401 - tall_screen is a fixture

ROWS = "[...document.querySelectorAll('.accessory-row')].map((r) => [r.querySelector('strong').textContent, r.querySelector('span').textContent])"
LIST = "document.getElementById('accessory-list').textContent.trim()"
STATUS = "document.getElementById('accessory-status').textContent"


def rows_when(app, expected, timeout=60):
    """Waits until the pet page's answer is shown and its rows read `expected`: [name, "<slot> · <state>"] each."""
    want = json.dumps(json.dumps(expected, separators=(",", ":"), ensure_ascii=False), ensure_ascii=False)
    app.wait_until("search", f"return !document.querySelector('#accessory-list .accessory-note') && JSON.stringify({ROWS}) === {want}", timeout)


def show_slot(app, desktop, key, expected):
    click(app, desktop, f'.accessory-slot[data-slot="{key}"]')
    rows_when(app, expected)


def open_accessories(app, desktop, head_rows):
    open_from_radial(app)
    click(app, desktop, '.setting-tab[data-setting="accessories"]')
    app.wait_until("search", "return !document.querySelector('[data-setting-body=\"accessories\"]').hidden", 20)
    rows_when(app, head_rows)


def poll(app, js, timeout=180):
    """Polls `js` in the pet page. While the page loads again, an eval may go unanswered
    (it reached the page as it went, or the page is busy with the model): it is given up
    and asked again on a fresh connection."""
    deadline = time.time() + timeout
    while True:
        try:
            if app.eval("main", js, 10):
                return
        except AutomationError:
            pass
        except OSError:
            app.disconnect()
        assert time.time() < deadline, f"timed out waiting for {js!r}"
        time.sleep(0.2)


def reload_main(app, navigate):
    """Runs `navigate` (script that loads the pet page again) once the eval has answered,
    and waits until the new page has its model on stage."""
    app.eval("main", "window.__lumoOldDocument = true; setTimeout(() => { %s }, 0); return true" % navigate)
    poll(app, "return !window.__lumoOldDocument && !!window.__lumoStage")
    poll(app, LOADED)
    wait_ready(app)


def choose_lumo01(app):
    reload_main(app, "localStorage.setItem('lumo.character.v1', JSON.stringify({ schemaVersion: 1, selectedCharacterId: 'lumo01' }));"
                     " location.reload();")
    app.wait_until("main", "return document.documentElement.dataset.character === 'lumo01'", 60)


def open_overlay(app, slot):
    """Loads the pet page again with the developer's switch that opens the settings overlay."""
    reload_main(app, "location.search = %s;" % json.dumps(f"?accOverlay={slot}"))
    app.wait_until("main", "return !document.querySelector('.settings-overlay').hidden", 30)


def overlay_cards(app):
    return app.eval("main", """return [...document.querySelectorAll('[data-ov-card]')].map((c) =>
        [c.querySelector('strong').textContent, c.querySelector('.ov-card-state').textContent, c.querySelector('img')?.src.slice(0, 22) ?? null])""")


def test_the_pet_page_settings_overlay(launch, profile):
    app = launch(profile, EDITING)
    app.wait_started("main")
    choose_lumo01(app)
    open_overlay(app, "hand")
    # The card carries a picture drawn offscreen; the window takes input while the panel is up.
    assert overlay_cards(app) == [["锄头", "手部 · 已启用", "data:image/png;base64,"]]
    assert app.eval("main", "return document.querySelector('.ov-count').textContent") == "已装 3 件"
    assert app.eval("main", "return window.__lumoStage.companion().lock.includes('settings-overlay')")
    app.snapshot("main", "settings-overlay-hand-x1")

    click_pet_page(app, '[data-ov-act="toggle"]')
    app.wait_until("main", "return document.querySelector('.ov-card-state').textContent === '已停用'", 20)
    assert [(r["id"], r["enabled"]) for r in stored(app, "lumo01")["records"]][1] == ("hoe_work", False)

    # "微调位置与角度" folds the panel away and puts the alignment bench on the stage.
    click_pet_page(app, '[data-ov-act="bench"]')
    app.wait_until("main", "return document.querySelector('.settings-overlay').hidden"
                           " && !!document.querySelector('.acc-bench') && !document.querySelector('.acc-bench').hidden", 20)
    assert not app.eval("main", "return window.__lumoStage.companion().lock.includes('settings-overlay')")
    app.snapshot("main", "settings-overlay-to-bench")


def test_lumo01_props_toggled_removed_and_imported_from_the_settings_window(launch, profile, desktop):
    app = launch(profile, EDITING)
    app.wait_started("main")
    choose_lumo01(app)
    open_accessories(app, desktop, [["宽檐帽", "头顶 · 已停用"]])
    show_slot(app, desktop, "hand", [["锄头", "手部 · 已启用"]])
    show_slot(app, desktop, "scene", [["石头", "场景 · 已启用"]])
    show_slot(app, desktop, "tail", [])
    assert app.eval("search", f"return {LIST}") == "＋ 添加配饰（选一个 .glb）"

    # "启用" on the hat: the pet wears it, and its store says so.
    show_slot(app, desktop, "head", [["宽檐帽", "头顶 · 已停用"]])
    click(app, desktop, '[data-acc-act="toggle"][data-id="hat_default"]')
    rows_when(app, [["宽檐帽", "头顶 · 已启用"]])
    app.wait_until("main", "return window.__lumoStage.internals().runtime.accessories.find('hat_default').prop.visible", 20)
    assert [(r["id"], r["enabled"]) for r in stored(app, "lumo01")["records"]][0] == ("hat_default", True)
    app.snapshot("search", "settings-accessories-head-x1")

    # "删除" on the hoe: gone from the pet and from the store.
    show_slot(app, desktop, "hand", [["锄头", "手部 · 已启用"]])
    click(app, desktop, '[data-acc-act="remove"][data-id="hoe_work"]')
    rows_when(app, [])
    assert "hoe_work" not in props(app)
    assert [r["id"] for r in stored(app, "lumo01")["records"]] == ["hat_default", "stone_work"]

    # A model file chosen in the desktop's file chooser goes onto the selected slot.
    model = profile.home / "tophat.glb"
    shutil.copy(ROOT / "assets/models/accessories/Hat.glb", model)
    show_slot(app, desktop, "head", [["宽檐帽", "头顶 · 已启用"]])
    choose_file(app, model, "#accessory-add")
    rows_when(app, [["宽檐帽", "头顶 · 已启用"], ["tophat", "头顶 · 已启用"]])
    record = stored(app, "lumo01")["records"][-1]
    assert (record["name"], record["slot"], record["origin"], record["url"]) == ("tophat", "head", "file", "tophat.glb")
    assert record["id"].startswith("acc_") and record["data"].startswith("data:")
    mounted = props(app)[record["id"]]
    assert (mounted["parent"], mounted["visible"]) == ("DEF-head", True)
    app.snapshot("main", "settings-accessories-imported-on-pet")

    # A file that is not a model: refused with the reason, nothing added.
    fake = profile.home / "notes.glb"
    fake.write_text("these are notes, not a model\n")
    choose_file(app, fake, "#accessory-add")
    app.wait_until("search", f"return {STATUS} === '导入失败：文件不是 GLB 模型，请选择 .glb 文件'", 30)
    assert len(stored(app, "lumo01")["records"]) == 3
    assert app.window("search")["visible"]
    app.snapshot("search", "settings-accessories-refused-x1")


def test_the_body_at_scale_2(launch_on, tall_screen, profile):  # noqa: F811 - the fixture imported above
    app = launch_on(tall_screen, profile, {**EDITING, "GDK_SCALE": "2", "LANGUAGE": "zh_CN:zh"})
    app.wait_started("main")
    open_accessories(app, tall_screen, [])
    assert app.window("search")["scale"] == 2
    app.snapshot("search", "settings-accessories-empty-x2")
    show_slot(app, tall_screen, "scene", [["工作场景", "场景 · 已启用"]])
    clipped = app.eval("search", """const body = document.querySelector('[data-setting-body="accessories"]');
        return [...body.querySelectorAll('*')].filter((e) => e.scrollWidth > e.clientWidth + 1).map((e) => e.tagName + '.' + e.className);""")
    assert clipped == []
    app.snapshot("search", "settings-accessories-scene-x2")
    open_overlay(app, "scene")
    assert [card[:2] for card in overlay_cards(app)] == [["工作场景", "场景 · 已启用"]]
    app.snapshot("main", "settings-overlay-scene-x2")
