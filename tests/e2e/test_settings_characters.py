"""The characters body of the settings view against the real pet page: choosing a
character with a real click changes the pet, and a pet page that does not answer is
reported after the response time, all with real X input."""
import json

from test_settings_view import open_from_radial, search_point

CARDS = "[...document.querySelectorAll('.character-use')].map((b) => [b.dataset.characterId, b.textContent, b.disabled])"
STATUS = "document.getElementById('character-status').textContent"
NO_ANSWER = "未收到桌宠响应，请确认桌宠已启动。"


def click(app, desktop, selector):
    """Onto the element from a point beside it; presses once the page has it under the pointer."""
    x, y = search_point(app, selector)
    desktop.xdotool("mousemove", x - 3, y - 3)
    desktop.xdotool("mousemove", x, y)
    app.wait_until("search", f"return document.querySelector({json.dumps(selector)}).matches(':hover')", 30)
    desktop.xdotool("click", "1")


def cards_when(app, expected, timeout=90):
    """Waits until the cards read `expected`: [id, button text, disabled] each."""
    want = json.dumps(json.dumps(expected, separators=(",", ":"), ensure_ascii=False), ensure_ascii=False)
    app.wait_until("search", f"return JSON.stringify({CARDS}) === {want}", timeout)


def record_status(app):
    """Keeps every text the status line shows, with the page's clock, in `window.__status`."""
    app.eval("search", """const line = document.getElementById('character-status');
        window.__status = [];
        new MutationObserver(() => window.__status.push([line.textContent, performance.now()]))
          .observe(line, { childList: true, characterData: true, subtree: true });
        return null;""")


def open_characters(app, desktop):
    open_from_radial(app)
    click(app, desktop, '.setting-tab[data-setting="characters"]')
    # The pet page answers: the default character is on stage.
    cards_when(app, [["lumo01", "切换", False], ["lumo02", "使用中", True]])


def test_choosing_a_character_changes_the_pet(app, desktop):
    open_characters(app, desktop)
    assert app.eval("main", "return document.documentElement.dataset.character") == "lumo02"
    app.snapshot("main", "pet-before-switch-lumo02")
    app.snapshot("search", "settings-characters-lumo02")

    click(app, desktop, '[data-character-id="lumo01"]')
    app.wait_until("main", "return document.documentElement.dataset.character === 'lumo01'", 240)
    cards_when(app, [["lumo01", "使用中", True], ["lumo02", "切换", False]])
    assert app.eval("search", "return document.querySelector('.character-card.current').dataset.character") == "lumo01"
    # The pet page keeps the choice for its next start.
    stored = app.eval("main", "return JSON.parse(localStorage.getItem('lumo.character.v1'))")
    assert stored == {"schemaVersion": 1, "selectedCharacterId": "lumo01"}
    assert app.eval("search", f"return {STATUS}") == ""
    app.wait_until("main", "return window.__lumoStage.internals().runtime?.profile.id === 'lumo01'", 30)
    app.snapshot("main", "pet-after-switch-lumo01")
    app.snapshot("search", "settings-characters-lumo01")


def test_a_pet_page_that_does_not_answer_is_reported_after_15_s(app, desktop):
    open_characters(app, desktop)
    # The pet page stops hearing the character channel.
    app.eval("main", "window.__lumoStage.internals().characterChannel.dispose(); return null;")

    click(app, desktop, '.setting-tab[data-setting="general"]')
    record_status(app)
    click(app, desktop, '.setting-tab[data-setting="characters"]')
    app.wait_until("search", f"return {STATUS} === {json.dumps(NO_ANSWER, ensure_ascii=False)}", 120)
    shown = app.eval("search", "return window.__status")
    assert [text for text, _ in shown] == ["正在读取角色状态…", NO_ANSWER]
    assert shown[1][1] - shown[0][1] >= 15000
    assert app.eval("search", "return document.getElementById('character-reload').hidden") is False
    app.snapshot("search", "settings-characters-no-answer")

    # "重新读取" asks again, and the wait starts over.
    click(app, desktop, "#character-reload")
    app.wait_until("search", "return window.__status.at(-1)?.[0] === '正在读取角色状态…'", 60)
