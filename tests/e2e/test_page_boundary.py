"""Only the program's own pages load in its windows and talk to the core: a page that
tries to leave stays where it is, a link to the web opens in the desktop's browser, a
file dropped on a window is not opened, and text that is not UTF-8 reaches the page
replaced instead of ending the process."""
import http.server
import json
import os
import select
import subprocess
import threading
import time
from pathlib import Path

import pytest

from test_search import _search_window

HERE = Path(__file__).resolve().parent

# A foreign page that reports whether it found the host object and what the core
# answered it.
FOREIGN_PAGE = """<!doctype html><script>
(async () => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.lumo;
  let answer = null;
  if (handler) {
    try { answer = await handler.postMessage({ kind: 'invoke', cmd: 'index_apps', args: {} }); }
    catch (e) { answer = 'rejected: ' + e; }
  }
  const seen = { host: typeof window.__LUMO_HOST__, answer: String(answer).slice(0, 60) };
  fetch('/report?' + encodeURIComponent(JSON.stringify(seen)));
})();
</script>"""


@pytest.fixture
def web():
    """A web server on 127.0.0.1 that records every request it gets."""
    requests = []

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            requests.append(self.path)
            body = FOREIGN_PAGE.encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    server.url = f"http://127.0.0.1:{server.server_port}/page.html"
    server.requests = requests
    yield server
    server.shutdown()


def _wait(check, timeout=10):
    deadline = time.time() + timeout
    while not check() and time.time() < deadline:
        time.sleep(0.1)
    return check()


def _install_browser(profile):
    """Makes a script the desktop's web browser; returns the file it writes the address to."""
    opened = profile.root / "browser-opened"
    script = profile.root / "browser.sh"
    script.write_text(f"#!/bin/sh\nprintf '%s' \"$1\" > '{opened}.part' && mv '{opened}.part' '{opened}'\n")
    script.chmod(0o755)
    apps = profile.home / "data" / "applications"
    apps.mkdir(parents=True, exist_ok=True)
    (apps / "lumo-test-browser.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=Test Browser\nNoDisplay=true\n"
        f"Exec={script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
    (profile.home / "config" / "mimeapps.list").write_text(
        "[Default Applications]\nx-scheme-handler/http=lumo-test-browser.desktop\n"
        "x-scheme-handler/https=lumo-test-browser.desktop\n")
    return opened


def _open_search(app, desktop):
    # The pet's window, also kept above, goes to the corner, clear of the search window.
    app.eval("main", "await lumo.hostOp('window.set_position', { x: 0, y: 0 }); return null;")
    desktop.xdotool("key", "ctrl+shift+space")
    w = _search_window(app)
    app.wait_started("search")
    app.eval("search", "window.__stayed = true; return null;")
    return w


STAYED = "return [location.href, window.__stayed === true, typeof window.__LUMO_HOST__]"


def test_a_page_sent_to_another_origin_stays_and_the_refusal_is_logged(app, web):
    app.eval("main", "window.__stayed = true; location.href = %s; return null;" % json.dumps(web.url))
    refused = f"[lumo] refused navigation to {web.url}"
    _wait(lambda: refused in app.log() or web.requests)
    time.sleep(1)
    assert web.requests == []
    assert refused in app.log()
    assert app.eval("main", STAYED) == ["lumo://app/index.html", True, "object"]


def test_a_clicked_link_to_the_web_opens_in_the_browser(launch, profile, desktop, web):
    opened = _install_browser(profile)
    app = launch(profile)
    app.wait_started("main")
    w = _open_search(app, desktop)
    app.eval("search", """
        const a = document.createElement('a');
        a.href = %s;
        a.textContent = 'a link';
        a.style.cssText = 'position:fixed;inset:0;z-index:2147483647;display:block;background:#fff';
        document.body.append(a);
        return null;""" % json.dumps(web.url))
    inner = w["inner"]
    desktop.xdotool("mousemove", "--sync", inner["x"] + inner["width"] // 2, inner["y"] + inner["height"] // 2)
    # A click on a busy X server is now and then taken by the window manager alone.
    for attempt in range(3):
        desktop.xdotool("click", "1")
        if _wait(opened.exists, timeout=5):
            break
    assert opened.exists(), f"the browser was not asked to open the link:\n{app.log()[-2000:]}"
    assert opened.read_text() == web.url
    assert web.requests == []
    assert app.eval("search", STAYED) == ["lumo://app/search.html", True, "object"]


def _read_line(stream, timeout):
    ready, _, _ = select.select([stream], [], [], timeout)
    return stream.readline().strip() if ready else None


def _drag(desktop, path, target):
    """Drags `path` from a drag source at (1650, 880), right of the search window, to
    `target`; returns the window the
    drag reached last and the action it was taken with ((0, 0) for a lost drag)."""
    source = subprocess.Popen(["/usr/bin/python3", str(HERE / "drag_source.py"), str(path), "1650", "880"],
                              env=desktop.env(), stdout=subprocess.PIPE, text=True)
    try:
        assert _read_line(source.stdout, 20) == "ready"
        wid = desktop.xdotool("search", "--sync", "--name", "^lumo-drag-source$").split()[0]
        desktop.xdotool("windowmove", "--sync", wid, 1650, 880)
        desktop.xdotool("mousemove", "--sync", 1750, 940)
        desktop.xdotool("mousedown", "1")
        began = False
        for i in range(1, 21):
            desktop.xdotool("mousemove", 1750 + (target[0] - 1750) * i // 20, 940 + (target[1] - 940) * i // 20)
            time.sleep(0.05)
            if i == 2:
                # Past the drag threshold: on a busy machine the source can take seconds to
                # start its drag, and a release sent before then ends it unstarted.
                began = _read_line(source.stdout, 20) == "drag-begin"
        # Linger, so the window has answered whether it takes the drop.
        for dx in (2, 0, 2, 0):
            time.sleep(0.3)
            desktop.xdotool("mousemove", target[0] + dx, target[1])
        time.sleep(0.5)
        desktop.xdotool("mouseup", "1")
        if not began:
            return 0, 0
        end = _read_line(source.stdout, 15)
        if not end:
            return 0, 0
        _, xid, action = end.split()
        return int(xid), int(action)
    finally:
        source.terminate()
        source.wait(10)


def test_a_file_dropped_on_a_window_is_not_opened(app, desktop, profile):
    dropped = profile.root / "dropped.html"
    dropped.write_text("<!doctype html><title>dropped</title><p>dropped</p>")
    w = _open_search(app, desktop)
    # Over the input a drop would be typed in; over the rest of a page it opens the file.
    app.eval("search", """
        const cover = document.createElement('div');
        cover.style.cssText = 'position:fixed;inset:0;z-index:2147483647;background:#fff';
        document.body.append(cover);
        return null;""")
    target = (w["inner"]["x"] + w["inner"]["width"] // 2, w["inner"]["y"] + w["inner"]["height"] // 2)
    window_xid = app.window("search")["xid"]
    # The pet's window sits over the middle of the screen too: move it out of the drag's way.
    desktop.xdotool("windowmove", app.window("main")["xid"], 0, 0)
    # Press on the source, move past the drag threshold and on across to the window, as
    # a file manager's drag goes; let go there. A drag on a busy X server now and then
    # loses its target or its end: it is tried again until one reaches the window.
    for attempt in range(3):
        xid, action = _drag(desktop, dropped, target)
        if xid == window_xid:
            break
    assert xid == window_xid, "no drag reached the window"
    assert action == 0, "the window took the dropped file"
    # Opening the file, were it to happen, can take a while on a busy machine.
    _wait(lambda: app.eval("search", "return location.href") != "lumo://app/search.html", timeout=3)
    assert app.eval("search", STAYED) == ["lumo://app/search.html", True, "object"]


def test_text_that_is_not_utf8_reaches_the_page_replaced(launch, profile):
    # A data folder whose name is not UTF-8: the restore answers a path inside it.
    data = Path(os.fsdecode(bytes(profile.home) + b"/data-\xff"))
    data.mkdir()
    app = launch(profile, {"XDG_DATA_HOME": str(data)})
    app.wait_started("main")

    def ok(command, args):
        answer = app.invoke("main", command, args)
        assert "ok" in answer, f"{command}: {answer}"
        return answer["ok"]

    ui = {"prefs": {}, "reminders": [], "favorites": []}
    content = ok("backup_export", {"ui": ui})
    preview = ok("backup_preview", {"content": content})
    saved = ok("backup_import", {"content": content, "expectedDigest": preview["digest"],
                                 "expectedRevision": preview["revision"], "currentUi": ui})
    assert "/data-\ufffd/" in saved
    assert os.path.exists(os.fsencode(saved.replace("\ufffd", "\udcff")))
    assert app.alive()
