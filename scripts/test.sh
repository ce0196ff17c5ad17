#!/usr/bin/env bash
# Sets everything up and runs every test: the native core with and without sanitizers, short
# fuzz runs, the Windows x86_64 build under Wine, and the i686 build (compiled and linked only);
# then the release's ZIPs and MSIs are made, made again to show they are reproducible, and
# checked; the x86_64 MSI is installed, upgraded and removed under Wine, and a release is
# signed with a throwaway certificate.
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

step "release (ZIPs and MSIs made twice and compared, then checked; the x86_64 ones under Wine)"
tests/release/guide-to-text-test.sh
tests/release/release-refusal-test.sh
rm -rf build/release-check/out
support=release-check@example.org  # any address but the placeholder, which is refused
scripts/release.sh --support-email "$support" --check build/release-check/out
release=build/release-check/out/a5convert-*
tests/release/check-release.sh --support-email "$support" \
  --run build/windows-x64/tests/release/window_check.exe $release-windows-x86_64-unsigned.zip
tests/release/check-release.sh --support-email "$support" $release-windows-i686-unsigned.zip
tests/release/check-msi.sh --support-email "$support" $release-windows-x86_64-unsigned.msi
tests/release/check-msi.sh --support-email "$support" $release-windows-i686-unsigned.msi
tests/release/msi-install-test.sh build/windows-x64/standin/standin.dll \
  $release-windows-x86_64-unsigned.msi
tests/release/signing-test.sh build/windows-x64/tests/release/window_check.exe
