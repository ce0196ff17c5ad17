#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages. Quick when all is there.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libgtest-dev libgmock-dev googletest libbenchmark-dev
  mingw-w64 g++-mingw-w64-x86-64 g++-mingw-w64-i686
  wine wine64 xvfb xauth imagemagick x11-utils
  g++-multilib qemu-user
  zip unzip pandoc faketime tmux ccache
  e2fsprogs libxxhash-dev
  chromium
  wixl msitools osslsigncode openssl
  nlohmann-json3-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
apt_install() {
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "$@" >/dev/null
}

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  apt_install "${missing[@]}"
fi

# The i686 programs run under Debian's 32-bit Wine, which only a kernel that runs 32-bit code
# can use: tried with a tiny static program. Elsewhere wine32's own programs would fail with
# "Exec format error", and wine picks wine64 alone.
if ! why=$("$(dirname "$0")/wine32-check.sh" kernel); then
  echo "32-bit Wine not installed: $why; the i686 programs' tests will show as skipped."
elif ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed"; then
  echo "Installing: wine32:i386 (this kernel runs 32-bit code)"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
  fi
  "${sudo_cmd[@]}" apt-get update -qq
  apt_install wine32:i386
fi
