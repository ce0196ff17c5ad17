#!/usr/bin/env bash
# Sets everything up and runs every test: the native core with and without sanitizers, short
# fuzz runs, the Windows x86_64 build under Wine, and the i686 build (compiled and linked only);
# then the release ZIPs are made and checked.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

step() { printf '\n=== %s\n' "$*"; }

for preset in native native-asan; do
  step "$preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

step "fuzz (short runs)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
ctest --test-dir build/fuzz --output-on-failure

step "windows-x64 (tests under Wine)"
cmake --preset windows-x64 >/dev/null
cmake --build --preset windows-x64
ctest --preset windows-x64

step "windows-x86 (build only: this machine cannot run 32-bit code)"
cmake --preset windows-x86 >/dev/null
cmake --build --preset windows-x86

step "linux-x86 (the core and the preview tool as 32-bit code, tests under qemu-i386)"
cmake --preset linux-x86 >/dev/null
cmake --build --preset linux-x86
ctest --preset linux-x86

step "release (both ZIPs made and checked; the x86_64 one run under Wine)"
tests/release/guide-to-text-test.sh
rm -rf build/release-check/out
scripts/release.sh build/release-check/out
tests/release/check-release.sh --run build/windows-x64/tests/release/window_check.exe \
  build/release-check/out/*-windows-x86_64.zip
tests/release/check-release.sh build/release-check/out/*-windows-i686.zip
