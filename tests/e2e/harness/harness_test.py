"""The harness proves itself with a bare GTK + WebKitGTK window (bench/startup/bare_webview.cc):
names resolve inside the sandbox, WebKit trusts the run's CA, reports come back from every kind of
frame, and the window helpers read what openbox does. A failure here is the harness's, not the
shell's."""

import sys

import orvel_e2e as e2e


def bare_window_maximized(case):
    title = e2e.PERSIAN_TITLE  # a non-ASCII title checks that names are decoded as UTF-8
    bare = case.start([case.binary, "--maximized", "--title", title, e2e.DEFAULT_START_URL])
    load = case.server.wait_report(kind="load")
    assert load["body"]["href"] == e2e.DEFAULT_START_URL, load
    assert load["host"] == "app.orvel.test", load

    wid = e2e.wait_window(bare.pid)
    assert e2e.window_name(wid) == title
    e2e.wait_for(lambda: {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"} <= e2e.window_state(wid), 5,
                 "the maximized state")
    e2e.covers_workarea(wid)

    # The web process inherits the environment that the program set up before GTK started.
    children = [pid for pid in bare.descendants() if "WebKitWebProcess" in " ".join(
        e2e.command_of(pid))]
    assert children, "no WebKit web process below the program"
    env = e2e.environ_of(children[0])
    assert env.get("WEBKIT_DISABLE_DMABUF_RENDERER") == "1", env
    assert e2e.pss_kib([bare.pid, *children]) > 0

    shot = case.save_screenshot("screen")
    if shot:
        assert e2e.unique_colours(shot) > 1


def bare_window_resize(case):
    bare = case.start([case.binary, "--size", "1280x800", e2e.DEFAULT_START_URL])
    wid = e2e.wait_window(bare.pid)
    e2e.wait_for(lambda: e2e.inner_size(wid) == (1280, 800), 5, "the 1280 x 800 inner size")
    assert e2e.frame_extents(wid), "openbox gives every managed window a frame"
    e2e.resize(wid, 700, 500)
    e2e.wait_for(lambda: e2e.inner_size(wid) == (700, 500), 5, "the resize to 700 x 500")


def reports_from_every_frame(case):
    """A cross-origin frame reports with its own origin; a sandboxed one with the opaque one."""
    case.server.set_page("/app/analytics", e2e.page(body=(
        "<iframe src='https://other.test/e2e/frame'></iframe>"
        "<iframe sandbox='allow-scripts' src='https://app.orvel.test/e2e/frame'></iframe>")))
    case.server.set_page("/e2e/frame", e2e.page())
    bare = case.start([case.binary, e2e.DEFAULT_START_URL])
    case.server.wait_report(kind="load", top=True)
    foreign = case.server.wait_report(kind="load", origin="https://other.test")
    assert foreign["host"] == "other.test" and foreign["body"]["top"] is False, foreign
    sandboxed = case.server.wait_report(kind="load", origin="null")
    assert sandboxed["host"] == "app.orvel.test", sandboxed
    assert sandboxed["origin"] == "null", sandboxed
    assert bare.running()


if __name__ == "__main__":
    sys.exit(e2e.main({
        "bare_window_maximized": bare_window_maximized,
        "bare_window_resize": bare_window_resize,
        "reports_from_every_frame": reports_from_every_frame,
    }))
