"""The shell's foundation, seen from outside: the main window, its title and sizes, the start
address from the command line, the WebKit environment defaults, the main window's permission
policy, side-by-side processes and the sign-in flags. Each case is one ctest (CMakeLists.txt)."""

import os
import sys
import time

import orvel_e2e as e2e

OTHER_PAGE = "https://other.test/e2e/permissions"


def start_main(case, *args, env=None):
    """Starts the shell and waits for its main window and the first page load it reports."""
    before = case.server.report_count()
    shell = case.start_shell(*args, env=env)
    load = case.server.wait_report(kind="load", top=True, after=before)
    wid = e2e.wait_window(shell.pid)
    return shell, wid, load


def main_window_opens(case):
    shell, wid, load = start_main(case)
    assert load["body"]["href"] == e2e.DEFAULT_START_URL, load
    assert load["host"] == "app.orvel.test", load
    assert e2e.window_name(wid) == e2e.ENGLISH_TITLE
    e2e.wait_for(lambda: {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"} <= e2e.window_state(wid), 5,
                 "the maximized state")
    e2e.covers_workarea(wid)
    assert e2e.geometry(wid)["viewable"]
    assert e2e.windows_of(shell.pid) == [wid], "one main window and no other"
    # Docks match the window to the desktop entry by its WM_CLASS: the instance is the program's
    # name, which is the entry's file name, and the class is the entry's StartupWMClass.
    program = os.path.basename(case.binary)
    entry_path = os.environ.get("ORVEL_E2E_DESKTOP_ENTRY", "")
    assert os.path.basename(entry_path) == program + ".desktop", (entry_path, program)
    entry = e2e.desktop_entry(entry_path)
    assert e2e.wm_class(wid) == (program, entry["StartupWMClass"]), (e2e.wm_class(wid), entry)
    assert entry["Exec"].split()[0] == program, entry


def persian_title(case):
    shell, wid, _ = start_main(case, env={"LC_ALL": "fa_IR.UTF-8"})
    assert e2e.window_name(wid) == e2e.PERSIAN_TITLE, e2e.window_name(wid)
    assert shell.running()


def restored_size(case):
    _, wid, _ = start_main(case)
    e2e.covers_workarea(wid)
    e2e.unmaximize(wid)
    e2e.wait_for(lambda: e2e.inner_size(wid) == e2e.DEFAULT_INNER_SIZE, 5,
                 f"the restored inner size {e2e.DEFAULT_INNER_SIZE} (now {e2e.inner_size(wid)})")
    assert not {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"} & e2e.window_state(wid)
    assert e2e.min_size_hint(wid) == e2e.MIN_INNER_SIZE, e2e.min_size_hint(wid)
    # Asked for less than the minimum, the window stops at the minimum.
    e2e.resize(wid, 200, 150)
    e2e.wait_for(lambda: e2e.inner_size(wid) == e2e.MIN_INNER_SIZE, 5,
                 f"the minimum inner size {e2e.MIN_INNER_SIZE} (now {e2e.inner_size(wid)})")


# (arguments, the address the main window must open)
START_ARGUMENTS = [
    (["https://app.orvel.test/other/path?q=1"], "https://app.orvel.test/other/path?q=1"),
    (["http://app.orvel.test/x"], e2e.DEFAULT_START_URL),
    (["https://other.test/"], e2e.DEFAULT_START_URL),
    (["--orvel-signout=1"], e2e.DEFAULT_START_URL),
    (["--ORVEL-SIGNOUT"], e2e.DEFAULT_START_URL),
    # Only the first argument is looked at.
    (["https://other.test/", "https://app.orvel.test/other/path?q=1"], e2e.DEFAULT_START_URL),
]


def start_argument(case):
    case.server.set_page("/other/path", e2e.page())
    for args, expected in START_ARGUMENTS:
        requests_before = len(case.server.requests)
        shell, _, load = start_main(case, *args)
        assert load["body"]["href"] == expected, (args, load["body"])
        shell.stop()
        opened = case.server.requested_paths()[requests_before:]
        wrong = [r for r in opened if r[1] in ("/x", "/") or r[0] == "other.test"]
        assert not wrong, (args, wrong)


# Start addresses the shell accepts though they hold a lone "%", a bad escape, an escaped byte that
# is not UTF-8 or an escaped NUL: (argument, path the platform is asked for, query). The WHATWG
# serialization of each is the argument itself, and the page must see exactly that address.
ODD_START_ADDRESSES = [
    ("https://app.orvel.test/app?q=100%", "/app", "q=100%"),
    ("https://app.orvel.test/app%zz", "/app%zz", ""),
    ("https://app.orvel.test/app/analytics?q=%E2", "/app/analytics", "q=%E2"),
    ("https://app.orvel.test/app/analytics%FF", "/app/analytics%FF", ""),
    ("https://app.orvel.test/app%00", "/app%00", ""),
    ("https://app.orvel.test/app/analytics", "/app/analytics", ""),
    ("https://app.orvel.test/other/path?q=1#part", "/other/path", "q=1"),
]


def odd_start_addresses(case):
    for _, path, _ in ODD_START_ADDRESSES:
        case.server.set_page(path, e2e.page())
    for address, path, query in ODD_START_ADDRESSES:
        requests_before = len(case.server.requests)
        shell, wid, load = start_main(case, address)
        assert shell.running(), (address, shell.stderr())
        assert e2e.window_name(wid) == e2e.ENGLISH_TITLE, address
        assert load["body"]["href"] == address, (address, load["body"])
        asked = [(r["path"], r["query"]) for r in case.server.requests[requests_before:]
                 if r["method"] == "GET" and r["path"] != "/__e2e.js"]
        assert asked[:1] == [(path, query)], (address, asked)
        shell.stop()


def upper_case_scheme(case):
    """An accepted address that does not begin with "http" opens the shell's own placeholder
    page: an empty document, and no request reaches the platform."""
    shell = case.start_shell("HTTPS://APP.ORVEL.TEST/app/analytics")
    wid = e2e.wait_window(shell.pid)
    assert e2e.window_name(wid) == e2e.ENGLISH_TITLE
    e2e.covers_workarea(wid)
    time.sleep(3)  # time enough for a load that must not happen
    assert case.server.requests == [], case.server.requested_paths()
    assert shell.running()
    shot = e2e.screenshot(f"{os.environ['ORVEL_E2E_ROOT']}/placeholder.png", wid)
    assert e2e.unique_colours(shot) == 1, "the placeholder page shows nothing (no error page)"


# (environment of the shell, values its WebKit web process must see)
WEBKIT_DEFAULTS = [
    ({}, {"WEBKIT_DISABLE_DMABUF_RENDERER": "1", "WEBKIT_DISABLE_COMPOSITING_MODE": "1"}),
    ({"WEBKIT_DISABLE_DMABUF_RENDERER": "", "WEBKIT_DISABLE_COMPOSITING_MODE": "0"},
     {"WEBKIT_DISABLE_DMABUF_RENDERER": "", "WEBKIT_DISABLE_COMPOSITING_MODE": "0"}),
    ({"WEBKIT_DISABLE_DMABUF_RENDERER": "0"},
     {"WEBKIT_DISABLE_DMABUF_RENDERER": "0", "WEBKIT_DISABLE_COMPOSITING_MODE": "1"}),
]


def webkit_env_defaults(case):
    """/proc/<pid>/environ shows a process's initial environment only, so the shell's setenv is
    read from its WebKit web process, which inherits the environment as it is at spawn time."""
    for env, expected in WEBKIT_DEFAULTS:
        shell, _, _ = start_main(case, env=env)
        web = [pid for pid in shell.descendants()
               if "WebKitWebProcess" in " ".join(e2e.command_of(pid))]
        assert web, "no WebKit web process below the shell"
        child_env = e2e.environ_of(web[0])
        seen = {name: child_env.get(name) for name in expected}
        assert seen == expected, (env, seen)
        own = e2e.environ_of(shell.pid)
        assert {n: own.get(n) for n in expected} == {n: env.get(n) for n in expected}, \
            "the shell was started with exactly the environment given"
        shell.stop()


# Runs on load: geolocation and the microphone, then, on a click (Notification.requestPermission
# is answered only on a user gesture), notifications; a page of the platform host then moves the
# window to another host, whose page runs the same script.
PERMISSIONS_SCRIPT = r"""
document.body.style.margin = '0';
const button = document.createElement('button');
button.style.cssText = 'width:100vw;height:100vh';
button.textContent = 'notify';
document.body.appendChild(button);
(async () => {
  const out = {kind: 'permissions', host: location.host};
  out.geolocation = await new Promise(resolve => navigator.geolocation.getCurrentPosition(
      // Allowed, the request fails only for want of a position (no location service here).
      () => resolve('granted'), error => resolve(error.code === 1 ? 'denied' : 'granted'),
      {timeout: 3000}));
  try {
    const stream = await navigator.mediaDevices.getUserMedia({audio: true});
    stream.getTracks().forEach(track => track.stop());
    out.microphone = 'granted';
  } catch (error) {
    out.microphone = error.name === 'NotAllowedError' ? 'denied' : error.name;
  }
  await e2e.report(out);
})();
button.onclick = async () => {
  await e2e.report({kind: 'notifications', host: location.host,
                    result: await Notification.requestPermission()});
  if (location.host === 'app.orvel.test') location.href = '%s';
};
""" % OTHER_PAGE


def permissions(case):
    case.server.set_page("/app/analytics", e2e.page(PERMISSIONS_SCRIPT))
    case.server.set_page("/e2e/permissions", e2e.page(PERMISSIONS_SCRIPT), host="other.test")
    shell = case.start_shell()
    wid = e2e.wait_window(shell.pid)
    # host: (geolocation, microphone); notifications are denied everywhere.
    expected = {"app.orvel.test": ("granted", "granted"), "other.test": ("denied", "denied")}
    for host, (geolocation, microphone) in expected.items():
        got = case.server.wait_report(kind="permissions", host=host)["body"]
        assert (got["geolocation"], got["microphone"]) == (geolocation, microphone), (host, got)
        e2e.click_centre(wid)
        notifications = case.server.wait_report(kind="notifications", host=host)["body"]
        assert notifications["result"] == "denied", (host, notifications)


def two_processes(case):
    first, first_wid, _ = start_main(case)
    second, second_wid, _ = start_main(case)
    assert first_wid != second_wid
    time.sleep(1)  # a second process that handed over to the first would be gone by now
    assert first.running() and second.running()
    for wid in (first_wid, second_wid):
        assert e2e.geometry(wid)["viewable"]
        assert e2e.window_name(wid) == e2e.ENGLISH_TITLE


# (arguments, the line the action prints on standard output). With no record stored, the state
# reads "signed out" and a sign-out succeeds with "no record"; the state flag wins over the other.
SIGNIN_FLAGS = [
    (["--orvel-signin-state"], "shared sign-in: signed out"),
    (["--orvel-signout"], "shared sign-in: signed out (no record)"),
    (["https://app.orvel.test/x", "--orvel-signin-state"], "shared sign-in: signed out"),
    (["--orvel-signout", "--orvel-signin-state"], "shared sign-in: signed out"),
    (["--orvel-signin-state", "--orvel-signout"], "shared sign-in: signed out"),
]


def signin_flags(case):
    for args, line in SIGNIN_FLAGS:
        shell = case.start_shell(*args)
        code = shell.wait(15)
        assert code == 0, (args, code, shell.stderr())
        assert shell.stdout() == line + "\n", (args, shell.stdout())
        assert shell.stderr() == "", (args, shell.stderr())
    assert e2e.client_windows() == [], "no window opened"
    assert case.server.requests == [], case.server.requested_paths()


if __name__ == "__main__":
    sys.exit(e2e.main({
        "main_window_opens": main_window_opens,
        "persian_title": persian_title,
        "restored_size": restored_size,
        "start_argument": start_argument,
        "upper_case_scheme": upper_case_scheme,
        "odd_start_addresses": odd_start_addresses,
        "webkit_env_defaults": webkit_env_defaults,
        "permissions": permissions,
        "two_processes": two_processes,
        "signin_flags": signin_flags,
    }))
