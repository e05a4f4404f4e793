"""Self-update end to end: a panel page streams an installer to the shell in base64 chunks through
window.__SHELL__.core.invoke, listens to the progress events and asks the shell to start the
installer. The signed cases run the shell linked with this build's test key pair
(--signed-binary); the key-less shell refuses every install. Each case is one ctest
(CMakeLists.txt)."""

import argparse
import base64
import json
import os
import stat
import subprocess
import sys
import tempfile
import time

import orvel_e2e as e2e

OPTIONS = None  # --signed-binary, --private-key

# Runs STEPS one after another and reports every answer, then every progress event the page
# received (its payload as the page's JSON.stringify wrote it, so member order shows). A step
# ["wait", PATH] waits until the test server serves PATH; ["mark", ID] reports that it got there;
# ["twice", COMMAND] calls COMMAND twice at once and reports both answers together.
DRIVER_SCRIPT = r"""
window.e2eRun = (async () => {
  const events = [];
  await window.__SHELL__.event.listen('orvel://update-progress',
                                      event => events.push(JSON.stringify(event.payload)));
  for (const [id, name, args] of STEPS) {
    if (name === 'wait') {
      while (!(await fetch(args, {cache: 'no-store'})).ok) {
        await new Promise(resolve => setTimeout(resolve, 50));
      }
      continue;
    }
    if (name === 'mark') {
      await e2e.report({kind: 'mark', id});
      continue;
    }
    if (name === 'twice') {
      // Two calls of one command in the same task, answered together.
      const results = await Promise.all([e2e.call(args, {}, 30000), e2e.call(args, {}, 30000)]);
      await e2e.report({kind: 'call', id, name: args,
                        result: {ok: true, value: results.map(r => r.ok ? r.value : r)}});
      continue;
    }
    await e2e.report({kind: 'call', id, name, result: await e2e.call(name, args, 30000)});
  }
  const deadline = Date.now() + 5000;
  while (events.length < EXPECTED_EVENTS && Date.now() < deadline) {
    await new Promise(resolve => setTimeout(resolve, 20));
  }
  await new Promise(resolve => setTimeout(resolve, 100));  // room for an event too many
  await e2e.report({kind: 'done', events});
})();
"""


def ok(value):
    return {"ok": True, "value": value}


def refused(text):
    return {"ok": False, "error": text}


def update_dir():
    return os.path.join(os.environ["TMPDIR"], "orvel-update")


def percent(received, total):
    if total == 0:
        return -1
    share = received / total * 100  # the same double arithmetic as the shell
    whole = int(share)
    return min(100, whole + (1 if share - whole >= 0.5 else 0))


def chunks_of(data, sizes, blanks=True):
    """base64 chunks of consecutive slices of `data` (the last one takes the rest), with white
    space inside some of them; a chunk ends on a whole group, as a page's encoder gives it."""
    pieces, at = [], 0
    for size in sizes + [len(data)]:
        piece = data[at:at + size]
        at += len(piece)
        text = base64.b64encode(piece).decode()
        if blanks and len(pieces) % 2 == 1:
            # Line breaks every 76 characters and a space and a tab inside a group.
            text = "\r\n".join(text[i:i + 76] for i in range(0, len(text), 76))
            text = text[:2] + " \t" + text[2:]
        pieces.append(text)
        if at >= len(data):
            break
    return pieces


def sign(path, key=None):
    """The detached signature as the platform makes it: Ed25519 over the file's SHA-256 digest."""
    digest = subprocess.run(["openssl", "dgst", "-sha256", "-binary", path], check=True,
                            capture_output=True).stdout
    with tempfile.NamedTemporaryFile() as digest_file:
        digest_file.write(digest)
        digest_file.flush()
        signature = subprocess.run(
            ["openssl", "pkeyutl", "-sign", "-rawin", "-inkey", key or OPTIONS.private_key,
             "-in", digest_file.name], check=True, capture_output=True).stdout
    return base64.b64encode(signature).decode()


def signature_of(data, key=None):
    with tempfile.NamedTemporaryFile() as f:
        f.write(data)
        f.flush()
        return sign(f.name, key)


def stream_steps(prefix, filename, data, sizes, total=None, signature=None, blanks=True):
    """Steps that begin a download and stream `data`; with the answers and events they give."""
    begin_args = {"filename": filename}
    if total is not None:
        begin_args["total"] = total
    if signature is not None:
        begin_args["signature"] = signature
    steps = [[f"{prefix}begin", "orvel_update_begin", begin_args]]
    answers = {f"{prefix}begin": ok(os.path.join(update_dir(), filename))}
    events, received = [], 0
    for n, text in enumerate(chunks_of(data, sizes, blanks)):
        received += len(base64.b64decode("".join(text.split())))
        steps.append([f"{prefix}chunk{n}", "orvel_update_chunk", {"data": text}])
        answers[f"{prefix}chunk{n}"] = ok(received)
        events.append(json.dumps({"received": received, "total": total or 0,
                                  "percent": percent(received, total or 0)},
                                 separators=(",", ":")))
    return steps, answers, events


def run_page(case, steps, expected_events=0, binary=None, env=None):
    script = "const STEPS = %s;\nconst EXPECTED_EVENTS = %d;\n%s" % (
        json.dumps(steps), expected_events, DRIVER_SCRIPT)
    case.server.set_page("/app/analytics", e2e.page(script))
    if binary:
        shell = case.start([binary], env)
    else:
        shell = case.start_shell(env=env)
    return shell


def answers_of(case, timeout=60):
    done = case.server.wait_report(kind="done", timeout=timeout)["body"]
    answers = {r["body"]["id"]: r["body"]["result"] for r in case.server.reports
               if r["body"].get("kind") == "call"}
    return answers, done["events"]


def check_answers(got, expected):
    failures = [f"{call_id}: expected {want}, got {got.get(call_id)}"
                for call_id, want in expected.items()
                if got.get(call_id) is None
                or {k: got[call_id].get(k) for k in want} != want]
    assert not failures, "\n".join(failures)


INSTALLER_SCRIPT = b"""#!/bin/sh
# A stand-in installer: records how it was started, then stays a while like a real one would.
echo "args=$# stdout=$(readlink /proc/$$/fd/1) stderr=$(readlink /proc/$$/fd/2)" \
  >>"$TMPDIR/installer-ran"
sleep 3
"""


# ----------------------------------------------------------------------------------------------
# Cases

def streamed_download(case):
    """Chunks of several sizes, white space inside, give one progress event each with the exact
    payload in member order, and the file holds exactly the decoded bytes."""
    data = bytes(range(256)) * 41 + b"tail"  # 10500 bytes
    steps, expected, events = stream_steps("a_", "Setup.AppImage", data,
                                           [1, 2, 3, 4, 57, 1000, 4096], total=len(data))
    # An unknown size: "percent" -1 throughout; the edge chunks of the decoder rules.
    more = [["b_begin", "orvel_update_begin", {"filename": "../x/Other 1.deb", "total": None}],
            ["b_q", "orvel_update_chunk", {"data": "Q"}],
            ["b_empty", "orvel_update_chunk", {"data": ""}],
            ["b_padded", "orvel_update_chunk", {"data": "QQ==!!"}],
            ["b_bad", "orvel_update_chunk", {"data": "QQ-_"}],
            ["b_missing_data", "orvel_update_chunk", {}],
            ["b_bad_total", "orvel_update_begin", {"filename": "a.deb", "total": -1}]]
    expected.update({
        "b_begin": ok(os.path.join(update_dir(), "Other1.deb")),
        "b_q": ok(0), "b_empty": ok(0), "b_padded": ok(1),
        "b_bad": refused("bad base64"),
        "b_missing_data": refused("invalid args `data` for command `orvel_update_chunk`: "
                                  "command orvel_update_chunk missing required key data"),
        "b_bad_total": refused("invalid args `total` for command `orvel_update_begin`: "
                               "invalid value: integer `-1`, expected u64"),
    })
    unknown = ['{"received":%d,"total":0,"percent":-1}' % n for n in (0, 0, 1)]
    shell = run_page(case, steps + more, len(events) + len(unknown))
    answers, got_events = answers_of(case)
    check_answers(answers, expected)
    assert got_events == events + unknown, got_events
    with open(os.path.join(update_dir(), "Setup.AppImage"), "rb") as f:
        assert f.read() == data
    mode = os.lstat(update_dir()).st_mode
    assert stat.S_IMODE(mode) == 0o700, oct(mode)
    assert shell.running()


def keyless_build(case):
    """The default build carries no update key: a complete download is refused and nothing runs."""
    data = INSTALLER_SCRIPT
    steps, expected, _ = stream_steps("", "Setup.AppImage", data, [], total=len(data),
                                      signature=signature_of(data))
    steps.append(["install", "orvel_update_install", {}])
    expected["install"] = refused("no update key in this build")
    shell = run_page(case, steps, len(steps) - 2)
    answers, _ = answers_of(case)
    check_answers(answers, expected)
    time.sleep(1.5)
    assert shell.running()
    assert not os.path.exists(os.path.join(os.environ["TMPDIR"], "installer-ran"))
    assert not os.stat(os.path.join(update_dir(), "Setup.AppImage")).st_mode & 0o111


def refused_installers(case):
    """Incomplete, mis-sized, changed, unsigned, tampered and wrongly signed downloads are refused,
    nothing starts and the shell runs on."""
    data = INSTALLER_SCRIPT
    good = signature_of(data)
    other_key = os.path.join(os.environ["ORVEL_E2E_ROOT"], "other.pem")
    subprocess.run(["openssl", "genpkey", "-algorithm", "ed25519", "-out", other_key], check=True,
                   capture_output=True)
    tampered = bytearray(data)
    tampered[-2] ^= 1
    install = ["orvel_update_install", {}]
    steps, expected = [], {}

    def add(prefix, content, answer, **kw):
        s, a, _ = stream_steps(prefix, "Setup.AppImage", bytes(content), [], **kw)
        steps.extend(s)
        steps.append([f"{prefix}install"] + install)
        expected.update(a)
        expected[f"{prefix}install"] = answer

    steps.append(["none", "orvel_update_install", {}])
    expected["none"] = refused("no download in progress")
    steps.append(["empty_begin", "orvel_update_begin", {"filename": "Setup.AppImage"}])
    steps.append(["empty", "orvel_update_install", {}])
    expected["empty"] = refused("incomplete download")
    add("short_", data[:8], refused("size mismatch"), total=10, signature=good)
    add("unsigned_", data, refused("installer signature missing"), total=len(data))
    add("tampered_", tampered, refused("installer signature invalid"), signature=good)
    add("stranger_", data, refused("installer signature invalid"),
        signature=signature_of(data, other_key))
    add("garbled_", data, refused("installer signature invalid"), signature="not a signature")
    # A download that is changed on disk after its last chunk.
    s, a, _ = stream_steps("changed_", "Setup.AppImage", data, [], signature=good)
    steps.extend(s + [["changed_", "mark", None], ["", "wait", "/e2e/changed"],
                      ["changed_install"] + install])
    expected.update(a)
    expected["changed_install"] = refused("incomplete download")

    shell = run_page(case, steps, binary=OPTIONS.signed_binary)
    case.server.wait_report(kind="mark", id="changed_", timeout=60)
    with open(os.path.join(update_dir(), "Setup.AppImage"), "ab") as f:
        f.write(b"# appended\n")
    case.server.set_page("/e2e/changed", "changed", content_type="text/plain")
    answers, _ = answers_of(case)
    check_answers(answers, expected)
    time.sleep(1.5)
    assert shell.running()
    assert not os.path.exists(os.path.join(os.environ["TMPDIR"], "installer-ran"))


def signed_appimage_starts(case):
    """A signed AppImage is made executable and started without arguments, its output on the null
    device; the page gets the path and the shell ends with code 0 about 900 ms later, with a
    further window open. A second install in quick succession starts it again and the shell still
    ends with 0."""
    data = INSTALLER_SCRIPT
    steps, expected, _ = stream_steps("", "Setup.AppImage", data, [100], total=len(data),
                                      signature=signature_of(data))
    path = os.path.join(update_dir(), "Setup.AppImage")
    steps += [["open", "orvel_open_window",
               {"url": e2e.PLATFORM_ORIGIN + "/e2e/other", "label": "private-extra"}],
              ["installing", "mark", None], ["install", "twice", "orvel_update_install"]]
    expected["open"] = ok(None)
    expected["install"] = ok([path, path])
    case.server.set_page("/e2e/other", e2e.page())
    shell = run_page(case, steps, binary=OPTIONS.signed_binary)
    marked = case.server.wait_report(kind="mark", id="installing", timeout=60)["time"]
    code = shell.wait(15)
    ended = time.monotonic()
    assert code == 0, (code, shell.stderr())
    assert ended - marked >= 0.9, ended - marked
    answers = {r["body"]["id"]: r["body"]["result"] for r in case.server.reports
               if r["body"].get("kind") == "call"}
    check_answers(answers, expected)
    ran = os.path.join(os.environ["TMPDIR"], "installer-ran")

    def runs():
        if not os.path.exists(ran):
            return None
        with open(ran) as f:
            lines = f.read().splitlines()
        return lines if len(lines) == 2 else None
    lines = e2e.wait_for(runs, 10, "the installer to run twice")
    assert lines == ["args=0 stdout=/dev/null stderr=/dev/null"] * 2, lines
    assert stat.S_IMODE(os.stat(path).st_mode) == 0o755


def start_failures(case):
    """A signed ".deb" without xdg-open on the PATH, and an ".exe" the system will not run, give
    "Failed to start installer: ..." with the system's text; the shell runs on."""
    data = b"MZ not really a program\n"
    steps, expected = [], {}
    for prefix, name, answer in (
            ("deb_", "app.deb",
             "Failed to start installer: No such file or directory (os error 2)"),
            ("exe_", "Setup.exe", "Failed to start installer: Permission denied (os error 13)")):
        s, a, _ = stream_steps(prefix, name, data, [], signature=signature_of(data))
        steps.extend(s + [[f"{prefix}install", "orvel_update_install", {}]])
        expected.update(a)
        expected[f"{prefix}install"] = refused(answer)
    empty_bin = os.path.join(os.environ["ORVEL_E2E_ROOT"], "empty-bin")
    os.makedirs(empty_bin, exist_ok=True)
    shell = run_page(case, steps, binary=OPTIONS.signed_binary, env={"PATH": empty_bin})
    answers, _ = answers_of(case)
    check_answers(answers, expected)
    time.sleep(1.5)
    assert shell.running()


def full_disk(case):
    """A temporary directory on a small, full file system: the chunk that does not fit is
    answered with the system's text, and the file keeps exactly the bytes received before."""
    small = os.path.join(os.environ["ORVEL_E2E_ROOT"], "small-tmp")
    os.makedirs(small)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k,mode=1777", "tmpfs", small],
                   check=True)
    first = os.urandom(64 * 1024)
    too_big = os.urandom(512 * 1024)
    steps = [["begin", "orvel_update_begin", {"filename": "a.deb"}],
             ["fits", "orvel_update_chunk", {"data": base64.b64encode(first).decode()}],
             ["full", "orvel_update_chunk", {"data": base64.b64encode(too_big).decode()}],
             ["after", "orvel_update_chunk", {"data": "QUJD"}]]
    path = os.path.join(small, "orvel-update", "a.deb")
    expected = {"begin": ok(path), "fits": ok(len(first)),
                "full": refused("No space left on device (os error 28)"),
                "after": ok(len(first) + 3)}
    shell = run_page(case, steps, 2, env={"TMPDIR": small})
    answers, events = answers_of(case)
    check_answers(answers, expected)
    assert len(events) == 2, events  # none for the chunk that failed
    with open(path, "rb") as f:
        assert f.read() == first + b"ABC"
    assert shell.running()
    shell.stop()
    subprocess.run(["umount", small], check=True)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--signed-binary", required=True)
    parser.add_argument("--private-key", required=True)
    OPTIONS, rest = parser.parse_known_args()
    sys.exit(e2e.main({
        "streamed_download": streamed_download,
        "keyless_build": keyless_build,
        "refused_installers": refused_installers,
        "signed_appimage_starts": signed_appimage_starts,
        "start_failures": start_failures,
        "full_disk": full_disk,
    }, rest))
