#!/usr/bin/python3
"""The memory benchmark's baseline: a bare WebKitGTK window drawing a plain skinned mesh.

No Lumo code: one transparent, undecorated 600 x 600 window, one web view, one page
served from a custom scheme that draws a skinned cylinder with three.js (WebGL 2,
transparent clear colour, tone mapping, a hemisphere and two directional lights, the
same renderer options as the pet stage) and bends its bones every frame, so the bone
texture is uploaded every frame as the pet's is.

Usage: /usr/bin/python3 bench/stage/bare_skinned.py [options]
  --x N --y N              window position (default 40, 40)
  --aa 0|1                 antialiasing (default 1)
  --fps N                  frame rate cap (default 0: every display frame)
  --bones 0|1              bend the bones and upload the bone texture every frame (default 1)
  --cache-model NAME       web-browser | document-viewer | document-browser
  --web-memory-limit MB    memory-pressure settings of the web process (limit in MB)
  --data-dir PATH          website data folder (default: a temporary folder)
  --developer-extras       inspectable (with WEBKIT_INSPECTOR_HTTP_SERVER set)
Prints "frames N" every 10 s on standard output.
"""
import argparse
import sys
import tempfile
from pathlib import Path

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import Gdk, Gio, GLib, Gtk, WebKit2  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]
THREE = ROOT / "node_modules" / "three" / "build"

PAGE = """<!doctype html><html><head><meta charset="utf-8">
<style>html,body{margin:0;background:transparent;overflow:hidden}</style></head><body>
<script type="module">
import * as T from './three.module.js';
const q = new URLSearchParams(location.search);
const aa = q.get('aa') !== '0', fps = Number(q.get('fps') || 0), bend = q.get('bones') !== '0';
const renderer = new T.WebGLRenderer({ antialias: aa, alpha: true });
renderer.setPixelRatio(Math.min(devicePixelRatio || 1, 2));
renderer.setSize(innerWidth, innerHeight);
renderer.setClearColor(0x000000, 0);
renderer.toneMapping = T.NeutralToneMapping;
document.body.appendChild(renderer.domElement);
const scene = new T.Scene();
const camera = new T.PerspectiveCamera(30, innerWidth / innerHeight, 0.1, 100);
camera.position.set(0, 1.2, 6);
camera.lookAt(0, 1, 0);
const key = new T.DirectionalLight(0xffffff, 2.8); key.position.set(3, 4, 5);
const fill = new T.DirectionalLight(0xffffff, 1.5); fill.position.set(-3, 1, 5);
scene.add(new T.HemisphereLight(0xffffff, 0xc3cddd, 2.2), key, fill);

// A cylinder of four segments, each vertex bound to the two nearest bones.
const SEG = 4, H = 2;
const geo = new T.CylinderGeometry(0.35, 0.5, H, 24, 32);
geo.translate(0, H / 2, 0);
const pos = geo.attributes.position, idx = [], wt = [];
for (let i = 0; i < pos.count; i++) {
  const s = (pos.getY(i) / H) * SEG, b = Math.min(Math.floor(s), SEG - 1), f = s - b;
  idx.push(b, Math.min(b + 1, SEG), 0, 0);
  wt.push(1 - f, f, 0, 0);
}
geo.setAttribute('skinIndex', new T.Uint16BufferAttribute(idx, 4));
geo.setAttribute('skinWeight', new T.Float32BufferAttribute(wt, 4));
const bones = [];
for (let i = 0; i <= SEG; i++) {
  const b = new T.Bone();
  b.position.y = i === 0 ? 0 : H / SEG;
  if (i) bones[i - 1].add(b);
  bones.push(b);
}
const mesh = new T.SkinnedMesh(geo, new T.MeshStandardMaterial({ color: 0xf2a65a, roughness: 0.6 }));
mesh.add(bones[0]);
mesh.bind(new T.Skeleton(bones));
scene.add(mesh);
// Without bending, the bone texture is uploaded once and never again.
if (!bend) { const update = mesh.skeleton.update.bind(mesh.skeleton); update(); mesh.skeleton.update = () => {}; }

let frames = 0, last = 0;
const start = performance.now();
renderer.setAnimationLoop((now) => {
  if (fps > 0 && now - last < 1000 / fps - 2) return;
  last = now;
  if (bend) {
    const t = (now - start) / 1000;
    bones.forEach((b, i) => { if (i) b.rotation.z = 0.25 * Math.sin(t * 1.7 + i); });
  }
  renderer.render(scene, camera);
  frames++;
});
setInterval(() => window.webkit.messageHandlers.bench.postMessage(String(frames)), 10000);
</script></body></html>"""


def files():
    return {
        "index.html": (PAGE.encode(), "text/html"),
        "three.module.js": ((THREE / "three.module.js").read_bytes(), "text/javascript"),
        "three.core.js": ((THREE / "three.core.js").read_bytes(), "text/javascript"),
    }


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--x", type=int, default=40)
    p.add_argument("--y", type=int, default=40)
    p.add_argument("--aa", default="1")
    p.add_argument("--fps", default="0")
    p.add_argument("--bones", default="1")
    p.add_argument("--cache-model")
    p.add_argument("--web-memory-limit", type=int)
    p.add_argument("--data-dir")
    p.add_argument("--developer-extras", action="store_true")
    args = p.parse_args()

    served = files()

    def serve(request):
        name = request.get_path().lstrip("/")
        body, mime = served.get(name, (b"", "text/plain"))
        stream = Gio.MemoryInputStream.new_from_bytes(GLib.Bytes.new(body))
        request.finish(stream, len(body), mime)

    data_dir = args.data_dir or tempfile.mkdtemp(prefix="lumo-bare-skinned-")
    data = WebKit2.WebsiteDataManager(base_data_directory=data_dir, base_cache_directory=data_dir)
    props = {"website_data_manager": data}
    if args.web_memory_limit:
        settings = WebKit2.MemoryPressureSettings.new()
        settings.set_memory_limit(args.web_memory_limit)
        props["memory_pressure_settings"] = settings
    ctx = WebKit2.WebContext(**props)
    if args.cache_model:
        ctx.set_cache_model(getattr(WebKit2.CacheModel, args.cache_model.replace("-", "_").upper()))
    ctx.register_uri_scheme("bare", serve)
    ctx.get_security_manager().register_uri_scheme_as_secure("bare")

    content = WebKit2.UserContentManager()
    content.register_script_message_handler("bench")

    def on_message(_content, result):
        print(f"frames {result.get_js_value().to_string()}", flush=True)

    content.connect("script-message-received::bench", on_message)
    view = WebKit2.WebView(web_context=ctx, user_content_manager=content)
    view.get_settings().set_enable_webgl(True)
    view.get_settings().set_enable_write_console_messages_to_stdout(True)
    view.get_settings().set_enable_developer_extras(args.developer_extras)
    view.set_background_color(Gdk.RGBA(0, 0, 0, 0))

    win = Gtk.Window()
    win.set_title("bare skinned mesh")
    win.set_decorated(False)
    win.set_app_paintable(True)
    visual = win.get_screen().get_rgba_visual()
    if visual:
        win.set_visual(visual)
    win.set_default_size(600, 600)
    win.move(args.x, args.y)
    win.add(view)
    win.connect("destroy", Gtk.main_quit)
    view.load_uri(f"bare://app/index.html?aa={args.aa}&fps={args.fps}&bones={args.bones}")
    win.show_all()
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
