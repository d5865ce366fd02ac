"""WebKitGTK's MiniBrowser driven over its own remote inspector: the Web
Inspector protocol that WEBKIT_INSPECTOR_HTTP_SERVER serves as a WebSocket, its
commands wrapped for the page's target (Target.sendMessageToTarget). It reads
the page's console as Web Inspector shows it (Console.messageAdded: console
calls, uncaught exceptions and the engine's own messages, WebGL's and security's
among them; those logged before Console.enable are sent then), evaluates and
takes snapshots. WebKitWebDriver cannot show the console: its pages are
ephemeral, which WebKit does not log to the system console, and none of them
answers through the inspector. Standard library only; the browser is stopped
by its pid.
"""
import base64
import json
import os
import re
import select
import socket
import struct
import subprocess
import time
import urllib.request

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
START_S = 30


class InspectorError(Exception):
    pass


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebSocket:
    """A client's text messages over RFC 6455, JSON each way."""

    def __init__(self, port, path):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=START_S)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(("GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n" % (path, port, key)).encode())
        self.buffer = b""
        deadline = time.monotonic() + START_S
        while b"\r\n\r\n" not in self.buffer:
            self._fill(deadline)
        head, self.buffer = self.buffer.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise InspectorError("the inspector refused the WebSocket: %r" % head[:200])

    def close(self):
        self.sock.close()

    def send(self, message):
        data = json.dumps(message).encode()
        length = len(data)
        if length < 126:
            head = struct.pack(">BB", 0x81, 0x80 | length)
        elif length < 1 << 16:
            head = struct.pack(">BBH", 0x81, 0x80 | 126, length)
        else:
            head = struct.pack(">BBQ", 0x81, 0x80 | 127, length)
        mask = os.urandom(4)  # a client masks every frame
        self.sock.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def _fill(self, deadline):
        left = deadline - time.monotonic()
        if left <= 0:
            raise InspectorError("no message from the browser in time")
        if select.select([self.sock], [], [], left)[0]:
            chunk = self.sock.recv(1 << 20)
            if not chunk:
                raise InspectorError("the browser closed the inspector's connection")
            self.buffer += chunk

    def _take(self, count, deadline):
        while len(self.buffer) < count:
            self._fill(deadline)
        taken, self.buffer = self.buffer[:count], self.buffer[count:]
        return taken

    def receive(self, deadline):
        """The next message; InspectorError when none comes by the deadline."""
        message = b""
        while True:
            first, second = self._take(2, deadline)
            length = second & 0x7f
            if length == 126:
                length = struct.unpack(">H", self._take(2, deadline))[0]
            elif length == 127:
                length = struct.unpack(">Q", self._take(8, deadline))[0]
            payload = self._take(length, deadline)
            opcode = first & 0x0f
            if opcode == 8:
                raise InspectorError("the browser closed the inspector's connection")
            if opcode in (9, 10):  # ping and pong carry no message
                continue
            message += payload
            if first & 0x80:
                return json.loads(message)


class MiniBrowser:
    """A MiniBrowser window on display showing url (a file: address without a
    query: MiniBrowser's command line drops those), its page under the
    inspector with its console on, in private browsing (no data kept)."""

    def __init__(self, url, display):
        port = free_port()
        env = dict(os.environ, DISPLAY=display, WEBKIT_INSPECTOR_HTTP_SERVER="127.0.0.1:%d" % port)
        self.process = subprocess.Popen([MINIBROWSER, "--private", url], env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.socket = None
        self.console = []
        self._next_id = 0
        try:
            self.socket = WebSocket(port, self._page_socket(port, url))
            self.target = self._wait_for("Target.targetCreated", START_S)["targetInfo"]["targetId"]
            self.send("Console.enable")
        except BaseException:
            self.close()
            raise

    def _page_socket(self, port, url):
        """The WebSocket path of url's page, from the inspector's list of targets."""
        deadline = time.monotonic() + START_S
        while True:
            try:
                listing = urllib.request.urlopen("http://127.0.0.1:%d/" % port, timeout=5).read().decode()
                for shown, path in re.findall(r'targeturl">([^<]*)<.*?(/socket/\d+/\d+/WebPage)', listing):
                    if shown == url:
                        return path
            except OSError:
                pass
            if self.process.poll() is not None:
                raise InspectorError("MiniBrowser ended (status %s)" % self.process.returncode)
            if time.monotonic() > deadline:
                raise InspectorError("the inspector listed no page at %s" % url)
            time.sleep(0.1)

    def close(self):
        if self.socket:
            self.socket.close()
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _note(self, message):
        """A message from the browser as (message, whether the page sent it):
        the page's own arrive wrapped in Target.dispatchMessageFromTarget. Its
        console messages are kept."""
        inner = message.get("method") == "Target.dispatchMessageFromTarget"
        if inner:
            message = json.loads(message["params"]["message"])
        if message.get("method") == "Console.messageAdded":
            self.console.append(message["params"]["message"])
        return message, inner

    def _wait_for(self, method, seconds):
        deadline = time.monotonic() + seconds
        while True:
            message, _ = self._note(self.socket.receive(deadline))
            if message.get("method") == method:
                return message["params"]

    def send(self, method, params=None, seconds=30):
        """A command to the page; its result."""
        self._next_id += 1
        wanted = self._next_id
        self.socket.send({"id": wanted, "method": "Target.sendMessageToTarget", "params": {
            "targetId": self.target, "message": json.dumps({"id": wanted, "method": method, "params": params or {}})}})
        deadline = time.monotonic() + seconds
        while True:
            message, inner = self._note(self.socket.receive(deadline))
            if message.get("id") != wanted or not (inner or "error" in message):
                continue  # an event, or the wrapper's own empty answer
            if "error" in message:
                raise InspectorError("%s: %s" % (method, message["error"].get("message")))
            return message["result"]

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        if result.get("wasThrown"):
            raise InspectorError("%s: %s" % (expression, result["result"]))
        return result["result"].get("value")

    def navigate(self, url):
        """Loads url (file: to file: is allowed) and waits for its document."""
        self.send("Page.navigate", {"url": url})
        self.wait_for_document(url)

    def wait_for_document(self, url):
        """Waits until the page shows url's document, loaded: what it logged
        while loading has arrived by then."""
        deadline = time.monotonic() + START_S
        while True:
            try:
                if self.evaluate("location.href + ' ' + document.readyState") == url + " complete":
                    return
            except InspectorError:
                pass  # between documents
            if time.monotonic() > deadline:
                raise InspectorError("%s did not load" % url)
            time.sleep(0.05)

    def snapshot(self, width, height):
        """The viewport's top-left width x height CSS pixels as WebKit paints
        them, as PNG bytes."""
        url = self.send("Page.snapshotRect", {"x": 0, "y": 0, "width": width, "height": height,
                                               "coordinateSystem": "Viewport"})["dataURL"]
        return base64.b64decode(url.split(",", 1)[1])
