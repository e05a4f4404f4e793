"""Start-up time and memory of the shell against a bare GTK + WebKitGTK window, in the same run.

    sandbox.sh python3 startup_bench.py --shell PATH --bare PATH [--runs N] [--settle S]

Both programs load the same https page of the test platform server, maximized; the page reports
its load event back to the server. Start-up time is from just before the process is spawned to
the arrival of that report; memory is the PSS summed over the process and its children (the WebKit
web and network processes), read `--settle` seconds after the load. Runs alternate between the
two programs after one discarded warm-up run of each. Prints medians and the shell/bare ratios.
"""

import argparse
import statistics
import sys
import time

import orvel_e2e as e2e


def measure(server, argv, settle, env=None):
    before = server.report_count()
    process = e2e.Process(argv, e2e.shell_env(env))
    try:
        report = server.wait_report(kind="load", top=True, after=before, timeout=30)
        startup_ms = (report["time"] - process.started) * 1000
        time.sleep(settle)
        pss = e2e.pss_kib([process.pid, *process.descendants()])
        return startup_ms, pss
    finally:
        process.stop()  # and its children: a survivor would share pages with the next run


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--shell", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--settle", type=float, default=3.0)
    options = parser.parse_args()
    if options.runs < 1:
        parser.error("--runs must be at least 1")

    server = e2e.PlatformServer().start()
    programs = {
        "bare": [options.bare, "--maximized", "--title", e2e.ENGLISH_TITLE, e2e.DEFAULT_START_URL],
        "shell": [options.shell],
    }
    results = {name: [] for name in programs}
    try:
        for name, argv in programs.items():
            measure(server, argv, 0)  # warm-up: caches and fonts, discarded
        for run in range(options.runs):
            for name, argv in programs.items():
                startup_ms, pss = measure(server, argv, options.settle)
                results[name].append((startup_ms, pss))
                print(f"run {run + 1} {name:5}: start-up {startup_ms:7.1f} ms, "
                      f"PSS {pss / 1024:7.1f} MiB", flush=True)
    finally:
        server.stop()

    medians = {name: (statistics.median(r[0] for r in rows), statistics.median(r[1] for r in rows))
               for name, rows in results.items()}
    for name, (ms, pss) in medians.items():
        print(f"median {name:5}: start-up {ms:7.1f} ms, PSS {pss / 1024:7.1f} MiB")
    time_ratio = medians["shell"][0] / medians["bare"][0]
    memory_ratio = medians["shell"][1] / medians["bare"][1]
    print(f"ratio shell/bare: start-up {time_ratio:.3f}x (aim 1.10x), "
          f"memory {memory_ratio:.3f}x (aim 1.05x)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
