"""A running page's JavaScript heap, read through WebKit's remote inspector.

A WebKitGTK program started with WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:<port> (and
developer extras on in its web view) serves its inspectable pages over a WebSocket.
This is a client for that socket, standard library only, enough for three readings:
  * `heap_split()`: the web process's memory as WebKit's resource-usage sampler splits it,
    the JavaScript heap (its blocks and the memory its objects own) and all the rest;
  * `collect()`: a full, synchronous garbage collection, which also gives back empty
    heap blocks, so a reading right after it shows what no collection can free;
  * `live_objects()`: a heap snapshot summed by class: what is reachable, and its size.
"""
import base64
import collections
import json
import os
import re
import socket
import struct
import time
import urllib.request


class WebSocket:
    def __init__(self, port, path, timeout=300):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n").encode())
        self.buf = b""
        while b"\r\n\r\n" not in self.buf:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise ConnectionError("the inspector closed the connection during the handshake")
            self.buf += chunk
        head, self.buf = self.buf.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise ConnectionError(head.decode(errors="replace"))

    def _take(self, n):
        while len(self.buf) < n:
            chunk = self.sock.recv(1 << 20)
            if not chunk:
                raise ConnectionError("the inspector closed the connection")
            self.buf += chunk
        out, self.buf = self.buf[:n], self.buf[n:]
        return out

    def send(self, text):
        data = text.encode()
        mask = os.urandom(4)
        n = len(data)
        head = bytes([0x81]) + (bytes([0x80 | n]) if n < 126 else
                                bytes([0x80 | 126]) + struct.pack(">H", n) if n < 65536 else
                                bytes([0x80 | 127]) + struct.pack(">Q", n))
        self.sock.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def receive(self):
        message = b""
        while True:
            b0, b1 = self._take(2)
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._take(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._take(8))[0]
            mask = self._take(4) if b1 & 0x80 else None
            data = self._take(n)
            if mask:
                data = bytes(b ^ mask[i % 4] for i, b in enumerate(data))
            opcode = b0 & 0x0F
            if opcode == 8:
                raise ConnectionError("the inspector closed the connection")
            if opcode in (9, 10):
                continue
            message += data
            if b0 & 0x80:
                return message.decode()


def targets(port):
    """[(page address, socket path)] from the server's listing page."""
    html = urllib.request.urlopen(f"http://127.0.0.1:{port}/", timeout=10).read().decode()
    return re.findall(r'class="targeturl">([^<]*)</div>.*?(/socket/\d+/\d+/WebPage)', html)


class Inspector:
    """The page of the program listening on `port` whose address ends with `page`
    (the first one listed when `page` is None)."""

    def __init__(self, port, page=None, wait=30):
        deadline = time.time() + wait
        while True:
            try:
                found = [path for url, path in targets(port) if page is None or url.endswith(page)]
                if found:
                    self.ws = WebSocket(port, found[0])
                    break
            except OSError:
                pass
            if time.time() > deadline:
                raise RuntimeError(f"no inspectable page {page or ''} on port {port}")
            time.sleep(0.5)
        self.next_id = 0
        self.events = []
        self.target = None
        # The page's own target inside the web process announces itself first.
        while self.target is None:
            message = json.loads(self.ws.receive())
            if message.get("method") == "Target.targetCreated":
                self.target = message["params"]["targetInfo"]["targetId"]

    def call(self, method, params=None):
        self.next_id += 1
        mid = self.next_id
        inner = json.dumps({"id": mid, "method": method, "params": params or {}})
        self.ws.send(json.dumps({"id": mid, "method": "Target.sendMessageToTarget",
                                 "params": {"targetId": self.target, "message": inner}}))
        while True:
            message = json.loads(self.ws.receive())
            if message.get("method") == "Target.dispatchMessageFromTarget":
                reply = json.loads(message["params"]["message"])
                if reply.get("id") == mid:
                    if "error" in reply:
                        raise RuntimeError(f"{method}: {reply['error']}")
                    return reply["result"]
                self.events.append(reply)
            elif message.get("id") == mid and "error" in message:
                raise RuntimeError(f"{method}: {message['error']}")

    def heap_split(self):
        """{category: MB} ("javascript", "other", ...): the resource-usage sampler's latest reading."""
        self.events.clear()
        self.call("Memory.startTracking")
        deadline = time.time() + 10
        update = None
        while update is None and time.time() < deadline:
            time.sleep(0.6)
            self.call("Runtime.evaluate", {"expression": "0"})  # lets the sampler's events arrive
            updates = [e for e in self.events if e.get("method") == "Memory.trackingUpdate"]
            update = updates[-1] if updates else None
        self.call("Memory.stopTracking")
        self.events.clear()
        if update is None:
            raise RuntimeError("the inspector sent no memory reading")
        return {c["type"]: c["size"] / 2**20 for c in update["params"]["event"]["categories"]}

    def collect(self):
        self.call("Heap.gc")

    def live_objects(self):
        """(total MB, Counter of bytes by class) reachable now."""
        snapshot = json.loads(self.call("Heap.snapshot")["snapshotData"])
        nodes, names = snapshot["nodes"], snapshot["nodeClassNames"]
        size = collections.Counter()
        for i in range(0, len(nodes), 4):  # id, size, class, flags
            size[names[nodes[i + 2]]] += nodes[i + 1]
        return sum(size.values()) / 2**20, size


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]
