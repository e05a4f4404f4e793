"""Helpers for the end-to-end cases: the test platform server, the shell process, the X desktop.

Every case runs inside sandbox.sh (its own namespaces, X display, D-Bus session and keyring), so
it may listen on 443, name the .test hosts and look at every window on the display: whatever it
finds there belongs to this case alone.

A case is a function taking a `Case`; `main()` runs one of them by name:

    def window_opens(case):
        shell = case.start_shell()
        load = case.server.wait_report(kind="load")
        ...

    if __name__ == "__main__":
        sys.exit(orvel_e2e.main({"window_opens": window_opens}))

Pages served by the platform server load "/__e2e.js" (see `page()`), which reports the page's
load and offers `e2e.report(obj)` and `e2e.call(name, args)` to the page's own script; every
report arrives in `PlatformServer.reports` with the host it was sent to and its Origin header.
"""

import argparse
import http.server
import json
import os
import re
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time
import traceback
import urllib.parse


def _project_version():
    """The four-number project version of the top CMakeLists.txt, the one place it is kept."""
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                       "CMakeLists.txt")
    with open(top, encoding="utf-8") as f:
        found = re.search(r"\bproject\(\s*\S+\s+VERSION\s+([0-9.]+)", f.read())
    if not found:
        raise RuntimeError(f"no project version in {top}")
    return found.group(1)


PLATFORM_ORIGIN = "https://app.orvel.test"
PANEL_VERSION = _project_version()
DEFAULT_START_URL = PLATFORM_ORIGIN + "/app/analytics?standalone=1&sv=" + PANEL_VERSION
ENGLISH_TITLE = "Vantrel"
PERSIAN_TITLE = "\u0648\u0646\u062a\u0631\u0644"
DEFAULT_INNER_SIZE = (1280, 800)
MIN_INNER_SIZE = (480, 360)

# Locale and WebKit variables that the cases set on purpose; everything else is the sandbox's.
_CLEARED_ENV = ("LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_CTYPE",
                "WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE")


class Skip(Exception):
    """Raised by a case that cannot run here; the case then exits with ctest's skip code."""


def wait_for(probe, timeout, what, interval=0.05):
    """Calls `probe` until it answers something true and returns that; fails after `timeout` s."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


# ----------------------------------------------------------------------------------------------
# Pages

# Loaded by every test page before its own script. Reports go out as simple no-cors POSTs of text,
# so that they need no preflight and work from every origin, an opaque (sandboxed) one included.
E2E_JS = r"""
(function () {
  'use strict';
  const e2e = window.e2e = {};
  e2e.report = function (obj) {
    return fetch('/__report', {method: 'POST', mode: 'no-cors', body: JSON.stringify(obj)});
  };
  // Calls a shell command and settles with {ok, value} or {ok: false, error}; never rejects.
  // A call that no one answers settles after `timeoutMs` with {ok: false, timeout: true}.
  e2e.call = function (name, args, timeoutMs) {
    const api = window.__SHELL__;
    if (!api || !api.core || typeof api.core.invoke !== 'function') {
      return Promise.resolve({ok: false, error: 'no page API', noApi: true});
    }
    let timer;
    const timeout = new Promise(resolve => {
      timer = setTimeout(() => resolve({ok: false, timeout: true}), timeoutMs || 5000);
    });
    let call;
    try {
      call = Promise.resolve(api.core.invoke(name, args)).then(
          value => ({ok: true, value: value === undefined ? null : value, type: typeof value}),
          error => ({ok: false, error: typeof error === 'string' ? error : String(error),
                     type: typeof error}));
    } catch (error) {
      call = Promise.resolve({ok: false, error: String(error), thrown: true});
    }
    return Promise.race([call, timeout]).finally(() => clearTimeout(timer));
  };
  window.addEventListener('load', () => {
    e2e.report({kind: 'load', href: location.href, origin: self.origin, top: window === top,
                title: document.title, hasApi: typeof window.__SHELL__ === 'object',
                panelUrl: typeof window.__OV_PANEL_URL === 'string' ? window.__OV_PANEL_URL : null,
                innerWidth: window.innerWidth, innerHeight: window.innerHeight});
  });
})();
"""


def page(script="", body="", title="e2e"):
    """An HTML page that loads the report helper, then runs `script` (after e2e is defined)."""
    return (f"<!doctype html><html><head><meta charset='utf-8'><title>{title}</title>"
            f"<script src='/__e2e.js'></script></head><body>{body}"
            f"<script>{script}</script></body></html>")


# Runs CALLS (id, command, arguments) one after another and reports each answer. Arguments given
# as {"bytes": [...]} are sent as a Uint8Array, the page API's binary payload.
CALLS_SCRIPT = r"""
window.e2eCallsDone = (async () => {
  for (const [id, name, args] of CALLS) {
    const payload = args && args.bytes ? new Uint8Array(args.bytes) : args;
    await e2e.report({kind: 'call', id, name, origin: self.origin, top: window === top,
                      path: location.pathname, result: await e2e.call(name, payload)});
  }
  await e2e.report({kind: 'calls-done', origin: self.origin, top: window === top,
                    path: location.pathname});
  // A frame tells the page that holds it (which may be waiting to move on) that it is done.
  if (window !== top) parent.postMessage('frame-done', '*');
})();
"""


def calls_page(calls, body=""):
    return page("const CALLS = %s;\n%s" % (json.dumps(calls), CALLS_SCRIPT), body=body)


def ok(value):
    return {"ok": True, "value": value}


def refused(text):
    return {"ok": False, "error": text}


def check_answers(case, expected_rows, **match):
    """Waits for the calls-done report of the page that `match` picks and compares the answer of
    each row's call id (row[0]) with the row's expected answer (row[-1])."""
    case.server.wait_report(kind="calls-done", timeout=30, **match)
    answers = {r["body"]["id"]: r["body"]["result"] for r in case.server.reports
               if r["body"].get("kind") == "call"
               and all(r["body"].get(k) == v for k, v in match.items())}
    failures = []
    for row in expected_rows:
        call_id, expected = row[0], row[-1]
        got = answers.get(call_id)
        if expected == "boolean":
            good = got is not None and got["ok"] and isinstance(got["value"], bool)
        else:
            good = got is not None and {k: got.get(k) for k in expected} == expected
        if not good:
            failures.append(f"{call_id}: expected {expected}, got {got}")
    assert not failures, "\n".join(failures)


# ----------------------------------------------------------------------------------------------
# Test platform server

class PlatformServer:
    """HTTPS on 127.0.0.1:443 (and plain HTTP on :80) for every .test host of the sandbox.

    Pages are looked up by (host, path), then by ("*", path); `/app/analytics` on every host is a
    plain page that reports its load unless a case sets another. Every request is recorded, and
    every POST to /__report becomes a report. GET /__reports answers the reports as JSON, for
    clients outside this process.
    """

    def __init__(self):
        self._lock = threading.Condition()
        self._pages = {("*", "/app/analytics"): ("text/html; charset=utf-8", page().encode())}
        self._posts = {}
        self.reports = []
        self.requests = []
        self._servers = []

    # Control API -------------------------------------------------------------------------------
    def set_page(self, path, html, host="*", content_type="text/html; charset=utf-8", headers=()):
        """Serves `html` at `path`; `headers` are extra (name, value) response headers."""
        with self._lock:
            self._pages[(host, path)] = (content_type,
                                         html.encode() if isinstance(html, str) else html,
                                         tuple(headers))

    def set_post(self, path, status, body=b"", delay=0.0):
        """Answers POSTs to `path` (any host) with `status` and `body` (a dict or list is sent as
        JSON) after `delay` seconds."""
        self.set_post_handler(path, lambda request: (status, body, delay))

    def set_post_handler(self, path, handler):
        """Answers POSTs to `path` with what `handler(request)` gives: (status, body) or (status,
        body, delay). `request` is the recorded entry (see `posts`). The platform's sign-in
        endpoints are scripted this way."""
        with self._lock:
            self._posts[path] = handler

    def posts(self, path=None):
        """The POST requests received so far (to `path` only, when given), reports left out; each
        has "path", "body" (text) and "authorization" (the header's value or None)."""
        with self._lock:
            return [r for r in self.requests if r["method"] == "POST" and r["path"] != "/__report"
                    and (path is None or r["path"] == path)]

    def report_count(self):
        with self._lock:
            return len(self.reports)

    def wait_report(self, timeout=20, after=0, **match):
        """Waits for a report at index >= `after` whose body has every key/value of `match`."""
        def find():
            for report in self.reports[after:]:
                if all(report["body"].get(k) == v for k, v in match.items()):
                    return report
            return None
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                found = find()
                if found:
                    return found
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(
                        f"no report matching {match} within {timeout} s; reports: "
                        f"{[r['body'] for r in self.reports]}")
                self._lock.wait(left)

    def requested_paths(self):
        with self._lock:
            return [(r["host"], r["path"]) for r in self.requests]

    # Serving -----------------------------------------------------------------------------------
    def start(self, https_port=443, http_port=80):
        cert, key = os.environ.get("ORVEL_E2E_CERT"), os.environ.get("ORVEL_E2E_KEY")
        if not cert or not key:
            raise Skip("not inside sandbox.sh (no test certificate)")
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self._serve(https_port, context)
        if http_port:
            self._serve(http_port, None)
        return self

    def _serve(self, port, tls):
        owner = self

        class Handler(_Handler):
            server_owner = owner

        class Server(http.server.ThreadingHTTPServer):
            daemon_threads = True
            allow_reuse_address = True

            def get_request(self):
                sock, addr = super().get_request()
                # A reply goes out as headers and body in two writes; with Nagle's algorithm the
                # body then waits for the client's delayed ACK (40 ms on Linux), a delay that a
                # real server does not add.
                sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                if tls is not None:
                    # The handshake runs in the handler's thread, on its first read.
                    sock = tls.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
                return sock, addr

        server = Server(("127.0.0.1", port), Handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self._servers.append(server)

    def stop(self):
        for server in self._servers:
            server.shutdown()
            server.server_close()

    def _record(self, entry):
        with self._lock:
            self.requests.append(entry)

    def _add_report(self, report):
        with self._lock:
            self.reports.append(report)
            self._lock.notify_all()

    def _post_reply(self, path):  # the handler of `path`, or None
        with self._lock:
            return self._posts.get(path)

    def _lookup(self, host, path):
        with self._lock:
            if path == "/__reports":
                return "application/json", json.dumps([r["body"] for r in self.reports]).encode()
            return self._pages.get((host, path)) or self._pages.get(("*", path))


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_owner = None

    def log_message(self, *args):
        pass

    def _host(self):
        return (self.headers.get("Host") or "").split(":")[0].lower()

    def _send(self, status, content_type=None, body=b"", headers=()):
        self.send_response(status)
        if content_type:
            self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        owner = self.server_owner
        url = urllib.parse.urlsplit(self.path)
        owner._record({"method": "GET", "host": self._host(), "path": url.path,
                       "query": url.query, "time": time.monotonic()})
        if url.path == "/__e2e.js":
            self._send(200, "text/javascript; charset=utf-8", E2E_JS.encode())
            return
        found = owner._lookup(self._host(), url.path)
        if found is None:
            self._send(404, "text/plain", b"not found")
            return
        self._send(200, found[0], found[1], found[2] if len(found) > 2 else ())

    def do_POST(self):
        owner = self.server_owner
        url = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        data = self.rfile.read(length)
        entry = {"method": "POST", "host": self._host(), "path": url.path, "query": url.query,
                 "time": time.monotonic(), "body": data.decode(errors="replace"),
                 "authorization": self.headers.get("Authorization")}
        owner._record(entry)
        if url.path != "/__report":
            handler = owner._post_reply(url.path)
            if handler is None:
                self._send(404, "text/plain", b"not found")
                return
            status, body, delay = (*handler(entry), 0.0)[:3]
            if isinstance(body, (dict, list)):
                body = json.dumps(body, separators=(",", ":"))
            if isinstance(body, str):
                body = body.encode()
            time.sleep(delay)
            self._send(status, "application/json", body)
            return
        try:
            body = json.loads(data.decode())
        except ValueError:
            body = {"kind": "unreadable", "raw": data.decode(errors="replace")}
        if not isinstance(body, dict):
            body = {"kind": "unreadable", "raw": body}
        owner._add_report({"body": body, "host": self._host(),
                           "origin": self.headers.get("Origin"), "time": time.monotonic()})
        self._send(204)


# ----------------------------------------------------------------------------------------------
# Processes

class Process:
    """A started program whose output is collected (so that it never blocks on a full pipe)."""

    def __init__(self, argv, env):
        self.argv = argv
        self.started = time.monotonic()
        self.popen = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.pid = self.popen.pid
        self._out, self._err = [], []
        self._readers = [threading.Thread(target=self._drain, args=(self.popen.stdout, self._out),
                                          daemon=True),
                         threading.Thread(target=self._drain, args=(self.popen.stderr, self._err),
                                          daemon=True)]
        for reader in self._readers:
            reader.start()

    @staticmethod
    def _drain(stream, sink):
        for chunk in iter(lambda: stream.read1(65536), b""):
            sink.append(chunk)

    def stdout(self):
        return b"".join(self._out).decode(errors="replace")

    def stderr(self):
        return b"".join(self._err).decode(errors="replace")

    def running(self):
        return self.popen.poll() is None

    def wait(self, timeout):
        """The exit code; fails when the process is still running after `timeout` s."""
        try:
            code = self.popen.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"{self.argv} still running after {timeout} s") from None
        for reader in self._readers:
            reader.join(2)
        return code

    def descendants(self):
        return descendants(self.pid)

    def stop(self):
        """Ends the process and every process below it, and waits until all of them are gone.
        The children are looked up first: once the parent has died they belong to PID 1."""
        children = self.descendants()
        if self.running():
            self.popen.send_signal(signal.SIGTERM)
            try:
                self.popen.wait(3)
            except subprocess.TimeoutExpired:
                self.popen.kill()
                self.popen.wait(3)
        for pid in children:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        wait_for(lambda: not any(alive(pid) for pid in children), 5, "the children to end")


def alive(pid):
    """True while `pid` exists and is not a zombie."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def _parent_of(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            # The command name may hold blanks and parentheses: the fields follow the last ")".
            return int(f.read().rsplit(")", 1)[1].split()[1])
    except (OSError, IndexError, ValueError):
        return None


def descendants(pid):
    """Every live process below `pid`, children first."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            parent = _parent_of(int(entry))
            if parent is not None:
                parents.setdefault(parent, []).append(int(entry))
    found, queue = [], [pid]
    while queue:
        for child in parents.get(queue.pop(0), []):
            found.append(child)
            queue.append(child)
    return found


def environ_of(pid):
    """The environment a process was started with (/proc/<pid>/environ), as a dict."""
    with open(f"/proc/{pid}/environ", "rb") as f:
        entries = [e for e in f.read().split(b"\0") if e]
    env = {}
    for entry in entries:
        name, _, value = entry.decode(errors="replace").partition("=")
        env[name] = value
    return env


def command_of(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return [a.decode(errors="replace") for a in f.read().split(b"\0") if a]
    except OSError:
        return []


def pss_kib(pids):
    """Proportional set size, summed over `pids`, from /proc/<pid>/smaps_rollup (KiB)."""
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                        break
        except OSError:
            pass
    return total


def shell_env(overrides=None):
    """The sandbox's environment without locale and WebKit variables, then `overrides` (None
    removes a variable)."""
    env = {k: v for k, v in os.environ.items() if k not in _CLEARED_ENV}
    for name, value in (overrides or {}).items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


# ----------------------------------------------------------------------------------------------
# X desktop (xprop, xwininfo, wmctrl, import)

def _run(argv):
    return subprocess.run(argv, capture_output=True, text=True, check=False).stdout


def client_windows():
    """The top-level windows that the window manager manages (_NET_CLIENT_LIST)."""
    out = _run(["xprop", "-root", "-notype", "_NET_CLIENT_LIST"])
    return [int(w, 16) for w in re.findall(r"0x[0-9a-fA-F]+", out)]


def _cardinals(wid, prop):
    out = _run(["xprop", "-id", str(wid), "-notype", prop])
    if "=" not in out:
        return None
    return [int(v) for v in re.findall(r"-?\d+", out.split("=", 1)[1])]


def window_pid(wid):
    values = _cardinals(wid, "_NET_WM_PID")
    return values[0] if values else None


def window_name(wid):
    """_NET_WM_NAME decoded as UTF-8 (read as bytes so that the locale of xprop plays no part)."""
    out = _run(["xprop", "-id", str(wid), "-notype", "-f", "_NET_WM_NAME", "8c", "_NET_WM_NAME"])
    if "=" not in out:
        return None
    return bytes(int(v) for v in re.findall(r"\d+", out.split("=", 1)[1])).decode()


def wm_class(wid):
    """WM_CLASS as (instance, class), or None when the window has none."""
    out = _run(["xprop", "-id", str(wid), "-notype", "WM_CLASS"])
    found = re.findall(r'"((?:[^"\\]|\\.)*)"', out)
    return tuple(found) if len(found) == 2 else None


def desktop_entry(path):
    """The keys of the [Desktop Entry] group of the desktop entry at `path`."""
    keys, group = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                keys[key] = value
    return keys


def window_state(wid):
    """The _NET_WM_STATE atoms without their prefix, for example {"MAXIMIZED_VERT"}."""
    out = _run(["xprop", "-id", str(wid), "-notype", "_NET_WM_STATE"])
    return set(re.findall(r"_NET_WM_STATE_(\w+)", out))


def frame_extents(wid):
    """(left, right, top, bottom) of the window manager's frame, or None without one."""
    values = _cardinals(wid, "_NET_FRAME_EXTENTS")
    return tuple(values[:4]) if values and len(values) >= 4 else None


def workarea():
    """(x, y, width, height) of the first desktop's work area."""
    out = _run(["xprop", "-root", "-notype", "_NET_WORKAREA"])
    values = [int(v) for v in re.findall(r"\d+", out.split("=", 1)[1])] if "=" in out else []
    return tuple(values[:4])


def geometry(wid):
    """{"x", "y", "width", "height", "viewable"} of a client window, position on the root."""
    out = _run(["xwininfo", "-id", str(wid)])

    def field(name):
        match = re.search(rf"{name}:\s+(-?\d+)", out)
        return int(match.group(1)) if match else None
    return {"x": field("Absolute upper-left X"), "y": field("Absolute upper-left Y"),
            "width": field("Width"), "height": field("Height"),
            "viewable": "IsViewable" in out}


def min_size_hint(wid):
    """The program's minimum size from WM_NORMAL_HINTS, or None."""
    out = _run(["xprop", "-id", str(wid), "WM_NORMAL_HINTS"])
    match = re.search(r"minimum size: (\d+) by (\d+)", out)
    return (int(match.group(1)), int(match.group(2))) if match else None


def gtk_frame_extents(wid):
    """Client-side decoration margins (_GTK_FRAME_EXTENTS) included in the client window."""
    values = _cardinals(wid, "_GTK_FRAME_EXTENTS")
    return tuple(values[:4]) if values and len(values) >= 4 else (0, 0, 0, 0)


def inner_size(wid):
    """The client area without client-side shadows: the inner size that the shell sets."""
    g = geometry(wid)
    left, right, top, bottom = gtk_frame_extents(wid)
    return (g["width"] - left - right, g["height"] - top - bottom)


def unmaximize(wid):
    subprocess.run(["wmctrl", "-i", "-r", hex(wid), "-b", "remove,maximized_vert,maximized_horz"],
                   check=True)


def resize(wid, width, height):
    """Asks the window manager for a new client size (_NET_MOVERESIZE_WINDOW), as a user would."""
    subprocess.run(["wmctrl", "-i", "-r", hex(wid), "-e", f"0,-1,-1,{width},{height}"], check=True)


def screenshot(path, wid="root"):
    """A PNG of the whole screen or one window (/usr/bin/import: ImageMagick's, not a stand-in)."""
    subprocess.run(["/usr/bin/import", "-window", str(wid), path], check=True,
                   capture_output=True)
    return path


def unique_colours(path):
    out = subprocess.run(["/usr/bin/identify", "-format", "%k", path], capture_output=True,
                         text=True, check=True).stdout
    return int(out.strip())


def covers_workarea(wid, timeout=5):
    """Waits until the window, with its frame, covers the work area exactly (a maximized window
    under a window manager; without one GTK writes the state while nothing changes)."""
    def covered():
        left, right, top, bottom = frame_extents(wid) or (0, 0, 0, 0)
        g = geometry(wid)
        outer = (g["x"] - left, g["y"] - top, g["width"] + left + right,
                 g["height"] + top + bottom)
        return outer == workarea()
    wait_for(covered, timeout, f"window {hex(wid)} to cover the work area {workarea()}")


def click_centre(wid):
    """A real pointer click in the middle of a window: a user gesture for the page."""
    g = geometry(wid)
    subprocess.run(["xdotool", "mousemove", str(g["x"] + g["width"] // 2),
                    str(g["y"] + g["height"] // 2), "click", "1"], check=True)


def windows_of(pid):
    return [w for w in client_windows() if window_pid(w) == pid]


def windows_named(title):
    return [w for w in client_windows() if window_name(w) == title]


def wait_window(pid, timeout=20, viewable=True):
    """The first managed window of process `pid` (viewable, by default)."""
    def probe():
        for wid in windows_of(pid):
            if not viewable or geometry(wid)["viewable"]:
                return wid
        return None
    return wait_for(probe, timeout, f"a window of process {pid}")


# ----------------------------------------------------------------------------------------------
# Cases

class Case:
    """What a case works with: the shell binary, the server, the processes it started."""

    def __init__(self, name, binary, artifacts):
        self.name = name
        self.binary = binary
        self.artifacts = artifacts
        self.server = PlatformServer()
        self.processes = []

    def start(self, argv, env=None):
        process = Process(argv, shell_env(env))
        self.processes.append(process)
        return process

    def start_shell(self, *args, env=None):
        return self.start([self.binary, *args], env)

    def save_screenshot(self, suffix="failure"):
        if not self.artifacts:
            return None
        os.makedirs(self.artifacts, exist_ok=True)
        return screenshot(os.path.join(self.artifacts, f"{self.name}-{suffix}.png"))

    def close(self):
        for process in self.processes:
            process.stop()
        self.server.stop()


def main(cases, argv=None):
    """Runs one case by name. Exit status: 0 passed, 1 failed, 77 skipped."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True, help="the program under test")
    parser.add_argument("--artifacts", help="directory for screenshots of failed cases")
    parser.add_argument("case", choices=sorted(cases))
    options = parser.parse_args(argv)
    if os.environ.get("ORVEL_E2E_SANDBOX") != "1":
        print("run the cases through tests/e2e/harness/sandbox.sh", file=sys.stderr)
        return 77
    if not os.access(options.binary, os.X_OK):
        print(f"no program at {options.binary}", file=sys.stderr)
        return 1
    for tool in ("xprop", "xwininfo", "wmctrl", "/usr/bin/import"):
        if not shutil.which(tool):
            print(f"skipped: {tool} is missing (tools/install-deps.sh --tests)", file=sys.stderr)
            return 77
    case = Case(options.case, options.binary, options.artifacts)
    status = 0
    try:
        case.server.start()
        cases[options.case](case)
        print(f"{options.case}: passed")
    except Skip as reason:
        print(f"{options.case}: skipped: {reason}")
        status = 77
    except Exception:  # noqa: BLE001 - every failure of a case is reported the same way
        traceback.print_exc()
        try:
            shot = case.save_screenshot()
            if shot:
                print(f"screenshot: {shot}", file=sys.stderr)
        except (OSError, subprocess.CalledProcessError):
            pass
        for process in case.processes:
            print(f"--- {process.argv} (pid {process.pid}) stderr:\n{process.stderr()}",
                  file=sys.stderr)
        status = 1
    finally:
        case.close()
    return status
