"""Windows end to end: orvel_window_ctl read back from the window system, further panel windows
opened by orvel_open_window (labels, sizes, titles, bring-forward, which labels may call
commands), two opens racing for one label, operations on a window that closes under them, events
in further windows, and orvel_open_app_window starting a second instance. Each case is one ctest
(CMakeLists.txt)."""

import json
import os
import re
import subprocess
import sys
import time

import orvel_e2e as e2e

PLATFORM = e2e.PLATFORM_ORIGIN
PLATFORM_WORD = "\u0627\u0648\u0631\u0648\u0644"
NOT_ALLOWED = "Command {} not allowed by ACL"

# Every page of these cases runs the steps the test hands it: it polls /e2e/step<its path> for
# {"n": N, "calls": [[name, args], ...], "timeoutMs": T} (N counting from 0 in each document), runs
# the calls of a step side by side and reports their answers; a call still unanswered after T ms
# is reported as {ok: false, timeout: true}. A step {"listen": EVENT} adds a listener that reports
# each event.
DRIVER_SCRIPT = r"""
(async () => {
  const path = location.pathname;
  const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
  for (let n = 0;; ) {
    let step = null;
    try {
      const reply = await fetch('/e2e/step' + path + '?n=' + n, {cache: 'no-store'});
      if (reply.ok) step = await reply.json();
    } catch (error) {}
    if (!step || step.n !== n) { await sleep(40); continue; }
    if (step.listen) {
      const listening = window.__SHELL__.event.listen(step.listen, event => e2e.report(
          {kind: 'event', path, name: event.event, payload: event.payload}));
      await Promise.race([listening, sleep(5000)]);
      await e2e.report({kind: 'step', path, n, results: []});
    } else {
      const results = await Promise.all(
          step.calls.map(([name, args]) => e2e.call(name, args, step.timeoutMs)));
      await e2e.report({kind: 'step', path, n, results});
    }
    n++;
  }
})();
"""


# How long a case waits for the shell's answer to a call and for the window system to show what a
# call asked for. Both come, but on a machine loaded with a dozen cases the shell's main loop may
# be busy for seconds at a time painting a window: after a window of 7680 x 4320, one call took
# 6 to 9 s with twelve cases on two processors.
SHELL_WAIT = 30


def driven_page(title):
    return e2e.page(DRIVER_SCRIPT, title=title)


class Driver:
    """Hands steps to the page at `path` and gives back the answers it reports."""

    def __init__(self, case, path):
        self.case, self.path, self.n = case, path, 0
        self._publish({"n": -1})

    def _publish(self, step):
        self.case.server.set_page("/e2e/step" + self.path, json.dumps(step),
                                  content_type="application/json")

    def run(self, *calls, wait=True, timeout=SHELL_WAIT):
        before = self.case.server.report_count()
        n = self.n
        self._publish({"n": n, "calls": [[name, args] for name, args in calls],
                       "timeoutMs": timeout * 1000})
        self.n += 1
        if not wait:
            return None
        # A little longer than the page waits, so that a call that never settles is reported by
        # name rather than as a missing report.
        report = self.case.server.wait_report(kind="step", path=self.path, n=n, after=before,
                                              timeout=timeout + 10)
        return report["body"]["results"]

    def call(self, name, args=None, **kwargs):
        results = self.run((name, args or {}), **kwargs)
        return results[0] if results else None

    def listen(self, event):
        before = self.case.server.report_count()
        n = self.n
        self._publish({"n": n, "listen": event})
        self.n += 1
        self.case.server.wait_report(kind="step", path=self.path, n=n, after=before)


def ok(value=None):
    return {"ok": True, "value": value}


def refused(text):
    return {"ok": False, "error": text}


def expect(answer, expected, what):
    got = {k: answer.get(k) for k in expected} if answer else None
    assert got == expected, f"{what}: expected {expected}, got {answer}"


def further_page(case, name, title=None):
    """Serves a driven page at /e2e/w/NAME and gives its path."""
    path = "/e2e/w/" + name.replace(" ", "-")
    case.server.set_page(path, driven_page(title or name))
    return path


def start_main(case):
    case.server.set_page("/app/analytics", driven_page("main"))
    shell = case.start_shell()
    case.server.wait_report(kind="load", top=True)
    wid = e2e.wait_window(shell.pid)
    return shell, wid, Driver(case, "/app/analytics")


def window_titled(shell, title, timeout=20):
    def probe():
        found = [w for w in e2e.windows_of(shell.pid) if e2e.window_name(w) == title]
        return found[0] if found and e2e.geometry(found[0])["viewable"] else None
    return e2e.wait_for(probe, timeout, f"a window titled {title!r}")


def active_window():
    out = subprocess.run(["xprop", "-root", "-notype", "_NET_ACTIVE_WINDOW"], capture_output=True,
                         text=True, check=False).stdout
    found = re.findall(r"0x[0-9a-fA-F]+", out)
    return int(found[0], 16) if found else None


def activate(wid):
    subprocess.run(["wmctrl", "-i", "-a", hex(wid)], check=True)
    e2e.wait_for(lambda: active_window() == wid, SHELL_WAIT, f"window {hex(wid)} to become active")


def outer_geometry(wid):
    left, right, top, bottom = e2e.frame_extents(wid) or (0, 0, 0, 0)
    g = e2e.geometry(wid)
    return (g["x"] - left, g["y"] - top, g["width"] + left + right, g["height"] + top + bottom)


def is_centred(wid):
    area_x, area_y, area_w, area_h = e2e.workarea()
    x, y, w, h = outer_geometry(wid)
    return (abs(x - (area_x + max(0, (area_w - w) // 2))) <= 1
            and abs(y - (area_y + max(0, (area_h - h) // 2))) <= 1)


def wait_inner(wid, size, slack=0):
    def reached():
        got = e2e.inner_size(wid)
        return all(abs(g - s) <= slack for g, s in zip(got, size))
    e2e.wait_for(reached, SHELL_WAIT, f"the inner size {size} (now {e2e.inner_size(wid)})")


MAXIMIZED = {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"}


# ----------------------------------------------------------------------------------------------
# Window control

# ("width", "height") given to "size", the inner size the window must then have. The window is a
# further window, which has no minimum size of its own.
CTL_SIZES = [
    ({}, (1280, 800)),
    ({"width": 100, "height": 100}, (320, 240)),
    # Larger than the screen (1600 x 1000 here): the window manager grants it all the same.
    ({"width": 10000, "height": 5000}, (7680, 4320)),
    ({"width": -50, "height": None}, (320, 800)),
    ({"width": 1000.5, "height": 600}, (1000.5, 600)),
    ({"width": 700, "height": 500}, (700, 500)),
]


def open_driven(case, shell, main, name, label):
    """Opens a further window on a driven page titled NAME; gives its X window and its driver."""
    path = further_page(case, name, name)
    expect(main.call("orvel_open_window", {"url": PLATFORM + path, "label": label, "title": name}),
           ok(), f"open {label}")
    return window_titled(shell, name), Driver(case, path)


def window_ctl_sizes(case):
    shell, main_wid, main = start_main(case)
    wid, ctl = open_driven(case, shell, main, "ctl window", "orvel-battle-ctl")
    for args, size in CTL_SIZES:
        expect(ctl.call("orvel_window_ctl", {"op": "size", **args}), ok(), f"size {args}")
        # GTK sizes windows in whole pixels: a fraction comes out rounded.
        wait_inner(wid, size, slack=0.5)
        e2e.wait_for(lambda: is_centred(wid), SHELL_WAIT, f"the window centred after size {args} "
                     f"(frame at {outer_geometry(wid)} in the work area {e2e.workarea()})")
    # The calls from the further window acted on it alone: the main window is still maximized.
    assert MAXIMIZED <= e2e.window_state(main_wid), e2e.window_state(main_wid)
    e2e.covers_workarea(main_wid, SHELL_WAIT)
    # The main window has a minimum size of its own, which window control never changes.
    expect(main.call("orvel_window_ctl", {"op": "size", "width": 100, "height": 100}), ok(),
           "main: size 100 x 100")
    wait_inner(main_wid, e2e.MIN_INNER_SIZE)
    # Centred with the size it got, not with the smaller one asked for.
    e2e.wait_for(lambda: is_centred(main_wid), SHELL_WAIT, "the main window centred at its "
                 f"minimum size (frame at {outer_geometry(main_wid)} in the work area "
                 f"{e2e.workarea()})")
    assert e2e.min_size_hint(main_wid) == e2e.MIN_INNER_SIZE
    assert not MAXIMIZED & e2e.window_state(main_wid)
    assert shell.running()


def window_ctl_states(case):
    shell, main_wid, main = start_main(case)
    wid, ctl = open_driven(case, shell, main, "states window", "private-states")

    expect(ctl.call("orvel_window_ctl", {"op": "maximize"}), ok(), "maximize")
    e2e.wait_for(lambda: MAXIMIZED <= e2e.window_state(wid), SHELL_WAIT, "the maximized state")
    e2e.covers_workarea(wid, SHELL_WAIT)
    expect(ctl.call("orvel_window_ctl", {"op": "size"}), ok(), "size after maximize")
    e2e.wait_for(lambda: not MAXIMIZED & e2e.window_state(wid), SHELL_WAIT,
                 "the maximized state gone")
    wait_inner(wid, e2e.DEFAULT_INNER_SIZE)

    expect(ctl.call("orvel_window_ctl", {"op": "fullscreen"}), ok(), "fullscreen")
    e2e.wait_for(lambda: "FULLSCREEN" in e2e.window_state(wid), SHELL_WAIT, "the fullscreen state")
    expect(ctl.call("orvel_window_ctl", {"op": "size", "width": 900, "height": 700}), ok(),
           "size after fullscreen")
    e2e.wait_for(lambda: "FULLSCREEN" not in e2e.window_state(wid), SHELL_WAIT, "fullscreen left")
    wait_inner(wid, (900, 700))

    expect(ctl.call("orvel_window_ctl", {"op": "frameless"}), ok(), "frameless")
    e2e.wait_for(lambda: e2e.frame_extents(wid) == (0, 0, 0, 0), SHELL_WAIT, "no frame")
    expect(ctl.call("orvel_window_ctl", {"op": "framed"}), ok(), "framed")
    e2e.wait_for(lambda: sum(e2e.frame_extents(wid) or (0,)) > 0, SHELL_WAIT, "a frame again")

    activate(main_wid)
    expect(ctl.call("orvel_window_ctl", {"op": "front"}), ok(), "front")
    e2e.wait_for(lambda: active_window() == wid, SHELL_WAIT, "the window in front")

    answers = ctl.run(*[("orvel_window_ctl", {"op": op}) for op in
                        ("Size", "SIZE", " size", "minimize", "")])
    for answer in answers:
        expect(answer, refused("orvel_window_ctl: unknown op"), "unknown op")
    expect(ctl.call("orvel_window_ctl", {"op": "close", "width": "wide"}),
           refused("invalid args `width` for command `orvel_window_ctl`: "
                   "invalid type: string \"wide\", expected f64"), "close with a text width")
    expect(ctl.call("orvel_window_ctl", {}),
           refused("invalid args `op` for command `orvel_window_ctl`: "
                   "command orvel_window_ctl missing required key op"), "no op")
    assert e2e.geometry(wid)["viewable"], "the window stayed open"

    ctl.call("orvel_window_ctl", {"op": "close"}, wait=False)
    e2e.wait_for(lambda: wid not in e2e.client_windows(), SHELL_WAIT, "the window gone")
    # The label is free again: the same open builds a new window.
    reopened, _ = open_driven(case, shell, main, "states window 2", "private-states")
    assert reopened != wid
    assert shell.running()


# ----------------------------------------------------------------------------------------------
# Further windows

def window_labels(driver):
    answer = driver.call("plugin:window|get_all_windows")
    assert answer and answer["ok"], answer
    return sorted(answer["value"])


def further_windows(case):
    shell, main_wid, main = start_main(case)
    game = further_page(case, "game")
    before = case.server.report_count()
    expect(main.call("orvel_open_window", {"url": PLATFORM + game}), ok(), "open, no label")
    game_wid = window_titled(shell, PLATFORM_WORD)
    load = case.server.wait_report(kind="load", after=before, href=PLATFORM + game)["body"]
    assert load["hasApi"], load
    # The further-window panel script names the built-in panel address, whatever page it opens.
    assert load["panelUrl"] == e2e.DEFAULT_START_URL, load
    assert e2e.inner_size(game_wid) == e2e.DEFAULT_INNER_SIZE, e2e.inner_size(game_wid)
    assert not MAXIMIZED & e2e.window_state(game_wid)
    # No minimum of the shell's own: GTK writes none, or the webview's own zero.
    assert e2e.min_size_hint(game_wid) in (None, (0, 0)), e2e.min_size_hint(game_wid)
    assert active_window() == game_wid, "the new window has the focus"
    assert window_labels(main) == ["main", "orvel-game"]

    # "orvel-game" is not admitted by the access list: its pages can call nothing.
    game_driver = Driver(case, game)
    for name, args in (("orvel_window_ctl", {"op": "size"}), ("orvel_open_window", {"url": PLATFORM}),
                       ("orvel_app_ready", {})):
        expect(game_driver.call(name, args), refused(NOT_ALLOWED.format(name)), f"game: {name}")

    # A second open without a label only brings that window forward, whatever its address.
    activate(main_wid)
    requests = len(case.server.requests)
    expect(main.call("orvel_open_window", {"url": PLATFORM + "/e2e/w/elsewhere", "width": 500}),
           ok(), "open again, no label")
    e2e.wait_for(lambda: active_window() == game_wid, SHELL_WAIT, "orvel-game in front")
    assert e2e.inner_size(game_wid) == e2e.DEFAULT_INNER_SIZE
    assert len(e2e.windows_of(shell.pid)) == 2
    assert ("app.orvel.test", "/e2e/w/elsewhere") not in case.server.requested_paths()[requests:]

    # "main" brings the main window forward and opens nothing.
    expect(main.call("orvel_open_window", {"url": PLATFORM + game, "label": "main"}), ok(),
           "label main")
    e2e.wait_for(lambda: active_window() == main_wid, SHELL_WAIT, "the main window in front")
    assert len(e2e.windows_of(shell.pid)) == 2

    # An admitted label, sanitised, with an empty title and a clamped size; its pages may call.
    battle = further_page(case, "battle")
    expect(main.call("orvel_open_window", {"url": "HTTPS://APP.ORVEL.TEST:443" + battle,
                                           "label": "orvel-battle-\u0628 1/2.x", "title": "",
                                           "width": 100, "height": 100}), ok(), "battle")
    battle_wid = e2e.wait_for(
        lambda: [w for w in e2e.windows_of(shell.pid) if e2e.window_name(w) == ""], 20,
        "a window with an empty title")[0]
    e2e.wait_for(lambda: e2e.inner_size(battle_wid) == e2e.MIN_INNER_SIZE, SHELL_WAIT,
                 f"480 x 360 (now {e2e.inner_size(battle_wid)})")
    assert window_labels(main) == ["main", "orvel-battle-12x", "orvel-game"]
    battle_driver = Driver(case, battle)
    expect(battle_driver.call("orvel_app_ready"),
           refused("ready: not the application's own page"), "battle: app ready")
    expect(battle_driver.call("orvel_window_ctl", {"op": "size", "width": 640, "height": 480}),
           ok(), "battle: size")
    wait_inner(battle_wid, (640, 480))
    assert e2e.inner_size(game_wid) == e2e.DEFAULT_INNER_SIZE, "only the calling window changed"

    # Labels with nothing usable fall back to "orvel-game", which exists: brought forward.
    for label in ("", "\u0628\u0627\u0632\u06cc", "./ :"):
        expect(main.call("orvel_open_window", {"url": PLATFORM + game, "label": label}), ok(),
               f"label {label!r}")
    assert len(e2e.windows_of(shell.pid)) == 3

    # Refused addresses open nothing.
    refusals = [
        ("http://app.orvel.test/x", "orvel_open_window: foreign host refused"),
        ("https://other.test/x", "orvel_open_window: foreign host refused"),
        ("https://app.orvel.test.other.test/", "orvel_open_window: foreign host refused"),
        ("/e2e/w/game", "orvel_open_window: bad address"),
        ("not an address", "orvel_open_window: bad address"),
    ]
    answers = main.run(*[("orvel_open_window", {"url": url, "label": "orvel-battle-x"})
                         for url, _ in refusals])
    for (url, text), answer in zip(refusals, answers):
        expect(answer, refused(text), url)
    expect(main.call("orvel_open_window", {"url": 5}),
           refused("invalid args `url` for command `orvel_open_window`: "
                   "invalid type: integer `5`, expected a string"), "url as a number")
    time.sleep(0.5)
    assert len(e2e.windows_of(shell.pid)) == 3
    assert shell.running()


def racing_opens(case):
    shell, _, main = start_main(case)
    race = further_page(case, "race window")
    answers = main.run(*[("orvel_open_window", {"url": PLATFORM + race, "label": "orvel-battle-r",
                                                "title": "race window"})] * 2)
    assert sorted(a["ok"] for a in answers) == [False, True], answers
    failed = next(a for a in answers if not a["ok"])
    assert failed["error"] == 'a window with the label "orvel-battle-r" already exists', failed
    window_titled(shell, "race window")
    time.sleep(0.5)
    assert [e2e.window_name(w) for w in e2e.windows_of(shell.pid)].count("race window") == 1

    race_driver = Driver(case, race)
    # Operations that race the window's own close: the shell neither crashes nor hangs, and the
    # main window still answers.
    race_driver.run(*[("orvel_window_ctl", {"op": op}) for op in
                      ("size", "maximize", "close", "front", "fullscreen", "frameless", "size")],
                    wait=False)
    e2e.wait_for(lambda: "race window" not in
                 [e2e.window_name(w) for w in e2e.windows_of(shell.pid)], SHELL_WAIT,
                 "the window gone")
    expect(main.call("orvel_app_ready"), ok(), "main after the close")
    assert window_labels(main) == ["main"]
    assert shell.running()


def events_in_further_windows(case):
    """An event reaches the listeners of every window's pages, further windows included."""
    shell, _, main = start_main(case)
    paths = []
    for label in ("orvel-battle-ev", "private-ev"):
        _, driver = open_driven(case, shell, main, label + " window", label)
        driver.listen("e2e://ping")
        paths.append(driver.path)
    main.listen("e2e://ping")
    expect(main.call("plugin:event|emit", {"event": "e2e://ping", "payload": {"n": 2}}), ok(),
           "emit")
    for path in ["/app/analytics", *paths]:
        event = case.server.wait_report(kind="event", path=path)["body"]
        assert event["name"] == "e2e://ping" and event["payload"] == {"n": 2}, (path, event)


# ----------------------------------------------------------------------------------------------
# App instances

def app_window(case):
    shell, _, main = start_main(case)
    # The second instance's page closes its own main window, which ends that instance.
    second_script = """
e2e.report({kind: 'second', href: location.href});
setTimeout(() => e2e.call('orvel_window_ctl', {op: 'close'}), 1500);
"""
    case.server.set_page("/app/second", e2e.page(second_script))
    refusals = [
        ("http://app.orvel.test/app/second", "foreign host refused"),
        ("https://other.test/app/second", "foreign host refused"),
        ("app/second", "bad address"),
        ("", "bad address"),
    ]
    answers = main.run(*[("orvel_open_app_window", {"url": url}) for url, _ in refusals])
    for (url, text), answer in zip(refusals, answers):
        expect(answer, refused(text), url)
    expect(main.call("orvel_open_app_window", {"url": ["x"]}),
           refused("invalid args `url` for command `orvel_open_app_window`: "
                   "invalid type: sequence, expected a string"), "url as a list")
    program = os.path.realpath(shell.argv[0])
    time.sleep(0.5)
    assert not [p for p in e2e.descendants(shell.pid) if e2e.command_of(p)[:1] == [program]]

    expect(main.call("orvel_open_app_window", {"url": "HTTPS://APP.ORVEL.TEST/app/second?x=1"}),
           ok(), "open app window")
    loaded = case.server.wait_report(kind="second")["body"]
    assert loaded["href"] == PLATFORM + "/app/second?x=1", loaded
    children = [p for p in e2e.descendants(shell.pid)
                if e2e.command_of(p) == [program, PLATFORM + "/app/second?x=1"]]
    assert len(children) == 1, [e2e.command_of(p) for p in e2e.descendants(shell.pid)]
    child = children[0]
    with open(f"/proc/{child}/stat") as f:
        assert int(f.read().rsplit(")", 1)[1].split()[1]) == shell.pid, "a child of the shell"
    # The environment as the shell had it (its WebKit defaults included), the same directory.
    parent_env = e2e.environ_of(shell.pid)
    child_env = e2e.environ_of(child)
    for name in ("HOME", "PATH", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
        assert child_env.get(name) == parent_env.get(name), name
    assert child_env.get("WEBKIT_DISABLE_DMABUF_RENDERER") == "1"
    assert os.readlink(f"/proc/{child}/cwd") == os.readlink(f"/proc/{shell.pid}/cwd")
    assert e2e.wait_window(child)

    # Its page closed its window: the instance ends and leaves no zombie behind.
    e2e.wait_for(lambda: not os.path.exists(f"/proc/{child}"), 15,
                 "the second instance to end and be reaped")
    expect(main.call("orvel_app_ready"), ok(), "the first instance goes on")
    assert shell.running()


if __name__ == "__main__":
    sys.exit(e2e.main({
        "window_ctl_sizes": window_ctl_sizes,
        "window_ctl_states": window_ctl_states,
        "further_windows": further_windows,
        "racing_opens": racing_opens,
        "events_in_further_windows": events_in_further_windows,
        "app_window": app_window,
    }))
