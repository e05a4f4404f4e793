# shellcheck shell=bash
# Shared fixture functions for the test runners: sourced, never run. Every runner that starts a
# service for a test (an X server, a session bus, a keyring, an HTTPS server on 443) builds it from
# these pieces, so that concurrent runs can never meet:
#
#   harness_enter_namespaces ARGS...  re-runs the calling script in private mount, network and PID
#                                     namespaces with a private /tmp and a loopback of its own
#   harness_workdir                   makes the run's temporary directory, $harness_work (removed
#                                     at the end)
#   harness_private_home              HOME, XDG_* and TMPDIR inside the work directory
#   harness_make_cert NAME SAN [CA]   a P-256 key and certificate; without CA, a self-signed CA
#   harness_trust_ca PEM              adds a CA to the system bundle, for this namespace only
#   harness_hosts HOST...             an /etc/hosts naming HOSTs as 127.0.0.1, for this namespace
#   harness_x_session [--wm]          Xvfb (and openbox) for the rest of the run; exports DISPLAY
#   harness_run_on_bus MODE CMD...    runs CMD on a private session bus; MODE is "plain",
#                                     "keyring" (gnome-keyring unlocked) or "none" (a bus on
#                                     which nothing can be activated, so no Secret Service)
#   harness_track PID / harness_on_exit CMD   what the EXIT trap ends or runs
#   harness_skip TEXT                 exits 77, which the ctest registrations count as a skip
#                                     (under CI=true it fails instead)
#
# Why namespaces for every X session: an X server with -displayfd picks the first display whose
# sockets it can bind. Sessions that share /tmp/.X11-unix and the abstract socket namespace depend
# on that pick being right under every interleaving of starts and exits; a session in its own mount
# and network namespaces is alone, always gets display :0, and nothing outside can reach or take it.
# A PID namespace ends every process a run leaves behind when the run's first process exits.
# Inside, /tmp is an empty tmpfs: what a runner executes or reads must live elsewhere (the build
# and source trees do).

harness_lib_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
harness_lib="$harness_lib_dir/lib.sh"
harness_pids=()
harness_exit_commands=()
harness_work=""

harness_log() { echo "harness: $*" >&2; }

harness_skip() {
  # CI runs as root on a machine that its own set-up has filled, so a reason to skip there is a
  # broken set-up that would otherwise hide every test behind this runner.
  if [ "${CI:-}" = true ] || [ "${CI:-}" = 1 ]; then
    echo "cannot run under CI: $*" >&2
    exit 1
  fi
  echo "skipped: $*" >&2
  exit 77
}

harness_require() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null ||
      harness_skip "missing $tool (tools/install-deps.sh --tests installs it)"
  done
}

harness_track() { harness_pids+=("$@"); }
harness_on_exit() { harness_exit_commands+=("$1"); }

# Ends what the run started, newest first, then runs the exit commands, newest first. Keeps the
# script's exit status.
harness_cleanup() {
  local status=$? i pid
  for ((i = ${#harness_pids[@]} - 1; i >= 0; i--)); do
    kill "${harness_pids[i]}" 2>/dev/null || true
  done
  for pid in "${harness_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  harness_pids=()
  for ((i = ${#harness_exit_commands[@]} - 1; i >= 0; i--)); do
    eval "${harness_exit_commands[i]}" || true
  done
  harness_exit_commands=()
  return "$status"
}
trap harness_cleanup EXIT

# Call first thing in a runner, with the runner's own arguments: outside, it re-executes the
# runner under unshare and never returns; inside, it sets up the namespaces and returns. The
# runner's first process is PID 1 of the new PID namespace; if it is killed (a ctest time-out),
# unshare's --kill-child takes it and thereby everything inside down with it. As root the
# namespaces are made directly; otherwise in a user namespace, where the kernel allows one.
harness_enter_namespaces() {
  local script
  script="$(readlink -f "${BASH_SOURCE[-1]}")"
  if [ "${ORVEL_HARNESS_INSIDE:-}" = "$script" ]; then
    unset ORVEL_HARNESS_INSIDE
    # A private /tmp holds the X sockets, the work directory and anything a test writes there.
    mount -t tmpfs -o mode=1777 tmpfs /tmp
    mkdir -m 1777 /tmp/.X11-unix
    # The X server compiles its keymap into /var/lib/xkb under a name made of the display number,
    # which is :0 in every namespace: servers sharing that directory overwrite and delete each
    # other's keymap and fail to start ("Failed to activate virtual core keyboard").
    if [ -d /var/lib/xkb ]; then mount -t tmpfs -o mode=0755 tmpfs /var/lib/xkb; fi
    ip link set lo up
    # GLib's resolver (AI_ADDRCONFIG) finds nothing with only 127.0.0.1 and ::1 on the loopback.
    ip addr add 127.0.0.2/8 dev lo
    return 0
  fi
  harness_require unshare ip
  local flags=(--mount --net --pid --fork --kill-child --mount-proc --propagation private)
  [ "$(id -u)" -eq 0 ] || flags=(--user --map-root-user "${flags[@]}")
  unshare "${flags[@]}" true 2>/dev/null ||
    harness_skip "private namespaces are not available here (unshare ${flags[*]})"
  ORVEL_HARNESS_INSIDE="$script" exec unshare "${flags[@]}" -- "$script" "$@"
}

harness_workdir() {
  if [ -z "$harness_work" ]; then
    harness_work="$(mktemp -d "${TMPDIR:-/tmp}/orvel-harness.XXXXXX")"
    harness_on_exit "rm -rf '$harness_work'"
  fi
}

# HOME, XDG_* and TMPDIR must be set before a session bus starts: the bus and everything it
# activates (gnome-keyring, speech-dispatcher) read and write there.
harness_private_home() {
  harness_workdir
  local root=$harness_work
  export HOME="$root/home"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
  export XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
  export XDG_RUNTIME_DIR="$root/runtime" TMPDIR="$root/tmp"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$TMPDIR"
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
  unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER XAUTHORITY
}

# harness_make_cert NAME SUBJECT_ALT_NAME [SIGNER]: writes NAME.key and NAME.pem to the work
# directory. Without SIGNER the certificate is a CA of its own (and SUBJECT_ALT_NAME may be empty).
harness_make_cert() {
  local name=$1 san=$2 signer=${3:-}
  harness_workdir
  local dir=$harness_work
  openssl ecparam -name prime256v1 -genkey -noout -out "$dir/$name.key" 2>/dev/null
  chmod 600 "$dir/$name.key"
  if [ -z "$signer" ]; then
    openssl req -x509 -new -key "$dir/$name.key" -out "$dir/$name.pem" -days 2 -subj "/CN=$name" \
      -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
      ${san:+-addext "subjectAltName=$san"} 2>/dev/null
  else
    openssl req -new -key "$dir/$name.key" -out "$dir/$name.csr" -subj "/CN=$name" 2>/dev/null
    printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$san" \
      >"$dir/$name.ext"
    openssl x509 -req -in "$dir/$name.csr" -CA "$dir/$signer.pem" -CAkey "$dir/$signer.key" \
      -CAcreateserial -out "$dir/$name.pem" -days 2 -extfile "$dir/$name.ext" 2>/dev/null
  fi
}

# WebKit (GnuTLS) and libcurl (OpenSSL) both read the system bundle; libcurl on Debian 12 ignores
# SSL_CERT_FILE and CURL_CA_BUNDLE, so the bundle file itself is replaced, inside the namespace.
harness_trust_ca() {
  harness_workdir
  local dir=$harness_work
  cat /etc/ssl/certs/ca-certificates.crt "$1" >"$dir/ca-bundle.crt"
  mount --bind "$dir/ca-bundle.crt" /etc/ssl/certs/ca-certificates.crt
  unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
}

harness_hosts() {
  local host
  harness_workdir
  local dir=$harness_work
  {
    echo "127.0.0.1 localhost"
    echo "::1 localhost ip6-localhost ip6-loopback"
    for host in "$@"; do echo "127.0.0.1 $host"; done
  } >"$dir/hosts"
  mount --bind "$dir/hosts" /etc/hosts
}

# harness_wait_for SECONDS PID TEST...: polls TEST until it holds; fails early when PID ends.
harness_wait_for() {
  local seconds=$1 pid=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  while ((SECONDS < deadline)); do
    "$@" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.05
  done
  "$@"
}

harness_wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# An X server for the rest of the run, with -noreset: without it the server resets whenever its
# last client leaves (the first xprop below), and a client that connects during the reset is
# refused. The waits are generous because a loaded machine is exactly where a start is slow.
harness_x_session() {
  harness_require Xvfb
  local with_wm=false
  [ "${1:-}" = --wm ] && with_wm=true
  harness_workdir
  local dir=$harness_work
  : >"$dir/display"
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$dir/display" \
    >"$dir/xvfb.log" 2>&1 &
  local xvfb=$!
  harness_track "$xvfb"
  harness_wait_for 60 "$xvfb" test -s "$dir/display" ||
    { harness_log "Xvfb did not start"; cat "$dir/xvfb.log" >&2; return 1; }
  DISPLAY=":$(tr -d '[:space:]' <"$dir/display")"
  export DISPLAY
  if $with_wm; then
    harness_require openbox xprop
    openbox --sm-disable >"$dir/openbox.log" 2>&1 &
    local wm=$!
    harness_track "$wm"
    harness_wait_for 60 "$wm" harness_wm_running ||
      { harness_log "openbox did not start on $DISPLAY"; cat "$dir/openbox.log" >&2; return 1; }
  fi
}

# Inside a session bus: gnome-keyring's Secret Service with a login keyring made and unlocked
# with a test password. A locked keyring with DISPLAY set would make libsecret wait for a prompt
# forever.
harness_keyring() {
  harness_require gnome-keyring-daemon
  eval "$(printf pass | gnome-keyring-daemon --unlock --components=secrets)"
  export GNOME_KEYRING_CONTROL
}

# harness_run_on_bus MODE COMMAND...: runs COMMAND on a private session bus and returns its
# status. dbus-run-session wraps it, because GLib would otherwise autolaunch a bus that outlives
# the run.
harness_run_on_bus() {
  local mode=$1
  shift
  harness_require dbus-run-session
  local status=0
  case $mode in
    plain) dbus-run-session -- "$@" || status=$? ;;
    keyring)
      # shellcheck disable=SC2016 # expanded by the inner shell
      dbus-run-session -- bash -c 'source "$0"; harness_keyring; trap - EXIT; exec "$@"' \
        "$harness_lib" "$@" || status=$?
      ;;
    none)
      # A bus whose configuration names no service directories: nothing can be activated, so
      # every Secret Service call fails at once.
      harness_workdir
      local dir=$harness_work
      mkdir -p "$dir/bus"
      cat >"$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$dir/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
      dbus-run-session --config-file="$dir/bus.conf" -- "$@" || status=$?
      ;;
    *)
      harness_log "unknown bus mode: $mode"
      return 64
      ;;
  esac
  return "$status"
}
