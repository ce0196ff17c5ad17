#!/usr/bin/env bash
# Sets everything up and runs every test: the native core with and without sanitizers, short
# fuzz runs, the Windows x86_64 and i686 builds with their tests under Wine (the i686 ones
# where this machine runs 32-bit Wine; elsewhere they show as skipped, with the reason), the
# two builds beside each other, and the 32-bit Linux build under qemu-i386; then the release's
# ZIPs and MSIs are made, made again to show they are reproducible, and checked; each MSI is
# installed, upgraded and removed under Wine, and a release is signed with a throwaway
# certificate.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

jobs=$(nproc)
# The Windows suites wait on Wine far more than they compute: six at a time even on two cores,
# so that the rigs' long runs (the soak, the kills, the 100 MB export) do not queue.
wine_jobs=$((jobs > 6 ? jobs : 6))
started=$SECONDS
step() { printf '\n=== %s (at %d s)\n' "$*" $((SECONDS - started)); }
# skippable COMMAND...: exit code 77 is a skip, shown as one; any other failure fails.
skippable() {
  local status=0
  "$@" || status=$?
  if ((status == 77)); then
    echo "SKIPPED: $(basename "$1") (the reason is above)"
  elif ((status != 0)); then
    return "$status"
  fi
}

for preset in native native-asan; do
  step "$preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j "$jobs"
done

step "fuzz (short runs)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
ctest --test-dir build/fuzz --output-on-failure -j "$jobs"

step "windows-x64 and windows-x86 builds"
for preset in windows-x64 windows-x86; do
  cmake --preset "$preset" >"build/$preset-configure.log"
  grep -F "tests are skipped" "build/$preset-configure.log" || true
  cmake --build --preset "$preset"
done

# The two suites side by side, each in its own prefixes and on its own displays: most of
# their time is spent waiting for Wine's processes and windows.
step "windows-x64 and windows-x86 tests under Wine, side by side"
suite_status=()
for preset in windows-x64 windows-x86; do
  ctest --preset "$preset" -j "$wine_jobs" >"build/$preset-tests.log" 2>&1 &
  suite_status+=($!)
done
failed=0
for i in 0 1; do
  preset=$([[ $i == 0 ]] && echo windows-x64 || echo windows-x86)
  status=0
  wait "${suite_status[$i]}" || status=$?
  printf '\n--- %s (exit code %d)\n' "$preset" "$status"
  cat "build/$preset-tests.log"
  ((status == 0)) || failed=1
done
((failed == 0))

step "the two builds beside each other (mixed servers, one ledger)"
skippable tests/groupware/mixed-builds-test.sh build/windows-x64 build/windows-x86 \
  build/mixed-builds

step "linux-x86 (the core and the preview tool as 32-bit code, tests under qemu-i386)"
cmake --preset linux-x86 >/dev/null
cmake --build --preset linux-x86
ctest --preset linux-x86 -j "$jobs"

step "release (ZIPs and MSIs made twice and compared, then checked and installed under Wine)"
tests/release/guide-to-text-test.sh
tests/release/release-refusal-test.sh
rm -rf build/release-check/out
support=release-check@example.org  # any address but the placeholder, which is refused
scripts/release.sh --support-email "$support" --check build/release-check/out
release=build/release-check/out/a5convert-*
tests/release/check-release.sh --support-email "$support" \
  --run build/windows-x64/tests/release/window_check.exe $release-windows-x86_64-unsigned.zip
if why=$(scripts/wine32-check.sh wine); then
  tests/release/check-release.sh --support-email "$support" \
    --run build/windows-x86/tests/release/window_check.exe $release-windows-i686-unsigned.zip
else
  echo "The i686 programs are not started: $why"
  tests/release/check-release.sh --support-email "$support" $release-windows-i686-unsigned.zip
fi
tests/release/check-msi.sh --support-email "$support" $release-windows-x86_64-unsigned.msi
tests/release/check-msi.sh --support-email "$support" $release-windows-i686-unsigned.msi
tests/release/msi-install-test.sh build/windows-x64/standin/standin.dll \
  $release-windows-x86_64-unsigned.msi
skippable tests/release/msi-install-test.sh build/windows-x86/standin/standin.dll \
  $release-windows-i686-unsigned.msi
tests/release/signing-test.sh build/windows-x64/tests/release/window_check.exe
step "every test passed"
