"""The launcher panel on the real binary: finding by pinyin and initials, launching,
recent programs, favourites, Escape and the window height, with real keys and clicks."""
import json
import re
import subprocess
import time

import pytest

from harness import ROOT, Desktop

ICON = ROOT / "assets" / "characters" / "lumo01" / "thumbnail.png"
CHINESE = {"LANGUAGE": "zh_CN:zh"}


def _entry(apps, file, name, exec_="true", zh=None, icon=True):
    text = f"[Desktop Entry]\nType=Application\nName={name}\nExec={exec_}\n"
    if zh:
        text += f"Name[zh_CN]={zh}\n"
    if icon:
        text += f"Icon={ICON}\n"
    path = apps / file
    path.write_text(text, encoding="utf-8")
    return str(path)


@pytest.fixture
def programs(profile):
    """Fixture programs in the profile's applications folder; WeChat leaves a marker when launched."""
    apps = profile.home / "data" / "applications"
    apps.mkdir(parents=True, exist_ok=True)
    marker = profile.root / "wechat-launched"
    paths = {
        "微信": _entry(apps, "wechat.desktop", "WeChat", f'sh -c "echo launched > {marker}"', zh="微信"),
        "QQ音乐": _entry(apps, "qqmusic.desktop", "QQ Music", zh="QQ音乐"),
        "网易云音乐": _entry(apps, "netease.desktop", "NetEase Music", zh="网易云音乐"),
        "重置工具": _entry(apps, "reset.desktop", "Reset Tool", zh="重置工具", icon=False),
        "银行助手": _entry(apps, "bank.desktop", "Bank Helper", zh="银行助手"),
        "Text Editor": _entry(apps, "editor.desktop", "Text Editor"),
    }
    return paths, marker


def _start(launch, profile, n_programs, env=None):
    app = launch(profile, dict(CHINESE, **(env or {})))
    app.wait_started("main")
    return app


def _show(app, desktop, n_programs):
    desktop.xdotool("key", "ctrl+shift+space")
    _wait_visible(app, True)
    app.wait_started("search")
    app.wait_until("search", f"return globalThis.lumoSearchPanel?.apps.length >= {n_programs}")


def _wait_visible(app, visible, timeout=30):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if "search" in app.windows() and app.window("search")["visible"] == visible:
            return
        time.sleep(0.1)
    raise AssertionError(f"search window never became visible={visible}\n{app.log()[-3000:]}")


def _tiles(app, selector="#search-results .result"):
    return app.eval("search", f"""return [...document.querySelectorAll({json.dumps(selector)})].map((t) => ({{
        name: t.querySelector('.result-name')?.textContent ?? t.getAttribute('aria-label'),
        icon: !!t.querySelector('.result-icon img'), selected: t.classList.contains('selected') }}));""")


def _query(app):
    return app.eval("search", "return document.getElementById('search-input').value")


def _height_from_x(desktop, xid):
    out = desktop.xdotool("getwindowgeometry", xid)
    size = next(line for line in out.splitlines() if "Geometry:" in line).split()[-1]
    return int(size.split("x")[1])


def _expect_height(app, desktop, logical):
    """The search window is `logical` CSS pixels high, through the channel and as X has it."""
    deadline = time.time() + 10
    while time.time() < deadline:
        w = app.window("search")
        if w["innerLogical"]["height"] == logical and _height_from_x(desktop, w["xid"]) == logical * w["scale"]:
            return
        time.sleep(0.1)
    w = app.window("search")
    raise AssertionError(f"height {w['innerLogical']} / X {_height_from_x(desktop, w['xid'])}, wanted {logical}")


def _wait_centred(app, desktop, timeout=10):
    """Waits for the window to sit in the middle of the screen. Grown out of its single
    row it is moved there a moment after the new size took effect; a click aimed from
    the position before that would land beside it."""
    screen_w, screen_h = (int(v) for v in desktop.xdotool("getdisplaygeometry").split())
    deadline = time.time() + timeout
    while True:
        o = app.window("search")["outer"]
        if abs(o["x"] - (screen_w - o["width"]) // 2) <= 1 and abs(o["y"] - (screen_h - o["height"]) // 2) <= 1:
            return
        if time.time() > deadline:
            raise AssertionError(f"search window not centred: {o} on {screen_w}x{screen_h}")
        time.sleep(0.05)


def _screen_point(app, selector):
    """Screen coordinates of the centre of the page element `selector`."""
    w = app.window("search")
    r = app.eval("search", f"const r = document.querySelector({json.dumps(selector)}).getBoundingClientRect();"
                           "return [r.left + r.width / 2, r.top + r.height / 2];")
    return int(w["inner"]["x"] + r[0] * w["scale"]), int(w["inner"]["y"] + r[1] * w["scale"])


def _hover(app, desktop, selector):
    """Moves the pointer onto the page element `selector` and waits until the page has
    it under the pointer."""
    x, y = _screen_point(app, selector)
    # From a point beside it, so the page sees the pointer arrive even when it already
    # rested at that spot before the page changed under it.
    desktop.xdotool("mousemove", x - 3, y - 3)
    desktop.xdotool("mousemove", x, y)
    app.wait_until("search", f"return document.querySelector({json.dumps(selector)}).matches(':hover')")


def _click(app, desktop, selector, button=1):
    """Moves the pointer onto the page element `selector`, waits until the page has it
    under the pointer (as a hand would pause on a menu item, which also takes down a
    tooltip left over from the tile), then presses `button`."""
    _hover(app, desktop, selector)
    desktop.xdotool("click", str(button))


def _tooltips_on_screen(desktop):
    """The X windows of the tooltip type that are on screen (tooltips are children of
    the root window, beside the window manager's frames)."""
    run = lambda *cmd: subprocess.run(cmd, env=desktop.env(), capture_output=True, text=True).stdout  # noqa: E731
    shown = []
    for w in re.findall(r"^\s+(0x[0-9a-f]+)", run("xwininfo", "-root", "-children"), re.M):
        if "_NET_WM_WINDOW_TYPE_TOOLTIP" in run("xprop", "-id", w, "_NET_WM_WINDOW_TYPE") \
                and "IsViewable" in run("xwininfo", "-id", w):
            shown.append(w)
    return shown


def _wait_tooltip(desktop, shown, timeout=20):
    deadline = time.time() + timeout
    while bool(_tooltips_on_screen(desktop)) != shown:
        if time.time() > deadline:
            raise AssertionError(f"a tooltip {'never showed' if shown else 'stayed on screen'}")
        time.sleep(0.1)


def _menu_inside_window(app):
    """The open card menu and its shadow lie inside the window."""
    box = app.eval("search", """const r = document.getElementById('card-menu').getBoundingClientRect();
        return [r.left, r.top, r.right, r.bottom, innerWidth, innerHeight];""")
    left, top, right, bottom, width, height = box
    assert left >= 8 and top >= 8 and right <= width - 8 and bottom + 32 <= height, box


def test_find_by_initials_launch_and_see_it_in_recent(launch, profile, desktop, programs):
    paths, marker = programs
    app = _start(launch, profile, len(paths))
    _show(app, desktop, len(paths))
    _expect_height(app, desktop, 86)
    app.snapshot("search", "search-panel-empty")

    desktop.xdotool("type", "--delay", "40", "wx")
    app.wait_until("search", "return document.querySelector('#search-results .result img') !== null")
    assert _tiles(app)[0] == {"name": "微信", "icon": True, "selected": True}
    _expect_height(app, desktop, 86 + 36 + 58)

    # Pinyin and initials of the other names, through real keys.
    for query, first in [("yinyue", "QQ音乐"), ("chongzhi", "重置工具"), ("yhzs", "银行助手"), ("wyy", "网易云音乐")]:
        desktop.xdotool("key", "ctrl+a")
        desktop.xdotool("type", "--delay", "30", query)
        app.wait_until("search", f"return document.getElementById('search-input').value === {json.dumps(query)}")
        assert _tiles(app)[0]["name"] == first, query
    desktop.xdotool("key", "ctrl+a")
    desktop.xdotool("type", "--delay", "30", "yinyue")
    app.wait_until("search", "return document.querySelectorAll('#search-results .result img').length === 2")
    desktop.xdotool("key", "Right")
    app.wait_until("search", "return document.querySelectorAll('#search-results .result')[1].classList.contains('selected')")
    assert [t["selected"] for t in _tiles(app)] == [False, True]
    app.snapshot("search", "search-panel-results")

    desktop.xdotool("key", "ctrl+a")
    desktop.xdotool("type", "--delay", "30", "zzzq")
    app.wait_until("search", "return !document.getElementById('search-empty').hidden")
    _expect_height(app, desktop, 162)

    desktop.xdotool("key", "ctrl+a")
    desktop.xdotool("type", "--delay", "40", "wx")
    app.wait_until("search", "return document.getElementById('search-input').value === 'wx'")
    desktop.xdotool("key", "Return")
    deadline = time.time() + 20
    # The shell creates the file before it writes the word into it.
    while not (marker.exists() and marker.read_text().strip()) and time.time() < deadline:
        time.sleep(0.1)
    assert marker.read_text().strip() == "launched"
    _wait_visible(app, False)

    # Shown again: the query is gone and the recent view has WeChat first.
    desktop.xdotool("key", "ctrl+shift+space")
    _wait_visible(app, True)
    app.wait_until("search", "return document.querySelectorAll('#search-results .result').length === 1")
    assert _query(app) == "" and _tiles(app)[0]["name"] == "微信"
    _expect_height(app, desktop, 86 + 36 + 58)

    desktop.xdotool("key", "Escape")
    _wait_visible(app, False)


def test_pin_a_favourite_from_the_card_menu_and_keep_it_after_a_restart(launch, profile, desktop, programs):
    paths, _ = programs
    app = _start(launch, profile, len(paths))
    _show(app, desktop, len(paths))
    desktop.xdotool("type", "--delay", "40", "qq")
    app.wait_until("search", "return document.getElementById('search-input').value === 'qq'")
    app.wait_until("search", "return document.querySelector('#search-results .result img') !== null")
    _wait_centred(app, desktop)

    # Resting on the tile brings up its tooltip; the card menu opened there takes it
    # away, and it does not come back over the menu when the hand moves a little on
    # the tile, beside the menu, and rests there.
    _hover(app, desktop, "#search-results .result")
    _wait_tooltip(desktop, True)
    desktop.xdotool("click", "3")
    app.wait_until("search", "return !document.getElementById('card-menu').hidden")
    assert app.eval("search", "return document.getElementById('pin-app').textContent") == "添加为常用"
    _menu_inside_window(app)
    _wait_tooltip(desktop, False)
    x, y = _screen_point(app, "#search-results .result")
    desktop.xdotool("mousemove", x - 4, y - 4)
    deadline = time.time() + 3  # well past the toolkit's tooltip delay
    while time.time() < deadline:
        assert not _tooltips_on_screen(desktop), "the tile's tooltip came up over the card menu"
        time.sleep(0.2)
    app.snapshot("search", "search-panel-card-menu")

    _click(app, desktop, "#pin-app")
    app.wait_until("search", "return document.querySelectorAll('#favorites .favorite img').length === 1")
    assert _tiles(app, "#favorites .favorite")[0]["name"] == "QQ音乐"
    assert app.eval("search", "return document.activeElement.id") == "search-input"
    _expect_height(app, desktop, 25 + 58 + 86 + 36 + 58)
    desktop.xdotool("key", "BackSpace", "BackSpace")
    app.wait_until("search", "return document.getElementById('search-input').value === ''")
    _expect_height(app, desktop, 25 + 58 + 86)
    app.snapshot("search", "search-panel-favourites")

    # Right-clicking it again offers only to remove it; a click elsewhere closes the menu.
    x, y = _screen_point(app, "#favorites .favorite")
    desktop.xdotool("mousemove", x, y, "click", "3")
    app.wait_until("search", "return !document.getElementById('card-menu').hidden")
    assert app.eval("search", "return document.getElementById('pin-app').textContent") == "取消常用"
    x, y = _screen_point(app, "#search-input")
    desktop.xdotool("mousemove", x, y, "click", "1")
    app.wait_until("search", "return document.getElementById('card-menu').hidden")

    app.activate_tray("quit")
    app.wait_exit()
    app = _start(launch, profile, len(paths))
    _show(app, desktop, len(paths))
    app.wait_until("search", "return document.querySelectorAll('#favorites .favorite img').length === 1")
    assert _tiles(app, "#favorites .favorite")[0]["name"] == "QQ音乐"
    _expect_height(app, desktop, 25 + 58 + 86)
    _wait_centred(app, desktop)

    # Clicking the favourite launches it and closes the window.
    x, y = _screen_point(app, "#favorites .favorite")
    desktop.xdotool("mousemove", x, y, "click", "1")
    _wait_visible(app, False)
    assert app.eval("search", "return JSON.parse(localStorage.getItem('lumo.search.recent.v1'))") == [paths["QQ音乐"]]


def test_keys_typed_at_once_after_the_shortcut_land_in_the_input(launch, profile, desktop, programs):
    paths, _ = programs
    app = _start(launch, profile, len(paths))
    _show(app, desktop, len(paths))
    desktop.xdotool("key", "Escape")
    _wait_visible(app, False)
    # Keys pressed before X gives the shown window the focus go to whatever had it; from
    # the moment the window has it (as the window manager reports, before the page may
    # know), keys typed without pause all reach the input, after an Escape close too.
    desktop.xdotool("key", "ctrl+shift+space")
    deadline = time.time() + 10
    while not app.window("search")["focused"] and time.time() < deadline:
        time.sleep(0.01)
    desktop.xdotool("type", "--delay", "0", "weixin")
    app.wait_until("search", "return document.getElementById('search-input').value.length >= 6", timeout=10)
    assert _query(app) == "weixin"
    app.wait_until("search", "return document.querySelector('#search-results .result') !== null")
    assert _tiles(app)[0]["name"] == "微信"


def test_focus_loss_closes_the_window(launch, profile, desktop, programs):
    paths, _ = programs
    app = _start(launch, profile, len(paths))
    _show(app, desktop, len(paths))
    other = subprocess.Popen(["xmessage", "-geometry", "+10+10", "-title", "elsewhere", "elsewhere"], env=desktop.env(),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        # xdotool's search fails outright when a window it is looking at goes away meanwhile.
        wid = None
        for _ in range(20):
            try:
                wid = desktop.xdotool("search", "--sync", "--name", "^elsewhere$").split()[0]
                break
            except subprocess.CalledProcessError:
                time.sleep(0.2)
        assert wid, "the other window never appeared"
        desktop.xdotool("windowactivate", "--sync", wid)
        _wait_visible(app, False)
    finally:
        other.kill()


BAD_NAMES = [
    "<img src=x onerror=\"document.title='pwned'\">坏名字",
    "控制\x01字符\x7f名字",
    "长" * 1000,
    "😺🎉 表情应用 👩‍💻",
    "עברית تطبيق 应用",
    "A & B's \"quoted\" 名字",
]


def test_odd_names_render_as_text(launch, profile, desktop, programs):
    paths, _ = programs
    apps = profile.home / "data" / "applications"
    for i, name in enumerate(BAD_NAMES):
        _entry(apps, f"bad{i}.desktop", name.replace("\n", " "))
    app = _start(launch, profile, len(paths) + len(BAD_NAMES))
    _show(app, desktop, len(paths) + len(BAD_NAMES))
    listed = {e["name"] for e in app.eval("search", "return lumoSearchPanel.apps")}

    for query in ["huaimingzi", "zifu", "chang", "biaoqing", "yingyong", "mingzi"]:
        desktop.xdotool("key", "ctrl+a")
        desktop.xdotool("type", "--delay", "30", query)
        app.wait_until("search", f"return document.getElementById('search-input').value === {json.dumps(query)}")
        shown = [t["name"] for t in _tiles(app)]
        assert shown and set(shown) <= listed, query
    assert app.eval("search", "return document.title") == "Lumo 搜索"
    assert app.eval("search", "return document.querySelectorAll('#search-results img:not(.result-icon img)').length") == 0
    # Long names are cut with an ellipsis inside their tile, never widening it.
    desktop.xdotool("key", "ctrl+a")
    desktop.xdotool("type", "--delay", "30", "changchang")
    app.wait_until("search", "return document.getElementById('search-input').value === 'changchang'")
    app.wait_until("search", "return document.querySelector('#search-results .result') !== null")
    width = app.eval("search", "return document.querySelector('#search-results .result').getBoundingClientRect().width")
    assert width < 270
    app.snapshot("search", "search-panel-odd-names")
    desktop.xdotool("key", "ctrl+a")
    desktop.xdotool("type", "--delay", "30", "wx")
    app.wait_until("search", "return document.querySelector('#search-results .result-name')?.textContent === '微信'")


@pytest.fixture(scope="module")
def large_screen():
    d = Desktop(width=2560, height=1600)
    yield d
    d.close()


def test_panel_at_scale_two(launch_on, profile, large_screen, programs):
    paths, _ = programs
    app = launch_on(large_screen, profile, dict(CHINESE, GDK_SCALE="2"))
    app.wait_started("main")
    # At twice the size the pet's window reaches over the launcher's: out of the way.
    app.eval("main", "await lumo.hostOp('window.hide'); return null;")
    _show(app, large_screen, len(paths))
    assert app.window("search")["scale"] == 2
    _expect_height(app, large_screen, 86)
    app.snapshot("search", "search-panel-empty-scale2")

    large_screen.xdotool("type", "--delay", "40", "yinyue")
    app.wait_until("search", "return document.getElementById('search-input').value === 'yinyue'")
    app.wait_until("search", "return document.querySelectorAll('#search-results .result img').length === 2")
    _expect_height(app, large_screen, 86 + 36 + 58)
    _wait_centred(app, large_screen)
    app.snapshot("search", "search-panel-results-scale2")

    _click(app, large_screen, "#search-results .result", 3)
    app.wait_until("search", "return !document.getElementById('card-menu').hidden")
    _menu_inside_window(app)
    app.snapshot("search", "search-panel-card-menu-scale2")
    _click(app, large_screen, "#pin-app")
    app.wait_until("search", "return document.querySelectorAll('#favorites .favorite img').length === 1")
    assert _tiles(app, "#favorites .favorite")[0]["name"] == "QQ音乐"
    _expect_height(app, large_screen, 25 + 58 + 86 + 36 + 58)
    app.snapshot("search", "search-panel-favourites-scale2")
