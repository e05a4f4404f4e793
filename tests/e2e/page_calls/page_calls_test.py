"""Page calls end to end: a panel page in the main window calls the shell through
window.__SHELL__.core.invoke and reports every answer; callers the access list does not admit (a
page of another host, a cross-origin frame, a sandboxed frame) are refused, and an event reaches
the page's listener. Each case is one ctest (CMakeLists.txt)."""

import sys

import orvel_e2e as e2e

calls_page, ok, refused, check_answers = e2e.calls_page, e2e.ok, e2e.refused, e2e.check_answers


# (id, command, arguments, expected answer); "boolean" stands for true or false.
OWN_PAGE_CALLS = [
    ("app_ready", "orvel_app_ready", {}, ok(None)),
    ("app_ready_again", "orvel_app_ready", {}, ok(None)),
    ("gate_show", "orvel_gate_show", {}, ok(None)),
    ("gate_open", "orvel_gate_open", {}, ok(None)),
    ("extra_keys_ignored", "orvel_app_ready", {"extra": 1, "nested": {"a": [1]}}, ok(None)),
    ("yolu_not_found", "yolu_set_options", {}, refused("Command yolu_set_options not found")),
    ("yolu_devtools", "yolu_devtools", {}, refused("Command yolu_devtools not found")),
    ("no_tray_group", "plugin:tray|new", {}, refused("plugin tray not found")),
    ("unlisted_framework_command", "plugin:window|set_size", {"width": 10, "height": 10},
     refused("Command plugin:window|set_size not allowed by ACL")),
    ("unlisted_name", "orvel_no_such_command", {},
     refused("Command orvel_no_such_command not allowed by ACL")),
    # A command without keyed arguments ignores its payload, raw bytes included.
    ("app_ready_bytes", "orvel_app_ready", {"bytes": [1, 2, 3]}, ok(None)),
    ("tts_available_bytes", "tts_available", {"bytes": [1, 2, 3]}, "boolean"),
    ("tts_available_extra_keys", "tts_available", {"extra": 1, "nested": {"a": [1]}}, "boolean"),
]


def own_page_calls(case):
    calls = [[row[0], row[1], row[2]] for row in OWN_PAGE_CALLS]
    case.server.set_page("/app/analytics", calls_page(calls))
    shell = case.start_shell()
    check_answers(case, OWN_PAGE_CALLS, origin=e2e.PLATFORM_ORIGIN)
    assert shell.running()


REFUSED_APP_READY = refused("Command orvel_app_ready not allowed by ACL")


def foreign_callers(case):
    """The origin of the calling document decides, not the address of the window: a foreign frame
    and a sandboxed frame inside the admitted page are refused, and so is a page of another host
    that the main window has moved to."""
    ready = [["app_ready", "orvel_app_ready", {}]]
    # When both frames are done, the top page leaves for another host.
    top_script = """
let framesDone = 0;
window.addEventListener('message', async event => {
  if (event.data !== 'frame-done' || ++framesDone < 2) return;
  await window.e2eCallsDone;
  await e2e.report({kind: 'frames-done'});
  location.href = 'https://other.test/e2e/top';
});
"""
    frames = ("<iframe src='https://other.test/e2e/frame'></iframe>"
              "<iframe sandbox='allow-scripts' src='https://app.orvel.test/e2e/frame'></iframe>")
    case.server.set_page("/app/analytics",
                         calls_page(ready, body=f"{frames}<script>{top_script}</script>"))
    case.server.set_page("/e2e/frame", calls_page(ready))
    case.server.set_page("/e2e/top", calls_page(ready), host="other.test")
    shell = case.start_shell()

    check_answers(case, [("app_ready", ok(None))], origin=e2e.PLATFORM_ORIGIN, top=True)
    check_answers(case, [("app_ready", REFUSED_APP_READY)], origin="https://other.test",
                  top=False)
    check_answers(case, [("app_ready", REFUSED_APP_READY)], origin="null", top=False)
    check_answers(case, [("app_ready", REFUSED_APP_READY)], origin="https://other.test", top=True)
    assert shell.running()


def events(case):
    """An event emitted through the framework's emit command reaches the page's listener."""
    script = r"""
(async () => {
  const listening = window.__SHELL__.event.listen('e2e://ping', event => e2e.report(
      {kind: 'event', name: event.event, payload: event.payload}));
  const timeout = new Promise((_, reject) => setTimeout(() => reject('no answer'), 5000));
  try {
    await Promise.race([listening, timeout]);
  } catch (error) {
    await e2e.report({kind: 'emit', result: {ok: false, error: 'listen: ' + String(error)}});
    return;
  }
  e2e.report({kind: 'emit', result: await e2e.call('plugin:event|emit',
      {event: 'e2e://ping', payload: {n: 1, text: 'x'}})});
})();
"""
    case.server.set_page("/app/analytics", e2e.page(script))
    case.start_shell()
    emitted = case.server.wait_report(kind="emit")["body"]
    assert emitted["result"]["ok"], emitted
    event = case.server.wait_report(kind="event")["body"]
    assert event["name"] == "e2e://ping" and event["payload"] == {"n": 1, "text": "x"}, event


if __name__ == "__main__":
    sys.exit(e2e.main({
        "own_page_calls": own_page_calls,
        "foreign_callers": foreign_callers,
        "events": events,
    }))
