"""Further windows of the shell against a bare GTK + WebKitGTK program, in the same run.

    sandbox.sh python3 windows_bench.py --shell PATH --bare PATH [--runs N] [--settle S]
                                        [--cycles N] [--children N] [--skip-latency]
                                        [--skip-endurance]

Latency and memory: each program starts on the same page; once it has loaded and settled, the
page opens a second window on another page, the shell through orvel_open_window, the bare program
through window.open, which it answers with an independent top-level window and webview of its own
(bare_webview --open-windows). Latency is from just before the page's call to the second page's
load event, both read from the pages' clocks (performance.timeOrigin + now()); memory added is
the PSS of the processes that came with the second window plus the growth of the program's own
process, once the second window has loaded and settled. Runs alternate after one discarded warm-up of each. Prints medians and the
shell/bare ratios.

Endurance: the shell's page opens a further window whose page closes itself, `--cycles` times,
then starts `--children` app instances (orvel_open_app_window) in batches of five, whose pages
close their own main windows. At checkpoints the resident size of the shell process, the PSS of
its process tree, its live children and zombies and the labels in the window registry are read.
"""

import argparse
import json
import os
import statistics
import sys
import time

import orvel_e2e as e2e

PLATFORM = e2e.PLATFORM_ORIGIN

# The first page: waits for /bench/go to name step N, then opens the second window.
OPENER_SCRIPT = r"""
(async () => {
  const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
  for (let n = 0;; ) {
    let go = null;
    try { go = await (await fetch('/bench/go?n=' + n, {cache: 'no-store'})).json(); } catch (e) {}
    if (!go || go.n !== n) { await sleep(30); continue; }
    const t = performance.timeOrigin + performance.now();
    let answer = null;
    if (window.__SHELL__) {
      answer = await e2e.call('orvel_open_window', {url: go.url, label: go.label, title: 'second'});
    } else {
      window.open(go.url);
    }
    await e2e.report({kind: 'opening', n, t, answer});
    n++;
  }
})();
"""

SECOND_SCRIPT = r"""
window.addEventListener('load', () => e2e.report(
    {kind: 'second-load', t: performance.timeOrigin + performance.now(), href: location.href}));
"""

# The shell's endurance page: open/close cycles, then app instances, pausing at checkpoints until
# /bench/ack names the checkpoint.
ENDURANCE_SCRIPT = r"""
(async () => {
  const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
  const LABEL = 'orvel-battle-endurance';
  const labels = async () => {
    const answer = await e2e.call('plugin:window|get_all_windows', {});
    return answer.ok ? answer.value : ['?' + answer.error];
  };
  const pause = async (what, i) => {
    await e2e.report({kind: 'checkpoint', what, i, labels: await labels()});
    for (;;) {
      try {
        const ack = await (await fetch('/bench/ack', {cache: 'no-store'})).json();
        if (ack.what === what && ack.i === i) return;
      } catch (e) {}
      await sleep(30);
    }
  };
  const failures = [];
  for (let i = 1; i <= CYCLES; i++) {
    const answer = await e2e.call('orvel_open_window', {url: PLATFORM + '/bench/cycle?i=' + i,
                                                        label: LABEL, title: 'cycle'});
    if (!answer.ok) failures.push(answer.error || 'timeout');
    const deadline = Date.now() + 10000;
    while ((await labels()).includes(LABEL) && Date.now() < deadline) await sleep(10);
    if (CHECKPOINTS.includes(i)) await pause('cycles', i);
  }
  for (let b = 0; b * 5 < CHILDREN; b++) {
    const batch = [];
    for (let k = b * 5; k < Math.min(CHILDREN, b * 5 + 5); k++) {
      batch.push(e2e.call('orvel_open_app_window', {url: PLATFORM + '/bench/child?k=' + k}));
    }
    for (const answer of await Promise.all(batch)) {
      if (!answer.ok) failures.push(answer.error || 'timeout');
    }
    await pause('children', b);
  }
  await e2e.report({kind: 'endurance-done', failures});
})();
"""

# The page closes its window a little after its load, so that its load report is out first.
CYCLE_SCRIPT = r"""
window.addEventListener('load', () => setTimeout(
    () => e2e.call('orvel_window_ctl', {op: 'close'}), 100));
"""


def pss_of(pid):
    return e2e.pss_kib([pid])


def measure_open(server, argv, settle, label):
    """(ms from the call to the second page's load, KiB the second window added, processes it
    added). The memory added is the PSS of the processes that appeared with the second window
    plus the growth of the program's own process; the first window's web process is left out,
    since its garbage collector moves it by tens of MiB either way on its own."""
    server.set_page("/bench/go", json.dumps({"n": -1}), content_type="application/json")
    before = server.report_count()
    process = e2e.Process(argv, e2e.shell_env())
    try:
        server.wait_report(kind="load", top=True, after=before, timeout=30,
                           href=e2e.DEFAULT_START_URL)
        time.sleep(settle)
        procs_before = set(process.descendants())
        own_before = pss_of(process.pid)
        mark = server.report_count()
        server.set_page("/bench/go", json.dumps({"n": 0, "url": PLATFORM + "/bench/second",
                                                 "label": label}),
                        content_type="application/json")
        opening = server.wait_report(kind="opening", after=mark, timeout=30)["body"]
        if opening.get("answer") and not opening["answer"].get("ok"):
            raise RuntimeError(f"the open failed: {opening['answer']}")
        loaded = server.wait_report(kind="second-load", after=mark, timeout=30)["body"]
        time.sleep(settle)
        new_procs = [p for p in process.descendants() if p not in procs_before]
        added = e2e.pss_kib(new_procs) + pss_of(process.pid) - own_before
        return loaded["t"] - opening["t"], added, len(new_procs)
    finally:
        process.stop()


def latency_and_memory(server, options):
    server.set_page("/app/analytics", e2e.page(OPENER_SCRIPT))
    server.set_page("/bench/second", e2e.page(SECOND_SCRIPT))
    programs = {
        "bare": [options.bare, "--maximized", "--open-windows", "--title", e2e.ENGLISH_TITLE,
                 e2e.DEFAULT_START_URL],
        "shell": [options.shell],
    }
    results = {name: [] for name in programs}
    for name, argv in programs.items():
        measure_open(server, argv, 0.5, "orvel-battle-second")  # warm-up, discarded
    for run in range(options.runs):
        for name, argv in programs.items():
            ms, added, procs = measure_open(server, argv, options.settle, "orvel-battle-second")
            results[name].append((ms, added))
            print(f"run {run + 1} {name:5}: second window loaded after {ms:7.1f} ms, "
                  f"PSS added {added / 1024:7.1f} MiB, processes added {procs}", flush=True)
    medians = {name: (statistics.median(r[0] for r in rows),
                      statistics.median(r[1] for r in rows)) for name, rows in results.items()}
    for name, (ms, added) in medians.items():
        print(f"median {name:5}: {ms:7.1f} ms, PSS added {added / 1024:7.1f} MiB")
    print(f"open-to-load ratio shell/bare: {medians['shell'][0] / medians['bare'][0]:.2f} "
          f"(aim at most 1.15)")
    print(f"memory-per-window ratio shell/bare: {medians['shell'][1] / medians['bare'][1]:.2f} "
          f"(aim at most 1.05)")


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def children_of(pid):
    """(live children, zombie children) of `pid`, read from /proc."""
    live, zombies = [], []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            (zombies if fields[0] == "Z" else live).append(int(entry))
    return live, zombies


def endurance(server, options):
    checkpoints = sorted({min(10, options.cycles), *range(50, options.cycles, 50), options.cycles})
    script = (f"const PLATFORM = {json.dumps(PLATFORM)}; const CYCLES = {options.cycles}; "
              f"const CHILDREN = {options.children}; const CHECKPOINTS = {json.dumps(checkpoints)};"
              f"\n{ENDURANCE_SCRIPT}")
    server.set_page("/app/analytics", e2e.page(script))
    server.set_page("/bench/cycle", e2e.page(CYCLE_SCRIPT))
    server.set_page("/bench/child", e2e.page(CYCLE_SCRIPT))
    server.set_page("/bench/ack", json.dumps({}), content_type="application/json")
    shell = e2e.Process([options.shell], e2e.shell_env())
    program = os.path.realpath(options.shell)
    started = time.monotonic()
    try:
        baseline = None
        mark = 0
        for what, count in [("cycles", i) for i in checkpoints] + [
                ("children", b) for b in range((options.children + 4) // 5)]:
            report = server.wait_report(kind="checkpoint", what=what, i=count, after=mark,
                                        timeout=300)
            mark = server.reports.index(report) + 1
            if what == "children":
                # Wait for the instances of this batch to close their windows and end.
                def instances():
                    return [p for p in e2e.descendants(shell.pid)
                            if e2e.command_of(p)[:1] == [program]]
                e2e.wait_for(lambda: not instances(), 60, "the app instances to end")
            time.sleep(1.0)  # let freed memory settle
            rss = rss_kib(shell.pid)
            pss = e2e.pss_kib([shell.pid, *shell.descendants()])
            live, zombies = children_of(shell.pid)
            if baseline is None:
                baseline = rss
            print(f"{what} {count:3}: {time.monotonic() - started:6.1f} s, RSS "
                  f"{rss / 1024:6.1f} MiB ({rss / baseline:.2f} of the level after the first "
                  f"cycles), tree PSS {pss / 1024:6.1f} MiB, children {len(live)}, zombies "
                  f"{len(zombies)}, windows {report['body']['labels']}", flush=True)
            server.set_page("/bench/ack", json.dumps({"what": what, "i": count}),
                            content_type="application/json")
        done = server.wait_report(kind="endurance-done", timeout=60)["body"]
        loads = [r["body"].get("href", "") for r in server.reports if r["body"].get("kind") == "load"]
        cycle_loads = sum("/bench/cycle" in href for href in loads)
        child_loads = sum("/bench/child" in href for href in loads)
        print(f"endurance: {options.cycles} cycles ({cycle_loads} further-window loads) and "
              f"{options.children} app instances ({child_loads} main-window loads), failed calls: "
              f"{done['failures'] or 'none'}")
        print(f"endurance: RSS at the end {rss_kib(shell.pid) / baseline:.2f} of the level after "
              f"the first cycles (aim within 1.10)")
    finally:
        shell.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--shell", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--settle", type=float, default=3.0)
    parser.add_argument("--cycles", type=int, default=200)
    parser.add_argument("--children", type=int, default=20)
    parser.add_argument("--skip-latency", action="store_true")
    parser.add_argument("--skip-endurance", action="store_true")
    options = parser.parse_args()
    if options.runs < 1 or options.cycles < 1:
        parser.error("--runs and --cycles must be at least 1")
    server = e2e.PlatformServer().start()
    try:
        if not options.skip_latency:
            latency_and_memory(server, options)
        if not options.skip_endurance:
            endurance(server, options)
    finally:
        server.stop()


if __name__ == "__main__":
    sys.exit(main())
