#!/usr/bin/env bash
# Runs one command in a desktop of its own, so that an end-to-end case sees the shell as a user
# would while nothing on the machine changes and concurrent cases never meet:
#
#   sandbox.sh COMMAND [ARGS...]
#
# - private mount, network and PID namespaces (tests/harness/lib.sh): a private /tmp, a loopback
#   of its own (127.0.0.1 and 127.0.0.2; GLib's resolver finds nothing with only 127.0.0.1 and
#   ::1), so a test server may listen on 443 and the test origins keep the production shape
#   (https://app.orvel.test, no port); when the command ends, the kernel ends every process that
#   is left;
# - /etc/hosts naming the .test hosts (all 127.0.0.1) and a CA bundle that adds a CA made here
#   for this run (its key never leaves the run's temporary directory), bind-mounted over the
#   system files that WebKit (GnuTLS) and libcurl (OpenSSL) read;
# - HOME, XDG_* and TMPDIR in a temporary directory, exported before the D-Bus session starts;
# - a private D-Bus session (dbus-run-session) with gnome-keyring unlocked: a locked keyring with
#   DISPLAY set would make libsecret wait for a prompt forever;
# - a PulseAudio server with a silent microphone, when pulseaudio is installed;
# - Xvfb, alone in the namespaces and so always on display :0, and openbox, without which
#   maximize, fullscreen and decorations do nothing.
#
# The command gets, besides DISPLAY and the session bus:
#   ORVEL_E2E_ROOT      the run's temporary directory (removed at the end)
#   ORVEL_E2E_CERT      certificate of every .test host (PEM), signed by the run's CA
#   ORVEL_E2E_KEY       its private key
#   ORVEL_E2E_CA        the run's CA certificate
#   ORVEL_E2E_SANDBOX   "1"
# Exit status: the command's; 77 (a skip for ctest) when the sandbox cannot be made here, for
# example without root.
set -euo pipefail
# shellcheck source=../../harness/lib.sh
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/../../harness/lib.sh"

# Host names that resolve to the test server. Pages of each of them are served by the platform
# server of the harness; the certificate names them all.
TEST_HOSTS=(
  app.orvel.test hub.orvel.test x.orvel.test a.b.orvel.test orvel.test
  other.test evil-orvel.test app.orvel.test.other.test apporvel.test
)

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi

# Inside the private D-Bus session (the second run of this script, see below): keyring, sound
# server, X server, window manager, then the command.
if [ "${ORVEL_SANDBOX_STAGE:-}" = session ]; then
  unset ORVEL_SANDBOX_STAGE
  harness_work=$ORVEL_E2E_ROOT
  harness_keyring
  # A sound server with one silent microphone, so that a user-media request reaches the shell's
  # permission policy: without any capture device WebKit refuses the request before asking.
  if command -v pulseaudio >/dev/null; then
    pulseaudio --daemonize=no --exit-idle-time=-1 -n --load=module-native-protocol-unix \
      --load="module-null-source source_name=e2e_microphone" --load=module-null-sink \
      >"$ORVEL_E2E_ROOT/pulseaudio.log" 2>&1 &
    pulse=$!
    harness_track "$pulse"
    harness_wait_for 5 "$pulse" test -S "$XDG_RUNTIME_DIR/pulse/native" || true
  fi
  harness_x_session --wm
  status=0
  "$@" || status=$?
  exit "$status"
fi

[ "$(id -u)" -eq 0 ] || harness_skip "needs root for private namespaces"
harness_require openssl Xvfb openbox xprop dbus-run-session gnome-keyring-daemon
harness_enter_namespaces "$@"

harness_private_home
export ORVEL_E2E_ROOT=$harness_work
harness_make_cert ca ""
san=""
for host in "${TEST_HOSTS[@]}"; do san="${san:+$san,}DNS:$host"; done
harness_make_cert server "$san" ca
harness_trust_ca "$harness_work/ca.pem"
harness_hosts "${TEST_HOSTS[@]}"

# speech-dispatcher with no sound device wedges unless it is told to play into nothing.
mkdir -p "$XDG_CONFIG_HOME/speech-dispatcher"
echo 'AudioOutputMethod "libao"' >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf"
echo 'default_driver=null' >"$HOME/.libao"

export ORVEL_E2E_CERT="$harness_work/server.pem" ORVEL_E2E_KEY="$harness_work/server.key"
export ORVEL_E2E_CA="$harness_work/ca.pem" ORVEL_E2E_SANDBOX=1

export ORVEL_SANDBOX_STAGE=session
status=0
harness_run_on_bus plain "$(readlink -f "$0")" "$@" || status=$?
exit "$status"
