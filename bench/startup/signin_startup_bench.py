"""Start-up of the shell with shared sign-in on and a stored record, against the same start with
the switch off, in the same run.

    sandbox.sh python3 signin_startup_bench.py --shell PATH [--runs N]

With the switch on, the start takes the device lock, reads the record from gnome-keyring, refreshes
it at the test platform (loopback), stores the rotated record, asks for a ticket, and the main
window's first load is the hand-off address; with the switch off the first load is the panel's own
address. Both pages are the same small page of the test platform server. Start-up time is from just
before the process is spawned to the arrival of the page's load report. Runs alternate after one
discarded warm-up run of each. Prints medians and the on/off ratio.
"""

import argparse
import json
import statistics
import subprocess
import sys

import orvel_e2e as e2e
from startup_bench import measure

SERVICE = "test.orvel.desktop.signin"  # the test build's ORVEL_SIGNIN_SERVICE_ID
RECORD = {"v": 1, "user_id": "u-bench", "refresh_token": "bench-refresh-token-0001",
          "updated_at": 1700000000000}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--shell", required=True)
    parser.add_argument("--runs", type=int, default=9)
    options = parser.parse_args()
    if options.runs < 1:
        parser.error("--runs must be at least 1")

    server = e2e.PlatformServer().start()
    # The platform answers every refresh with the same rotation, so the record stays valid.
    server.set_post("/api/auth/refresh", 200, {"token": "bench-access-1",
                                               "refreshToken": "bench-refresh-token-0001"})
    server.set_post("/api/sso/ticket", 200, {"ticket": "bench-ticket-000001"})
    server.set_page("/api/sso/session", e2e.page())
    subprocess.run(["secret-tool", "store", "--label=bench", "service", SERVICE, "username",
                    "shared", "target", "default"],
                   input=json.dumps(RECORD, separators=(",", ":")).encode(), check=True)

    variants = {"off": {"ORVEL_SHARED_SIGNIN": "0"}, "on": {}}
    results = {name: [] for name in variants}
    try:
        for name, env in variants.items():
            measure(server, [options.shell], 0, env)  # warm-up, discarded
        for run in range(options.runs):
            for name, env in variants.items():
                startup_ms, _ = measure(server, [options.shell], 0, env)
                results[name].append(startup_ms)
                print(f"run {run + 1} sign-in {name:3}: start-up {startup_ms:7.1f} ms", flush=True)
    finally:
        server.stop()

    medians = {name: statistics.median(rows) for name, rows in results.items()}
    for name, ms in medians.items():
        print(f"median sign-in {name:3}: start-up {ms:7.1f} ms")
    print(f"ratio on/off: start-up {medians['on'] / medians['off']:.3f}x (aim 1.10x), "
          f"{medians['on'] - medians['off']:.1f} ms more")
    checked = [r for r in server.requests if r["path"] == "/api/sso/session"]
    assert len(checked) == options.runs + 1, "every run with sign-in on handed off"
    return 0


if __name__ == "__main__":
    sys.exit(main())
