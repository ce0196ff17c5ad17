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
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  # wine32 is never wanted: this kernel runs no 32-bit code, and wine picks wine64 alone.
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi
