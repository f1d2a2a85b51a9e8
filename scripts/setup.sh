#!/usr/bin/env bash
# Installs the Debian packages Kestrune builds with, only those missing.
# Quiet and quick when everything is already there. Needs root (or sudo).
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libtbb-dev libeigen3-dev libhwy-dev libbrotli-dev
  nlohmann-json3-dev libcpp-httplib-dev libssl-dev libsqlite3-dev
  libwebkit2gtk-4.1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth dbus curl
  clang libclang-rt-14-dev clang-format-14 python3
  chromium fonts-noto-cjk fonts-lohit-deva xdotool
  python3-distributed python3-dask python3-tqdm python3-matplotlib python3-pytest
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# The interface is built with Node.js and npm; a Node.js that ships its own npm
# counts, so only ask for the Debian packages when either command is absent.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
