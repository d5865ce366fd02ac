"""Firefox driven over Marionette, its own remote protocol (TCP, each message
"LENGTH:JSON", a command [0, id, name, parameters] and its answer [1, id,
error, result]), in a fresh profile with no network. It reads the page's
console as Firefox's Web Console holds it: the console calls that the content
process keeps for the page's window (nsIConsoleAPIStorage) and the errors,
warnings and notes the engine logged for it (nsIScriptError in the console
service: WebGL's, deprecations, security), read by a script of the system
principal in the page's process (Marionette's "system" sandbox). WebDriver
BiDi's log.entryAdded leaves out the engine's warnings, and stdout some of its
messages. Standard library only; the browser is stopped by its pid.
"""
import base64
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time

START_S = 60

# A profile's settings: Marionette on a port of its own choosing, written to
# the profile (MarionetteActivePort); every connection through a proxy that
# is not there, so nothing leaves the machine.
PREFERENCES = {
    "marionette.port": 0,
    "network.proxy.type": 1,
    "network.proxy.share_proxy_settings": True,
    "network.proxy.http": "127.0.0.1",
    "network.proxy.http_port": 1,
    "network.proxy.ssl": "127.0.0.1",
    "network.proxy.ssl_port": 1,
    "network.proxy.no_proxies_on": "",
}

# What the console holds for the page's window, as [level, text]; levels
# those of console calls (log, warn, error...) and for the engine's messages
# error, warning or info.
CONSOLE = """
const id = window.windowGlobalChild.innerWindowId;
const storage = Cc["@mozilla.org/consoleAPI-storage;1"].getService(Ci.nsIConsoleAPIStorage);
const calls = storage.getEvents(String(id)).map(
    (e) => [e.level, Array.from(e.arguments || [], String).join(" ")]);
const engine = Services.console.getMessageArray().filter(
    (m) => m instanceof Ci.nsIScriptError && m.innerWindowID === id).map(
    (m) => [m.flags & Ci.nsIScriptError.warningFlag ? "warning" : m.flags & Ci.nsIScriptError.infoFlag ? "info" : "error",
            m.category + ": " + m.errorMessage]);
return calls.concat(engine);
"""


class MarionetteError(Exception):
    pass


def firefox_path():
    for name in ("firefox-esr", "firefox"):
        path = shutil.which(name)
        if path:
            return path
    raise MarionetteError("no firefox-esr on PATH")


class Firefox:
    """A Firefox window on display (an X display: headless Firefox has no
    WebGL here) in a fresh profile, preferences added to PREFERENCES."""

    def __init__(self, display, preferences=None):
        self.profile = tempfile.mkdtemp(prefix="fenwarth-firefox-")
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            for name, value in dict(PREFERENCES, **(preferences or {})).items():
                f.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
        self.process = subprocess.Popen(
            [firefox_path(), "--no-remote", "--profile", self.profile, "--marionette", "about:blank"],
            env=dict(os.environ, DISPLAY=display), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        self.sock = None
        self.buffer = b""
        self._next_id = 0
        try:
            self.sock = socket.create_connection(("127.0.0.1", self._port()), timeout=START_S)
            self._read()  # its greeting
            self.send("WebDriver:NewSession", {"capabilities": {"alwaysMatch": {"pageLoadStrategy": "normal"}}})
        except BaseException:
            self.close()
            raise

    def _port(self):
        path = os.path.join(self.profile, "MarionetteActivePort")
        deadline = time.monotonic() + START_S
        while True:
            try:
                with open(path) as f:
                    return int(f.read())
            except (OSError, ValueError):
                pass
            if self.process.poll() is not None:
                raise MarionetteError("Firefox ended (status %s)" % self.process.returncode)
            if time.monotonic() > deadline:
                raise MarionetteError("Firefox opened no Marionette port in time")
            time.sleep(0.1)

    def close(self):
        if self.sock:
            try:
                self.send("Marionette:Quit", {"flags": ["eForceQuit"]}, timeout=10)
            except (MarionetteError, OSError):
                pass
            self.sock.close()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _read(self):
        while b":" not in self.buffer:
            self._fill()
        length, rest = self.buffer.split(b":", 1)
        self.buffer = rest
        while len(self.buffer) < int(length):
            self._fill()
        message, self.buffer = self.buffer[:int(length)], self.buffer[int(length):]
        return json.loads(message)

    def _fill(self):
        chunk = self.sock.recv(1 << 20)
        if not chunk:
            raise MarionetteError("Firefox closed Marionette's connection")
        self.buffer += chunk

    def send(self, name, parameters=None, timeout=30):
        """A command; its result."""
        self._next_id += 1
        data = json.dumps([0, self._next_id, name, parameters or {}]).encode()
        self.sock.settimeout(timeout)
        try:
            self.sock.sendall(b"%d:%s" % (len(data), data))
            while True:
                answer = self._read()
                if answer[0] == 1 and answer[1] == self._next_id:
                    break
        except socket.timeout:
            raise MarionetteError("%s: no answer in time" % name) from None
        if answer[2]:
            raise MarionetteError("%s: %s" % (name, answer[2].get("message")))
        return answer[3]

    def navigate(self, url):
        self.send("WebDriver:Navigate", {"url": url})

    def evaluate(self, script, sandbox=None):
        """The value the script's body returns, run in the page (or in the
        sandbox of that name beside it)."""
        parameters = {"script": script, "args": []}
        if sandbox:
            parameters["sandbox"] = sandbox
        return self.send("WebDriver:ExecuteScript", parameters)["value"]

    def screenshot(self):
        """The viewport at device pixels, as PNG bytes."""
        return base64.b64decode(self.send("WebDriver:TakeScreenshot", {"full": False, "hash": False})["value"])

    def console(self):
        """The page's console, as [level, text] pairs."""
        return self.evaluate(CONSOLE, sandbox="system")
