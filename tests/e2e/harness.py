"""Drives the real Lumo binary on a real X server.

A Desktop is an X server (Xvfb, or Xorg's dummy driver for two heads) with openbox.
An App is one `lumo` process with its own HOME and XDG folders, reached through the
automation socket (see README.md).
"""
import json
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
LUMO_BIN = Path(os.environ.get("LUMO_BIN", ROOT / "build" / "lumo"))
ARTIFACTS = Path(os.environ.get("LUMO_E2E_ARTIFACTS", ROOT / "build" / "e2e-artifacts"))
# Pass as extra_env to start the program with its accessory editing tools switched on.
ACCESSORY_EDITING = {"LUMO_ACCESSORY_EDITING": "1"}


class AutomationError(Exception):
    pass


_DUMMY_XORG_CONF = """\
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual {virtual_width} {height}
  EndSubSection
EndSection
"""


def wait_for(predicate, timeout=30, interval=0.05, what="condition"):
    """Polls `predicate` (a Python callable) until it returns something truthy, and returns that."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    raise AssertionError(f"timed out waiting for {what}")


def _openbox_rc_without_menus():
    """Openbox's own configuration without its desktop menus. A menu opened by a click
    that lands on the bare desktop grabs the keyboard and the pointer until it is
    dismissed, which would swallow every later scenario's keys on the same server."""
    text = Path("/etc/xdg/openbox/rc.xml").read_text()
    return re.sub(r"<mousebind\b(?:(?!</mousebind>).)*ShowMenu.*?</mousebind>", "", text, flags=re.S)


class Desktop:
    """An X server with openbox (+ optionally a compositor) for the duration of a test session.

    One head is an Xvfb screen. Xvfb cannot put heads side by side, so `heads=2` runs Xorg
    with the dummy driver instead and arranges two outputs of width x height left to right.
    """

    def __init__(self, width=1920, height=1080, compositor=False, heads=1):
        self.procs = []
        self._tmp = None
        if heads == 1:
            server = ["Xvfb", "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp", "+extension", "SHAPE"]
        else:
            self._tmp = Path(tempfile.mkdtemp(prefix="lumo-xorg-"))
            conf = self._tmp / "xorg.conf"
            conf.write_text(_DUMMY_XORG_CONF.format(virtual_width=width * heads, height=height))
            server = ["Xorg", "-config", str(conf), "-noreset", "-nolisten", "tcp",
                      "-logfile", str(self._tmp / "xorg.log")]
        self.number = self._start_server(server)
        self.display = f":{self.number}"
        env = dict(os.environ, DISPLAY=self.display)
        if heads > 1:
            mode = f"{width}x{height}"
            for i in range(1, heads):
                subprocess.run(["xrandr", "--addmode", f"DUMMY{i}", mode], env=env, check=True)
            layout = []
            for i in range(heads):
                layout += ["--output", f"DUMMY{i}", "--mode", mode, "--pos", f"{i * width}x0"]
            subprocess.run(["xrandr", *layout], env=env, check=True)
            # Until a client polls the outputs once, clients that read only the server's current
            # configuration (GDK does) still see the single head the server started with.
            subprocess.run(["xrandr", "--listmonitors"], env=env, check=True, capture_output=True)
        if self._tmp is None:
            self._tmp = Path(tempfile.mkdtemp(prefix="lumo-desktop-"))
        rc = self._tmp / "openbox-rc.xml"
        rc.write_text(_openbox_rc_without_menus())
        self.procs.append(subprocess.Popen(["openbox", "--config-file", str(rc)], env=env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        self._wait_for_window_manager(env)
        if compositor and shutil.which("xcompmgr"):
            self.procs.append(subprocess.Popen(["xcompmgr"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        time.sleep(0.5)

    def _start_server(self, server, timeout=20):
        """Starts the X server on a display number it picks itself, and returns the number
        once it takes connections. (A number picked here could be taken by another test run
        on the same machine before the server claims it.)"""
        read_end, write_end = os.pipe()
        self.procs.append(subprocess.Popen([*server, "-displayfd", str(write_end)], pass_fds=(write_end,),
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        os.close(write_end)
        try:
            got = b""
            deadline = time.time() + timeout
            while not got.endswith(b"\n"):
                ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.time()))
                chunk = os.read(read_end, 16) if ready else b""
                if not chunk:
                    self.close()
                    raise RuntimeError(f"{server[0]} did not start")
                got += chunk
            return int(got)
        finally:
            os.close(read_end)

    def _wait_for_window_manager(self, env, timeout=30):
        """Until openbox has announced itself on the root window: a program started before
        would have its first windows mapped, and its first keys sent, with no window manager."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                                 capture_output=True, text=True).stdout
            if "window id" in out:
                return
            if self.procs[-1].poll() is not None:
                break
            time.sleep(0.05)
        self.close()
        raise RuntimeError("openbox did not start")

    def env(self):
        return dict(os.environ, DISPLAY=self.display)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *map(str, args)], env=self.env(), check=True,
                              capture_output=True, text=True).stdout

    def close(self):
        for p in reversed(self.procs):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
        if self._tmp:
            shutil.rmtree(self._tmp, ignore_errors=True)


class Profile:
    """A user's HOME with its XDG folders; survives app restarts."""

    def __init__(self, root=None):
        self.root = Path(root or tempfile.mkdtemp(prefix="lumo-profile-"))
        self.home = self.root / "home"
        for d in ("data", "cache", "config", "runtime"):
            (self.home / d).mkdir(parents=True, exist_ok=True)
        os.chmod(self.home / "runtime", 0o700)

    def env(self):
        return {
            "HOME": str(self.home),
            "XDG_DATA_HOME": str(self.home / "data"),
            "XDG_CACHE_HOME": str(self.home / "cache"),
            "XDG_CONFIG_HOME": str(self.home / "config"),
            "XDG_RUNTIME_DIR": str(self.home / "runtime"),
        }

    @property
    def archive_dir(self):
        return self.home / "data" / "app.lumo.Lumo" / "companionship-production"

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)


class App:
    def __init__(self, desktop, profile, extra_env=None, name="lumo", binary=None):
        self.desktop = desktop
        self.profile = profile
        self.socket_path = str(profile.root / f"{name}-{os.getpid()}-{time.monotonic_ns()}.sock")
        self.log_path = profile.root / f"{name}.log"
        env = desktop.env()
        env.update(profile.env())
        env["LUMO_AUTOMATION_SOCKET"] = self.socket_path
        env["NO_AT_BRIDGE"] = "1"
        # A value of None removes the variable (for starting without HOME, say).
        for key, value in (extra_env or {}).items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        self._log = open(self.log_path, "ab")
        # Started inside the profile, so anything a relative XDG path creates stays there.
        self.proc = subprocess.Popen([str(binary or LUMO_BIN)], env=env, stdout=self._log, stderr=subprocess.STDOUT,
                                     start_new_session=True, cwd=str(profile.root))
        self._sock = None
        self._file = None
        self._next = 0

    # --- connection -------------------------------------------------------
    def connect(self, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.proc.poll() is not None:
                raise AutomationError(f"lumo exited with {self.proc.returncode}:\n{self.log()}")
            try:
                s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                s.connect(self.socket_path)
                self._sock, self._file = s, s.makefile("rw", encoding="utf-8")
                return self
            except OSError:
                time.sleep(0.1)
        raise AutomationError(f"no automation socket after {timeout}s:\n{self.log()}")

    def request(self, op, timeout=30, **fields):
        if self._file is None:
            self.connect()
        self._next += 1
        msg = dict(fields, op=op, id=self._next)
        self._sock.settimeout(timeout)
        self._file.write(json.dumps(msg) + "\n")
        self._file.flush()
        line = self._file.readline()
        if not line:
            raise AutomationError(f"automation channel closed during {op}:\n{self.log()}")
        answer = json.loads(line)
        if not answer.get("ok"):
            raise AutomationError(answer.get("error"))
        return answer.get("value")

    # --- helpers ------------------------------------------------------------
    def eval(self, window, js, timeout=30):
        """Runs `js` as the body of an async function in the window's page."""
        return self.request("eval", window=window, js=js, timeout=timeout)

    def wait_until(self, window, js, timeout=30, interval=0.1):
        """Polls `js` (an async function body) until it returns something truthy."""
        deadline = time.time() + timeout
        last = None
        while time.time() < deadline:
            try:
                last = self.eval(window, js)
                if last:
                    return last
            except AutomationError as e:
                last = e
            time.sleep(interval)
        raise AssertionError(f"timed out waiting for {js!r} in {window}; last: {last!r}\n{self.log()[-3000:]}")

    def wait_started(self, window="main", timeout=60):
        return self.wait_until(window, "return document.body && document.body.dataset.lumoStarted || null", timeout)

    def invoke(self, window, command, args=None):
        """Calls a command from the page; returns {"ok": value} or {"error": text}."""
        js = ("try { return { ok: await lumo.invoke(%s, %s) }; } catch (e) { return { error: String(e) }; }"
              % (json.dumps(command), json.dumps(args or {})))
        return self.eval(window, js)

    def window(self, label):
        return self.request("window", window=label)

    def windows(self):
        return self.request("windows")

    def tray(self):
        return self.request("tray")

    def activate_tray(self, item):
        return self.request("tray-activate", item=item)

    def snapshot(self, window, name):
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        path = ARTIFACTS / f"{name}.png"
        info = self.request("snapshot", window=window, path=str(path))
        print(f"[e2e] snapshot {window}: {path}")
        return info

    def close_window(self, label):
        return self.request("close", window=label)

    def log(self):
        self._log.flush()
        try:
            return self.log_path.read_text(errors="replace")
        except OSError:
            return ""

    def wait_exit(self, timeout=30):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"lumo did not exit within {timeout}s:\n{self.log()[-3000:]}")

    def alive(self):
        return self.proc.poll() is None

    def kill(self, sig=signal.SIGKILL):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, sig)
            except ProcessLookupError:
                pass
            self.proc.wait(30)
        self.disconnect()

    def disconnect(self):
        if self._sock:
            self._sock.close()
        self._sock = self._file = None

    def stop(self):
        self.kill(signal.SIGKILL)
        self._log.close()
