#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that
# are missing: apt-get update once, then apt-get install -y.
set -euo pipefail

packages=(
    g++ cmake make pkg-config clang clang-format libclang-rt-14-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libncurses-dev libadplug-dev libbinio-dev libsdl2-dev
    nasm binutils
    dosbox dosfstools mtools qemu-system-x86
    lhasa liblhasa-dev
    adplay sox tmux time bsdutils
    kbd console-setup-linux python3 python3-pil
    man-db groff-base
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "installing: ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
