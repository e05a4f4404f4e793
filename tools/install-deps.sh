#!/usr/bin/env bash
# Installs what building, running and testing the shell needs on Debian 12. Idempotent: packages
# already present are left alone, and apt is only asked when something is missing.
set -euo pipefail

build_packages=(
  build-essential cmake ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libjavascriptcoregtk-4.1-dev
  libsecret-1-dev libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libsimdjson-dev libbrotli-dev libicu-dev
  libdbus-1-dev libcairo2-dev libgdk-pixbuf-2.0-dev
)
run_packages=(speech-dispatcher xdg-utils ca-certificates)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  xvfb xauth openbox x11-utils xdotool wmctrl imagemagick dbus dbus-x11 gnome-keyring libsecret-tools
  python3 openssl iproute2 util-linux procps psmisc brotli pulseaudio nodejs desktop-file-utils
)

want=("${build_packages[@]}" "${run_packages[@]}")
if [ "${1:-}" = "--tests" ]; then
  want+=("${test_packages[@]}")
fi

missing=()
for pkg in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
echo "installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
