"""The panel page script end to end in the main window: its page globals, the launcher guard's
scopeTarget table and both loop stops in a real engine, and the desktop bridge's speech messages
with a real spd-say (speech-dispatcher playing into nothing), without one, and with a cancel that
hangs. Each case is one ctest (CMakeLists.txt)."""

import json
import os
import stat
import sys
import tempfile
import time

import orvel_e2e as e2e

HERE = os.path.dirname(os.path.abspath(__file__))
CASES_FILE = os.path.join(HERE, "..", "..", "unit", "scripts", "scope_target_cases.json")
HOST = e2e.PLATFORM_ORIGIN.split("://", 1)[1]


def fill(text):
    return (text.replace("{S}", e2e.DEFAULT_START_URL).replace("{O}", e2e.PLATFORM_ORIGIN)
            .replace("{UH}", HOST.upper()).replace("{H}", HOST))


def tool_dir(tools):
    """A folder for stand-in programs, {name: shell script}, each made executable."""
    folder = tempfile.mkdtemp(prefix="orvel-tools-")
    for name, script in tools.items():
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write(script)
        os.chmod(path, stat.S_IRWXU)
    return folder


# Logs its arguments, one call per line with each argument in brackets, then runs the real tool.
LOGGING_WRAPPER = """#!/bin/sh
printf '[%s]' "$@" >> "$(dirname "$0")/calls.log"
echo >> "$(dirname "$0")/calls.log"
exec /usr/bin/spd-say "$@"
"""

# Like the wrapper, but its cancel hangs (as a speech-dispatcher without audio output does).
HANGING_CANCEL = """#!/bin/sh
printf '[%s]' "$@" >> "$(dirname "$0")/calls.log"
echo >> "$(dirname "$0")/calls.log"
if [ "$1" = -C ]; then exec sleep 600; fi
"""


def logged_calls(folder):
    try:
        with open(os.path.join(folder, "calls.log")) as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


def page_globals(case):
    """The start address reaches __OV_PANEL_URL as the exact text, quotes and backslashes
    included; the boot language and the desktop flag are there."""
    script = r"""
e2e.report({kind: 'globals', panelUrl: window.__OV_PANEL_URL, bootLang: window.__OV_BOOT_LANG,
            desktop: window.__ORVEL_DESKTOP__,
            installed: window.__ORVEL_DESKTOP_BRIDGE_INSTALLED__,
            guard: window.__OV_SCOPE_GUARD__, scopeTarget: typeof window.__ovScopeTarget});
"""
    case.server.set_page("/app/analytics", e2e.page(script))
    start = e2e.PLATFORM_ORIGIN + '/app/analytics?q="a\\b"&l=\u0641'
    case.start_shell(start, env={"LANG": "fa_IR.UTF-8"})
    found = case.server.wait_report(kind="globals")["body"]
    assert found == {"kind": "globals", "panelUrl": start, "bootLang": "fa", "desktop": True,
                     "installed": True, "guard": True, "scopeTarget": "function"}, found


def scope_target_table(case):
    """The table of scopeTarget cases that Node runs, here in WebKit."""
    with open(CASES_FILE) as f:
        rows = [[fill(cell) for cell in row] for row in json.load(f)["cases"]]
    script = """
const ROWS = %s;
e2e.report({kind: 'table', results: ROWS.map(([s, h, r]) => window.__ovScopeTarget(s, h, r)),
            href: location.href});
""" % json.dumps(rows)
    case.server.set_page("/app/analytics", e2e.page(script))
    case.start_shell()
    found = case.server.wait_report(kind="table")["body"]
    failures = [f"{row[:3]}: expected {row[3]!r}, got {got!r}"
                for row, got in zip(rows, found["results"]) if got != row[3]]
    assert not failures, "\n".join(failures)
    assert found["href"] == e2e.DEFAULT_START_URL, found


# The panel sends the window to the launcher's root on every load, at most six times; the root
# page reports when it has been left alone for a second.
PANEL_TO_ROOT = r"""
const visits = +(sessionStorage.getItem('e2e.visits') || 0) + 1;
sessionStorage.setItem('e2e.visits', String(visits));
e2e.report({kind: 'panel', visits, href: location.href}).then(() => {
  if (visits <= 6) location.href = '/' + ROOT_QUERY;
});
"""
ROOT_STAYS = r"""
setTimeout(() => e2e.report({kind: 'stayed', href: location.href,
                             record: (() => { try { return sessionStorage.getItem('orvel.scope.bounce'); }
                                              catch (e) { return 'unreadable'; } })()}), 1000);
"""


def root_requests(case):
    return [r for r in case.server.requests if r["path"] == "/" and r["method"] == "GET"]


def panel_requests(case):
    return [r for r in case.server.requests
            if r["path"] == "/app/analytics" and r["method"] == "GET"]


def launcher_bounce_stops(case):
    """Landings on "/" go back to the panel three times; the fourth stays (loop stop A)."""
    case.server.set_page("/app/analytics", e2e.page("const ROOT_QUERY = '';\n" + PANEL_TO_ROOT))
    case.server.set_page("/", e2e.page(ROOT_STAYS))
    case.start_shell()
    stayed = case.server.wait_report(kind="stayed", timeout=30)["body"]
    assert stayed["href"] == e2e.PLATFORM_ORIGIN + "/", stayed
    assert json.loads(stayed["record"])["n"] == 3, stayed
    assert len(panel_requests(case)) == 4, case.server.requested_paths()
    assert len(root_requests(case)) == 4, case.server.requested_paths()


def launcher_bounce_without_storage(case):
    """Where session storage cannot be used (the launcher page is served sandboxed, so its origin
    is opaque and reading sessionStorage throws), the count travels in "ovb" (loop stop B): "/" and
    "/?ovb=1" bounce, "/?ovb=2" stays."""
    # The panel carries its own "ovb" to the root, as a start address that leads back would.
    panel = ("const ROOT_QUERY = new URLSearchParams(location.search).has('ovb') ? "
             "'?ovb=' + new URLSearchParams(location.search).get('ovb') : '';\n" + PANEL_TO_ROOT)
    case.server.set_page("/app/analytics", e2e.page(panel))
    case.server.set_page("/", e2e.page(ROOT_STAYS),
                         headers=[("Content-Security-Policy", "sandbox allow-scripts")])
    case.start_shell()
    stayed = case.server.wait_report(kind="stayed", timeout=30)["body"]
    assert stayed["href"] == e2e.PLATFORM_ORIGIN + "/?ovb=2", stayed
    assert stayed["record"] == "unreadable", stayed
    panel_queries = [r["query"] for r in panel_requests(case)]
    assert panel_queries == ["standalone=1&sv=%s" % e2e.PANEL_VERSION,
                             "standalone=1&sv=%s&ovb=1" % e2e.PANEL_VERSION,
                             "standalone=1&sv=%s&ovb=2" % e2e.PANEL_VERSION], panel_queries


# Posts a message to the page's own window, as the panel posts to its parent.
BRIDGE_HELPERS = r"""
const pongs = [];
// Anything the bridge let escape into the page would show here.
const escaped = [];
window.addEventListener('error', event => escaped.push(String(event.message)));
window.addEventListener('unhandledrejection', event => escaped.push(String(event.reason)));
window.addEventListener('message', event => {
  if (event.data && event.data.type === 'orvel.tts.pong') pongs.push(event.origin);
});
const post = data => window.postMessage(data, '*');
const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
async function pingAndWait(ms) {
  const before = pongs.length;
  post({type: 'orvel.tts.ping'});
  for (let waited = 0; waited < ms && pongs.length === before; waited += 50) await sleep(50);
  return pongs.length - before;
}
"""


def bridge_with_speech(case):
    """With spd-say there: one pong per ping, and a speak message reaches the tool with the
    expected arguments, a text that begins with "-" after the end of the options."""
    tools = tool_dir({"spd-say": LOGGING_WRAPPER})
    script = BRIDGE_HELPERS + r"""
(async () => {
  const first = await pingAndWait(5000);
  const second = await pingAndWait(5000);
  await sleep(500);
  post({type: 'orvel.tts.speak', text: '  -n hello  ', lang: 'en-US', rate: 1.5});
  post({type: 'orvel.tts.speak', text: '   '});
  await sleep(1500);
  e2e.report({kind: 'bridge', first, second, total: pongs.length, origins: pongs, escaped});
})();
"""
    case.server.set_page("/app/analytics", e2e.page(script))
    case.start_shell(env={"PATH": tools + ":" + os.environ["PATH"]})
    found = case.server.wait_report(kind="bridge", timeout=30)["body"]
    assert found["first"] == 1 and found["second"] == 1 and found["total"] == 2, found
    assert found["origins"] == [e2e.PLATFORM_ORIGIN] * 2 and found["escaped"] == [], found
    calls = e2e.wait_for(lambda: (lambda c: c if len(c) >= 2 else None)(logged_calls(tools)), 10,
                         "the speak call")
    assert calls == ["[-C]", "[-r][50][-l][en][--][-n hello]"], calls


def bridge_without_speech(case):
    """Without spd-say on the search path: no pong, and the commands say so."""
    tools = tool_dir({})
    os.symlink("/usr/bin/which", os.path.join(tools, "which"))
    script = BRIDGE_HELPERS + r"""
(async () => {
  for (const odd of [null, 'orvel.tts.ping', {type: 5}, {type: 'orvel.tts.nothing'},
                     {type: 'orvel.tts.speak', text: 'x'.repeat(100000)},
                     {type: 'orvel.tts.speak', text: '-n', rate: 'x', lang: {}},
                     {type: 'orvel.tts.stop', extra: [1, 2]}]) post(odd);
  const pinged = await pingAndWait(3000);
  e2e.report({kind: 'bridge', pinged, escaped,
              available: await e2e.call('tts_available', {}),
              speak: await e2e.call('tts_speak', {text: 'hello'}),
              speakEmpty: await e2e.call('tts_speak', {text: ''}),
              stop: await e2e.call('tts_stop', {})});
})();
"""
    case.server.set_page("/app/analytics", e2e.page(script))
    case.start_shell(env={"PATH": tools})
    found = case.server.wait_report(kind="bridge", timeout=30)["body"]
    assert found["pinged"] == 0 and found["escaped"] == [], found
    assert found["available"] == {"ok": True, "value": False, "type": "boolean"}, found
    for key in ("speak", "speakEmpty"):
        assert found[key]["ok"] is False and found[key]["error"] == "no tts backend", found
    assert found["stop"]["ok"] is True and found["stop"]["value"] is None, found


def hanging_cancel(case):
    """A cancel that never ends is cut off: the stop call answers, the speech still starts, the
    window keeps answering, and no hanging child is left."""
    tools = tool_dir({"spd-say": HANGING_CANCEL})
    script = BRIDGE_HELPERS + r"""
(async () => {
  const stop = await e2e.call('tts_stop', {}, 20000);
  const speak = await e2e.call('tts_speak', {text: 'still spoken'}, 20000);
  const ready = await e2e.call('orvel_app_ready', {});
  e2e.report({kind: 'calls', stop, speak, ready});
})();
"""
    case.server.set_page("/app/analytics", e2e.page(script))
    shell = case.start_shell(env={"PATH": tools + ":" + os.environ["PATH"]})
    found = case.server.wait_report(kind="calls", timeout=40)["body"]
    for key in ("stop", "speak", "ready"):
        assert found[key]["ok"] is True and found[key]["value"] is None, found
    calls = e2e.wait_for(lambda: (lambda c: c if len(c) >= 3 else None)(logged_calls(tools)), 10,
                         "the speak call")
    assert calls == ["[-C]", "[-C]", "[-r][0][--][still spoken]"], calls
    hanging = [pid for pid in shell.descendants() if "sleep" in " ".join(e2e.command_of(pid))]
    assert not hanging, [e2e.command_of(pid) for pid in hanging]
    assert shell.running()


def further_window_silent(case):
    """A further window opened under the default label carries the built-in panel address and no
    boot language, and, since the access list admits no call from it, never answers a ping, even
    with spd-say there."""
    tools = tool_dir({"spd-say": LOGGING_WRAPPER})
    opener = r"""
(async () => {
  e2e.report({kind: 'opened', result: await e2e.call('orvel_open_window',
      {url: location.origin + '/e2e/game'})});
})();
"""
    game = BRIDGE_HELPERS + r"""
(async () => {
  const pinged = await pingAndWait(3000);
  post({type: 'orvel.tts.speak', text: 'not here'});
  await sleep(500);
  e2e.report({kind: 'game', pinged, escaped, panelUrl: window.__OV_PANEL_URL,
              bootLang: typeof window.__OV_BOOT_LANG, available: await e2e.call('tts_available', {})});
})();
"""
    case.server.set_page("/app/analytics", e2e.page(opener))
    case.server.set_page("/e2e/game", e2e.page(game))
    case.start_shell(e2e.PLATFORM_ORIGIN + "/app/analytics?from=elsewhere",
                     env={"PATH": tools + ":" + os.environ["PATH"], "LANG": "fa_IR.UTF-8"})
    opened = case.server.wait_report(kind="opened")["body"]
    assert opened["result"]["ok"], opened
    found = case.server.wait_report(kind="game", timeout=30)["body"]
    assert found["pinged"] == 0 and found["escaped"] == [], found
    assert found["panelUrl"] == e2e.DEFAULT_START_URL and found["bootLang"] == "undefined", found
    assert found["available"] == {"ok": False, "error": "Command tts_available not allowed by ACL",
                                  "type": "string"}, found
    assert logged_calls(tools) == [], logged_calls(tools)


if __name__ == "__main__":
    sys.exit(e2e.main({
        "page_globals": page_globals,
        "scope_target_table": scope_target_table,
        "launcher_bounce_stops": launcher_bounce_stops,
        "launcher_bounce_without_storage": launcher_bounce_without_storage,
        "bridge_with_speech": bridge_with_speech,
        "bridge_without_speech": bridge_without_speech,
        "hanging_cancel": hanging_cancel,
        "further_window_silent": further_window_silent,
    }))
