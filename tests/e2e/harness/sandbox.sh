#!/usr/bin/env bash
# Runs one command in a desktop of its own, so that an end-to-end case sees the shell as a user
# would while nothing on the machine changes and concurrent cases never meet:
#
#   sandbox.sh COMMAND [ARGS...]
#
# - private mount, network and PID namespaces: a loopback of its own (127.0.0.1 and 127.0.0.2;
#   GLib's resolver finds nothing with only 127.0.0.1 and ::1), so a test server may listen on 443
#   and the test origins keep the production shape (https://app.orvel.test, no port); when the
#   command ends, the kernel ends every process that is left;
# - /etc/hosts naming the .test hosts (all 127.0.0.1) and a CA bundle that adds a CA made here
#   for this run (its key never leaves the run's temporary directory), bind-mounted over the
#   system files that WebKit (GnuTLS) and libcurl (OpenSSL) read;
# - HOME, XDG_* and TMPDIR in a temporary directory, exported before the D-Bus session starts;
# - a private D-Bus session (dbus-run-session) with gnome-keyring unlocked: a locked keyring with
#   DISPLAY set would make libsecret wait for a prompt forever;
# - a PulseAudio server with a silent microphone, when pulseaudio is installed;
# - Xvfb on a free display (the X server itself picks the number by its lock files, -displayfd)
#   and openbox, without which maximize, fullscreen and decorations do nothing.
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

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
self="$here/$(basename "${BASH_SOURCE[0]}")"

# Host names that resolve to the test server. Pages of each of them are served by the platform
# server of the harness; the certificate names them all.
TEST_HOSTS=(
  app.orvel.test hub.orvel.test x.orvel.test a.b.orvel.test orvel.test
  other.test evil-orvel.test app.orvel.test.other.test apporvel.test
)

log() { echo "sandbox: $*" >&2; }

stage_outer() {
  if [ "$(id -u)" -ne 0 ]; then
    log "needs root for private namespaces; skipping"
    exit 77
  fi
  local tool
  for tool in unshare ip openssl Xvfb openbox xprop dbus-run-session gnome-keyring-daemon; do
    if ! command -v "$tool" >/dev/null; then
      log "missing $tool (tools/install-deps.sh --tests installs it); skipping"
      exit 77
    fi
  done
  ORVEL_SANDBOX_STAGE=namespace exec unshare --mount --net --pid --fork --mount-proc \
    --propagation private -- "$self" "$@"
}

# Runs as PID 1 of the new PID namespace: when it exits, every process left inside ends with it.
stage_namespace() {
  ip link set lo up
  ip addr add 127.0.0.2/8 dev lo

  local root
  root="$(mktemp -d /tmp/orvel-e2e.XXXXXX)"
  export ORVEL_E2E_ROOT="$root"
  # shellcheck disable=SC2064
  trap "kill -TERM -1 2>/dev/null || true; sleep 0.2; kill -KILL -1 2>/dev/null || true; rm -rf '$root'" EXIT

  make_certificates "$root"

  {
    echo "127.0.0.1 localhost"
    echo "::1 localhost ip6-localhost ip6-loopback"
    local host
    for host in "${TEST_HOSTS[@]}"; do echo "127.0.0.1 $host"; done
  } >"$root/hosts"
  mount --bind "$root/hosts" /etc/hosts

  cat /etc/ssl/certs/ca-certificates.crt "$root/ca/ca.crt" >"$root/ca-bundle.crt"
  mount --bind "$root/ca-bundle.crt" /etc/ssl/certs/ca-certificates.crt

  # X sockets of this run stay inside the mount namespace; the lock files in /tmp remain shared,
  # which is how concurrent runs pick different display numbers.
  [ -d /tmp/.X11-unix ] || mkdir -p -m 1777 /tmp/.X11-unix
  mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix

  export HOME="$root/home"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
  export XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
  export XDG_RUNTIME_DIR="$root/runtime" TMPDIR="$root/tmp"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$TMPDIR"
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
  # speech-dispatcher with no sound device wedges unless it is told to play into nothing.
  mkdir -p "$XDG_CONFIG_HOME/speech-dispatcher"
  echo 'AudioOutputMethod "libao"' >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf"
  echo 'default_driver=null' >"$HOME/.libao"

  export ORVEL_E2E_CERT="$root/ca/server.crt" ORVEL_E2E_KEY="$root/ca/server.key"
  export ORVEL_E2E_CA="$root/ca/ca.crt" ORVEL_E2E_SANDBOX=1
  unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER XAUTHORITY

  local status=0
  ORVEL_SANDBOX_STAGE=session dbus-run-session -- "$self" "$@" || status=$?
  exit "$status"
}

make_certificates() {
  local dir="$1/ca" san="" host
  mkdir -m 0700 "$dir"
  for host in "${TEST_HOSTS[@]}"; do san="${san:+$san,}DNS:$host"; done
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Orvel e2e test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$dir/ca.key" -out "$dir/ca.crt" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -subj "/CN=app.orvel.test" \
    -keyout "$dir/server.key" -out "$dir/server.csr" 2>/dev/null
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$san" \
    >"$dir/server.ext"
  openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.crt" -CAkey "$dir/ca.key" \
    -CAcreateserial -days 2 -extfile "$dir/server.ext" -out "$dir/server.crt" 2>/dev/null
}

# Inside the private D-Bus session: keyring, X server, window manager, then the command.
stage_session() {
  local pids=()
  # shellcheck disable=SC2317
  cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  }
  trap cleanup EXIT

  eval "$(printf pass | gnome-keyring-daemon --unlock --components=secrets)"
  export GNOME_KEYRING_CONTROL

  # A sound server with one silent microphone, so that a user-media request reaches the shell's
  # permission policy: without any capture device WebKit refuses the request before asking.
  if command -v pulseaudio >/dev/null; then
    pulseaudio --daemonize=no --exit-idle-time=-1 -n --load=module-native-protocol-unix \
      --load="module-null-source source_name=e2e_microphone" --load=module-null-sink \
      >"$ORVEL_E2E_ROOT/pulseaudio.log" 2>&1 &
    pids+=($!)
    local i
    for ((i = 0; i < 100; i++)); do
      [ -S "$XDG_RUNTIME_DIR/pulse/native" ] && break
      sleep 0.05
    done
  fi

  local displayfile="$ORVEL_E2E_ROOT/display"
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$displayfile" \
    >"$ORVEL_E2E_ROOT/xvfb.log" 2>&1 &
  pids+=($!)
  local i
  for ((i = 0; i < 200; i++)); do
    [ -s "$displayfile" ] && break
    kill -0 "${pids[0]}" 2>/dev/null || { log "Xvfb failed:"; cat "$ORVEL_E2E_ROOT/xvfb.log" >&2; exit 1; }
    sleep 0.05
  done
  [ -s "$displayfile" ] || { log "Xvfb did not start"; exit 1; }
  export DISPLAY=":$(tr -d '[:space:]' <"$displayfile")"

  openbox --sm-disable >"$ORVEL_E2E_ROOT/openbox.log" 2>&1 &
  pids+=($!)
  for ((i = 0; i < 200; i++)); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
    { log "openbox did not start"; cat "$ORVEL_E2E_ROOT/openbox.log" >&2; exit 1; }

  local status=0
  "$@" || status=$?
  exit "$status"
}

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi
case "${ORVEL_SANDBOX_STAGE:-}" in
  "") stage_outer "$@" ;;
  namespace) unset ORVEL_SANDBOX_STAGE; stage_namespace "$@" ;;
  session) unset ORVEL_SANDBOX_STAGE; stage_session "$@" ;;
  *) echo "sandbox: unknown stage" >&2; exit 2 ;;
esac
