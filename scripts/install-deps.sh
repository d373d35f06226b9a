#!/usr/bin/env bash
# Installs whatever Fadewell needs to build, run and test on Debian 12, and nothing that is
# already there. Runs as root (or through sudo when available).
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config git ca-certificates
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
    nlohmann-json3-dev libpugixml-dev libcurl4-openssl-dev libpulse-dev libx11-dev libxtst-dev libxi-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    dbus dbus-bin pulseaudio pulseaudio-utils xvfb xdotool x11-utils x11-xkb-utils x11-apps openssl
    trayer imagemagick
    python3
    dpkg-dev file binutils lintian desktop-file-utils appstream man-db gzip
    clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
fi

# libdbus refuses to start a session bus without a machine id.
if [ ! -s /etc/machine-id ] && [ ! -s /var/lib/dbus/machine-id ]; then
    as_root dbus-uuidgen --ensure
fi
