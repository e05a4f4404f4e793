"""Shared sign-in as users meet it: the real shell under the sandbox, gnome-keyring on the case's
D-Bus session beside secret-tool (an independent client of the same store), and the test platform
answering "/api/auth/refresh", "/api/sso/ticket", "/api/sso/client-session" and
"/api/auth/logout". Every case ends by checking that no token, ticket or refresh secret of the
case appears in anything a process wrote. Each case is one ctest (CMakeLists.txt)."""

import json
import os
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

import orvel_e2e as e2e

SERVICE = "test.orvel.desktop.signin"  # the test build's ORVEL_SIGNIN_SERVICE_ID
ENTRY = ["service", SERVICE, "username", "shared", "target", "default"]
LOG = "[orvel-signin] "
WALL_LINE = LOG + "signed out elsewhere: clearing this app's cookies and showing the sign-in wall"

# Every secret the platform hands out or the store holds in these cases; none may ever be printed.
STORED_REFRESH = "stored-refresh-secret-0001"
ROTATED_REFRESH = "rotated-refresh-secret-0001"
START_ACCESS = "start-access-secret-1"
START_TICKET = "start-ticket-secret-0001"
MINT_ACCESS = "mint-access-secret-1"
MINT_TICKET = "mint-ticket-secret-00001"
SESSION_ACCESS = "session-access-secret-1"
SESSION_REFRESH = "session-refresh-secret-0001"
SHARE_TICKET = "share-ticket-secret-0001"
SHARE_REFRESH = "share-refresh-secret-0001"
REFUSED_ACCESS = "refused-access-secret-1"
DOWN_ACCESS = "down-access-secret-1"
SHORT_ACCESS = "short-access-secret-1"
REFUSED_TICKET = "refused-ticket-secret-01"
SECRETS = [v for k, v in dict(globals()).items() if k.endswith(("_REFRESH", "_ACCESS", "_TICKET"))]


def record_text(refresh_token, user_id="u-e2e", updated_at=1700000000000):
    return json.dumps({"v": 1, "user_id": user_id, "refresh_token": refresh_token,
                       "updated_at": updated_at}, separators=(",", ":"))


def store_with_secret_tool(text, env=None):
    subprocess.run(["secret-tool", "store", "--label=written by secret-tool", *ENTRY],
                   input=text.encode(), check=True, env=env)


def lookup_with_secret_tool():
    """The record text in the store, or None."""
    found = subprocess.run(["secret-tool", "lookup", *ENTRY], capture_output=True)
    return found.stdout.decode() if found.returncode == 0 and found.stdout else None


def stored_record():
    text = lookup_with_secret_tool()
    return json.loads(text) if text else None


def signin_dir():
    """The default sign-in directory of the sandbox's environment: XDG_RUNTIME_DIR joined with
    "orvel-signin-" and the FNV-1a hash of HOME cut to 32 bits."""
    h = 0x84222325
    for byte in os.environ.get("HOME", "").encode():
        h = ((h ^ byte) * 0x1B3) & 0xFFFFFFFF
    return os.path.join(os.environ["XDG_RUNTIME_DIR"], "orvel-signin-%08x" % h)


def read_marker():
    try:
        with open(os.path.join(signin_dir(), "signed-out-at")) as f:
            return int(f.read().strip())
    except (OSError, ValueError):
        return 0


def plant_lock():
    """Another app's live lock: its file is renewed every 2 s, as a holder renews it, so it never
    turns stale however long the case runs. The renewal goes through the planted file's own
    descriptor: once the case removes the file, a lock file at the path is somebody else's."""
    os.makedirs(signin_dir(), exist_ok=True)
    fd = os.open(os.path.join(signin_dir(), "device.lock"), os.O_WRONLY | os.O_CREAT | os.O_EXCL)
    os.write(fd, b"1\n")

    def renew():
        while True:
            time.sleep(2)
            os.utime(fd)
    threading.Thread(target=renew, daemon=True).start()


def no_secret_service_bus(case):
    """Starts a D-Bus session bus whose configuration names no service directories, so nothing
    can be activated on it and every Secret Service call fails at once; gives its address."""
    root = tempfile.mkdtemp(dir=os.environ["ORVEL_E2E_ROOT"])
    config = os.path.join(root, "bus.conf")
    with open(config, "w") as f:
        f.write(f"""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir={root}</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy></busconfig>""")
    bus = case.start(["dbus-daemon", "--nofork", "--print-address=1", f"--config-file={config}"])
    return e2e.wait_for(lambda: bus.stdout().strip(), 10, "the bare bus's address")


class Platform:
    """The platform's sign-in endpoints, answering by the token or ticket each request carries;
    anything unknown is refused with 401."""

    def __init__(self, server, refresh=None, tickets=None, sessions=None):
        self.refresh = refresh or {}      # refresh token -> (status, body)
        self.tickets = tickets or {}      # access token -> (status, body)
        self.sessions = sessions or {}    # ticket -> (status, body)
        server.set_post_handler("/api/auth/refresh", self._by_body("refreshToken", self.refresh))
        server.set_post_handler("/api/sso/client-session", self._by_body("ticket", self.sessions))
        server.set_post_handler("/api/sso/ticket", self._ticket)
        server.set_post("/api/auth/logout", 200, {})
        # Where the hand-off address leads: a page that reports its load like the panel's.
        server.set_page("/api/sso/session", e2e.page())

    @staticmethod
    def _by_body(key, table):
        def handler(request):
            try:
                value = json.loads(request["body"])[key]
            except (ValueError, KeyError, TypeError):
                return 400, {}
            return table.get(value, (401, {}))
        return handler

    def _ticket(self, request):
        bearer = (request["authorization"] or "").removeprefix("Bearer ")
        return self.tickets.get(bearer, (401, {}))


def signin_lines(process):
    return [line for line in process.stderr().splitlines() if line.startswith(LOG)]


def wait_line(process, line, timeout=10):
    return e2e.wait_for(lambda: line in signin_lines(process), timeout, f"the line {line!r}")


def start_main(case, *args, env=None, timeout=20):
    before = case.server.report_count()
    shell = case.start_shell(*args, env=env)
    load = case.server.wait_report(kind="load", top=True, after=before, timeout=timeout)
    return shell, load


def posted_paths(case):
    return [r["path"] for r in case.server.posts()]


# ----------------------------------------------------------------------------------------------
# Sign-in start

def start_no_record(case):
    Platform(case.server)
    shell, load = start_main(case)
    assert load["body"]["href"] == e2e.DEFAULT_START_URL, load
    assert signin_lines(shell) == [LOG + "start: own sign-in (no-record)"], shell.stderr()
    assert posted_paths(case) == [], "no platform request without a record"
    # The lock was taken (its directory made private) and released.
    assert os.stat(signin_dir()).st_mode & 0o777 == 0o700
    assert not os.path.exists(os.path.join(signin_dir(), "device.lock"))


def start_hand_off(case):
    store_with_secret_tool(record_text(STORED_REFRESH))
    Platform(case.server,
             refresh={STORED_REFRESH: (200, {"token": START_ACCESS, "refreshToken": ROTATED_REFRESH,
                                             "expires": 60})},
             tickets={START_ACCESS: (200, {"ticket": START_TICKET})})
    start = e2e.PLATFORM_ORIGIN + "/app/analytics/reports?range=7d&standalone=1"
    shell, load = start_main(case, start)

    href = urllib.parse.urlsplit(load["body"]["href"])
    assert (href.scheme, href.netloc, href.path) == ("https", "app.orvel.test", "/api/sso/session")
    query = urllib.parse.parse_qs(href.query)
    assert query == {"ticket": [START_TICKET], "next": ["/app/analytics/reports?range=7d&standalone=1"]}, query
    assert load["body"]["panelUrl"] == start, "the page global keeps the start address"
    assert signin_lines(shell) == [LOG + "start: shared session \u2192 ticket hand-off"]
    assert posted_paths(case) == ["/api/auth/refresh", "/api/sso/ticket"]
    assert case.server.posts("/api/sso/ticket")[0]["authorization"] == "Bearer " + START_ACCESS
    # The rotated record, read back by an independent client.
    record = stored_record()
    assert record["user_id"] == "u-e2e" and record["refresh_token"] == ROTATED_REFRESH, record
    assert record["v"] == 1 and record["updated_at"] > 1700000000000, record
    assert not os.path.exists(os.path.join(signin_dir(), "device.lock"))


def start_refused(case):
    store_with_secret_tool(record_text(STORED_REFRESH))
    Platform(case.server, refresh={STORED_REFRESH: (401, "not json")})
    shell, load = start_main(case)
    assert load["body"]["href"] == e2e.DEFAULT_START_URL, load
    assert signin_lines(shell) == [LOG + "start: own sign-in (refused)"]
    assert lookup_with_secret_tool() is None, "the refused record is deleted"


def start_ticket_offline(case):
    store_with_secret_tool(record_text(STORED_REFRESH))
    Platform(case.server,
             refresh={STORED_REFRESH: (200, {"token": START_ACCESS, "refreshToken": ROTATED_REFRESH})},
             tickets={START_ACCESS: (503, "down")})
    shell, load = start_main(case)
    assert load["body"]["href"] == e2e.DEFAULT_START_URL, load
    assert signin_lines(shell) == [LOG + "start: own sign-in (offline)"]
    assert stored_record()["refresh_token"] == ROTATED_REFRESH, "the rotated record stays"


def start_busy(case):
    store_with_secret_tool(record_text(STORED_REFRESH))
    Platform(case.server)
    plant_lock()
    spawned = time.monotonic()
    shell, load = start_main(case)
    waited = case.server.reports[-1]["time"] - spawned
    assert signin_lines(shell) == [LOG + "start: own sign-in (busy)"]
    assert 2.9 <= waited < 10, waited
    assert load["body"]["href"] == e2e.DEFAULT_START_URL
    assert posted_paths(case) == []
    assert stored_record()["refresh_token"] == STORED_REFRESH


def start_off(case):
    store_with_secret_tool(record_text(STORED_REFRESH))
    Platform(case.server)
    shell, load = start_main(case, env={"ORVEL_SHARED_SIGNIN": " 0 "})
    assert load["body"]["href"] == e2e.DEFAULT_START_URL
    assert signin_lines(shell) == [LOG + "start: off"]
    assert not os.path.exists(signin_dir()), "no lock, no marker read"
    # No watch either: a sign-out elsewhere changes nothing here.
    signout = case.start_shell("--orvel-signout")
    assert signout.wait(15) == 0, signout.stderr()
    before = case.server.report_count()
    time.sleep(3.5)
    assert signin_lines(shell) == [LOG + "start: off"]
    assert case.server.report_count() == before, "no reload"


# ----------------------------------------------------------------------------------------------
# Page commands

MINT_PLATFORM = dict(
    tickets={MINT_ACCESS: (200, {"ticket": MINT_TICKET}),
             REFUSED_ACCESS: (401, "no"),
             DOWN_ACCESS: (502, "bad gateway"),
             SHORT_ACCESS: (200, {"ticket": "0123456789"})},
    sessions={MINT_TICKET: (200, {"user": {"id": "u-mint"}, "token": SESSION_ACCESS,
                                  "refreshToken": SESSION_REFRESH}),
              SHARE_TICKET: (200, {"user": {"id": "u-share"}, "token": SESSION_ACCESS,
                                   "refreshToken": SHARE_REFRESH}),
              REFUSED_TICKET: (403, {})})

# (id, command, arguments, expected answer), run in this order by the main window's own page.
PAGE_COMMANDS = [
    ("state_before", "orvel_signin_state", {}, e2e.ok({"signed_in": False})),
    ("mint", "orvel_signin_mint", {"access": MINT_ACCESS}, e2e.ok(True)),
    ("state_after_mint", "orvel_signin_state", {}, e2e.ok({"signed_in": True})),
    ("mint_blank", "orvel_signin_mint", {"access": " \t "}, e2e.refused("bad-token")),
    ("mint_refused", "orvel_signin_mint", {"access": REFUSED_ACCESS}, e2e.refused("refused")),
    ("mint_down", "orvel_signin_mint", {"access": DOWN_ACCESS}, e2e.refused("unavailable")),
    ("mint_short_ticket", "orvel_signin_mint", {"access": SHORT_ACCESS}, e2e.refused("bad-reply")),
    ("mint_no_access", "orvel_signin_mint", {},
     e2e.refused("invalid args `access` for command `orvel_signin_mint`: command "
                 "orvel_signin_mint missing required key access")),
    # A token that cannot form a header value is never sent.
    ("mint_control_char", "orvel_signin_mint", {"access": "tok\u0001en"},
     e2e.refused("unavailable")),
    ("share_refused", "orvel_signin_share", {"ticket": REFUSED_TICKET}, e2e.refused("refused")),
    # Any text travels as JSON; the platform does not know this one.
    ("share_odd_ticket", "orvel_signin_share", {"ticket": ' "quoted" \\ \u00e9\u2028 '},
     e2e.refused("refused")),
    ("share_blank", "orvel_signin_share", {"ticket": ""}, e2e.refused("bad-ticket")),
    ("share", "orvel_signin_share", {"ticket": SHARE_TICKET}, e2e.ok(True)),
]


def page_commands(case):
    Platform(case.server, **MINT_PLATFORM)
    case.server.set_page("/app/analytics",
                         e2e.calls_page([list(row[:3]) for row in PAGE_COMMANDS]))
    shell = case.start_shell()
    e2e.check_answers(case, PAGE_COMMANDS, origin=e2e.PLATFORM_ORIGIN)
    record = stored_record()
    assert record["user_id"] == "u-share" and record["refresh_token"] == SHARE_REFRESH, record
    assert signin_lines(shell) == [
        LOG + "start: own sign-in (no-record)", LOG + "mint: shared record written",
        LOG + "mint: bad-token", LOG + "mint: refused", LOG + "mint: unavailable",
        LOG + "mint: bad-reply", LOG + "mint: unavailable", LOG + "adopt: refused",
        LOG + "adopt: refused", LOG + "adopt: bad-ticket",
        LOG + "adopt: shared record written"], signin_lines(shell)
    # The blank token never reached the platform; the access token went out untrimmed.
    assert [r["authorization"] for r in case.server.posts("/api/sso/ticket")] == [
        "Bearer " + t for t in (MINT_ACCESS, REFUSED_ACCESS, DOWN_ACCESS, SHORT_ACCESS)]


def not_own_page(case):
    """A further window with an admitted label ("orvel-battle-*") is not the own page: mint, share,
    state and forget-here answer "no" and log nothing, while forget signs out everywhere. A window
    with the default label "orvel-game" is refused by the access list before any body runs."""
    store_with_secret_tool(record_text(STORED_REFRESH))
    # The start keeps the record: its refresh fails without a refusal.
    Platform(case.server, refresh={STORED_REFRESH: (500, {})}, **MINT_PLATFORM)
    opens = [("open_game", "orvel_open_window", {"url": e2e.PLATFORM_ORIGIN + "/e2e/game"},
              {"ok": True}),
             ("open_battle", "orvel_open_window",
              {"url": e2e.PLATFORM_ORIGIN + "/e2e/battle", "label": "orvel-battle-1"},
              {"ok": True})]
    game_calls = [(name, name, args, e2e.refused(f"Command {name} not allowed by ACL"))
                  for name, args in (("orvel_signin_mint", {"access": MINT_ACCESS}),
                                     ("orvel_signin_forget", {}))]
    battle_calls = [
        ("mint", "orvel_signin_mint", {"access": MINT_ACCESS}, e2e.refused("no")),
        ("share", "orvel_signin_share", {"ticket": SHARE_TICKET}, e2e.refused("no")),
        ("state", "orvel_signin_state", {}, e2e.refused("no")),
        ("forget_here", "orvel_signin_forget_here", {}, e2e.refused("no")),
        ("forget", "orvel_signin_forget", {}, e2e.ok(True)),
    ]
    case.server.set_page("/app/analytics", e2e.calls_page([list(r[:3]) for r in opens]))
    case.server.set_page("/e2e/game", e2e.calls_page([list(r[:3]) for r in game_calls]))
    case.server.set_page("/e2e/battle", e2e.calls_page([list(r[:3]) for r in battle_calls]))
    shell = case.start_shell()
    e2e.check_answers(case, opens, path="/app/analytics")
    # The watch sends the main window back here after the forget: then it opens nothing again.
    case.server.set_page("/app/analytics", e2e.page())
    e2e.check_answers(case, game_calls, path="/e2e/game")
    e2e.check_answers(case, battle_calls, path="/e2e/battle")
    assert lookup_with_secret_tool() is None, "forget from the battle window signed out everywhere"
    assert signin_lines(shell)[:2] == [LOG + "start: own sign-in (offline)",
                                       LOG + "forget: record removed"], signin_lines(shell)
    assert not any(line.startswith((LOG + "mint", LOG + "adopt")) for line in signin_lines(shell))
    assert "/api/sso/ticket" not in posted_paths(case)
    wait_line(shell, WALL_LINE, timeout=4)


def commands_busy(case):
    """Another app holds the device lock throughout: the start and every command that writes
    the record give "busy" after about 3 s each; forget-here then neither clears nor navigates."""
    Platform(case.server, **MINT_PLATFORM)
    plant_lock()
    calls = [
        ("mint", "orvel_signin_mint", {"access": MINT_ACCESS}, e2e.refused("busy")),
        ("share", "orvel_signin_share", {"ticket": SHARE_TICKET}, e2e.refused("busy")),
        ("forget", "orvel_signin_forget", {}, e2e.refused("busy")),
        ("forget_here", "orvel_signin_forget_here", {}, e2e.refused("busy")),
        ("state", "orvel_signin_state", {}, e2e.ok({"signed_in": False})),
    ]
    case.server.set_page("/app/analytics", e2e.calls_page([list(r[:3]) for r in calls]))
    shell = case.start_shell()
    e2e.check_answers(case, calls, origin=e2e.PLATFORM_ORIGIN)
    answered = [r["time"] for r in case.server.reports if r["body"].get("kind") == "call"]
    waits = [later - earlier for earlier, later in zip(answered, answered[1:4])]
    assert all(2.9 <= wait < 6 for wait in waits), waits
    assert signin_lines(shell) == [LOG + "start: own sign-in (busy)", LOG + "mint: busy",
                                   LOG + "adopt: busy", LOG + "forget: busy", LOG + "forget: busy"]
    assert posted_paths(case) == [] and read_marker() == 0
    loads = [r for r in case.server.reports if r["body"].get("kind") == "load"]
    assert len(loads) == 1, "forget-here did not navigate"


def no_vault(case):
    """Without a Secret Service on the bus: the state reads as signed out, mint and share make
    their platform calls and then fail with "no-vault", and so do both forgets; the command line
    prints its lines with the exit codes of a missing store."""
    Platform(case.server, **MINT_PLATFORM)
    bus = {"DBUS_SESSION_BUS_ADDRESS": no_secret_service_bus(case)}
    calls = [
        ("state", "orvel_signin_state", {}, e2e.ok({"signed_in": False})),
        ("mint", "orvel_signin_mint", {"access": MINT_ACCESS}, e2e.refused("no-vault")),
        ("share", "orvel_signin_share", {"ticket": SHARE_TICKET}, e2e.refused("no-vault")),
        ("forget", "orvel_signin_forget", {}, e2e.refused("no-vault")),
        ("forget_here", "orvel_signin_forget_here", {}, e2e.refused("no-vault")),
    ]
    case.server.set_page("/app/analytics", e2e.calls_page([list(r[:3]) for r in calls]))
    shell = case.start_shell(env=bus)
    e2e.check_answers(case, calls, origin=e2e.PLATFORM_ORIGIN)
    assert signin_lines(shell)[0] == LOG + "start: own sign-in (no-vault)", signin_lines(shell)
    assert posted_paths(case) == ["/api/sso/ticket", "/api/sso/client-session",
                                  "/api/sso/client-session"]
    for args, stream, line, code in [
            (["--orvel-signin-state"], "stdout", "shared sign-in: signed out", 0),
            (["--orvel-signout"], "stderr", "shared sign-in: sign-out failed (no-vault)", 2)]:
        cli = case.start_shell(*args, env=bus)
        assert cli.wait(15) == code, (args, cli.stderr())
        out, err = cli.stdout(), cli.stderr()
        assert (out, err) == ((line + "\n", "") if stream == "stdout" else ("", line + "\n")), \
            (args, out, err)


# ----------------------------------------------------------------------------------------------
# Sign-out watch

# A panel page that reports the cookie and local storage it finds, then sets both. On
# "/app/other" it also runs the command that "/e2e/next-call" names at the time of its load.
WATCH_PAGE = r"""
(async () => {
  const found = {cookie: document.cookie, stored: localStorage.getItem('e2e')};
  document.cookie = 'e2e=1; path=/; Secure; max-age=3600';
  localStorage.setItem('e2e', '1');
  const call = location.pathname !== '/app/other' ? null
      : (await (await fetch('/e2e/next-call', {cache: 'no-store'})).json()).call;
  await e2e.report({kind: 'watch-page', href: location.href, ...found, call});
  if (call) {
    await e2e.report({kind: 'watch-call', call, result: await e2e.call(call, {})});
  }
})();
"""


def next_call(case, name):
    case.server.set_page("/e2e/next-call", json.dumps({"call": name}),
                         content_type="application/json")


def forget_and_watch(case):
    """orvel_signin_forget leaves this app's own watch to act on the marker it raised: cookies
    and storage cleared, back at the start address given on the command line. forget-here then
    clears and goes to the built-in address itself, and the watch stays quiet."""
    store_with_secret_tool(record_text(STORED_REFRESH))
    # The start keeps the record: its refresh fails without a refusal.
    Platform(case.server, refresh={STORED_REFRESH: (500, {})})
    case.server.set_page("/app/analytics", e2e.page(WATCH_PAGE))
    case.server.set_page("/app/other", e2e.page(WATCH_PAGE))
    next_call(case, "orvel_signin_forget")
    start = e2e.PLATFORM_ORIGIN + "/app/other?from=command-line"

    shell = case.start_shell(start)
    first = case.server.wait_report(kind="watch-page")["body"]
    assert first["cookie"] == "" and first["stored"] is None, first
    call = case.server.wait_report(kind="watch-call")
    next_call(case, "orvel_signin_forget_here")  # for the reload the watch makes
    assert call["body"]["result"] == {"ok": True, "value": True, "type": "boolean"}, call
    assert read_marker() > 0
    logout = case.server.posts("/api/auth/logout")
    assert [json.loads(r["body"]) for r in logout] == [{"everywhere": True,
                                                         "refreshToken": STORED_REFRESH}]
    wait_line(shell, WALL_LINE, timeout=4)
    after = case.server.reports.index(call)
    reload = case.server.wait_report(kind="watch-page", after=after, href=start)
    assert reload["time"] - call["time"] < 2.5, reload["time"] - call["time"]
    assert reload["body"]["cookie"] == "" and reload["body"]["stored"] is None, reload["body"]

    # The reload runs forget-here: no record now, then this window clears and goes home.
    wait_line(shell, LOG + "forget: this app clears its cookies now", timeout=8)
    home = case.server.wait_report(kind="watch-page", after=after, href=e2e.DEFAULT_START_URL)
    assert home["body"]["cookie"] == "" and home["body"]["stored"] is None, home["body"]
    time.sleep(3.5)
    assert signin_lines(shell) == [
        LOG + "start: own sign-in (offline)", LOG + "forget: record removed", WALL_LINE,
        LOG + "forget: no record", LOG + "forget: this app clears its cookies now"], \
        signin_lines(shell)


def signout_elsewhere(case):
    """A second process signs out everywhere from the command line; the running app clears its
    cookies and storage and shows its start address within about 1.5 s."""
    store_with_secret_tool(record_text(STORED_REFRESH))
    Platform(case.server,
             refresh={STORED_REFRESH: (200, {"token": START_ACCESS, "refreshToken": ROTATED_REFRESH})},
             tickets={START_ACCESS: (200, {"ticket": START_TICKET})})
    case.server.set_page("/api/sso/session", e2e.page(WATCH_PAGE))
    case.server.set_page("/app/analytics", e2e.page(WATCH_PAGE))
    shell = case.start_shell()
    landed = case.server.wait_report(kind="watch-page")["body"]
    assert "/api/sso/session?" in landed["href"], landed
    time.sleep(0.5)

    before = case.server.report_count()
    signout = case.start_shell("--orvel-signout")
    assert signout.wait(15) == 0, signout.stderr()
    assert signout.stdout() == "shared sign-in: signed out (record removed)\n"
    signed_out = time.monotonic()
    wall = case.server.wait_report(kind="watch-page", after=before, timeout=5)
    took = wall["time"] - signed_out
    assert wall["body"]["href"] == e2e.DEFAULT_START_URL, wall["body"]
    assert wall["body"]["cookie"] == "" and wall["body"]["stored"] is None, wall["body"]
    assert took < 2.5, took
    assert signin_lines(shell).count(WALL_LINE) == 1
    time.sleep(3.2)
    assert signin_lines(shell).count(WALL_LINE) == 1, "the same marker acts once"
    assert lookup_with_secret_tool() is None


# ----------------------------------------------------------------------------------------------
# Command line

def cli(case, *args, env=None):
    process = case.start_shell(*args, env=env)
    code = process.wait(15)
    return code, process.stdout(), process.stderr()


def cli_actions(case):
    Platform(case.server)
    store_with_secret_tool(record_text(STORED_REFRESH))
    assert cli(case, "--orvel-signin-state") == (0, "shared sign-in: signed in\n", "")
    # The switch is never consulted, and the state wins over the sign-out.
    assert cli(case, "--orvel-signout", "--orvel-signin-state", env={"ORVEL_SHARED_SIGNIN": "0"}) \
        == (0, "shared sign-in: signed in\n", "")
    assert posted_paths(case) == [] and read_marker() == 0

    plant_lock()
    started = time.monotonic()
    assert cli(case, "--orvel-signout") == (2, "", "shared sign-in: sign-out failed (busy)\n")
    assert time.monotonic() - started >= 2.9
    assert stored_record() is not None and read_marker() == 0
    os.remove(os.path.join(signin_dir(), "device.lock"))

    assert cli(case, "--orvel-signout", env={"ORVEL_SHARED_SIGNIN": "0"}) == (
        0, "shared sign-in: signed out (record removed)\n", "")
    assert [json.loads(r["body"]) for r in case.server.posts()] == [
        {"everywhere": True, "refreshToken": STORED_REFRESH}]
    first_marker = read_marker()
    assert first_marker > 0 and lookup_with_secret_tool() is None

    assert cli(case, "--orvel-signout") == (0, "shared sign-in: signed out (no record)\n", "")
    assert read_marker() > first_marker, "the marker advances without a record"
    assert len(case.server.posts()) == 1, "no request without a record"
    assert cli(case, "--orvel-signin-state") == (0, "shared sign-in: signed out\n", "")
    # An invalid stored text counts as signed out.
    store_with_secret_tool('{"v":1,"user_id":"u","refresh_token":"short"}')
    assert cli(case, "--orvel-signin-state") == (0, "shared sign-in: signed out\n", "")
    # Not flags: the shell starts normally.
    shell, load = start_main(case, "--ORVEL-SIGNOUT", "--orvel-signout=1")
    assert load["body"]["href"] == e2e.DEFAULT_START_URL and shell.running()


# ----------------------------------------------------------------------------------------------

def without_secrets(case_fn):
    """Runs the case, then checks every line that any of its processes wrote for the secrets."""
    def run(case):
        case_fn(case)
        for process in case.processes:
            output = process.stdout() + process.stderr()
            leaked = [secret for secret in SECRETS if secret in output]
            assert not leaked, f"{process.argv} printed {leaked}"
    return run


CASES = [start_no_record, start_hand_off, start_refused, start_ticket_offline, start_busy,
         start_off, page_commands, not_own_page, commands_busy, no_vault, forget_and_watch,
         signout_elsewhere, cli_actions]

if __name__ == "__main__":
    sys.exit(e2e.main({fn.__name__: without_secrets(fn) for fn in CASES}))
