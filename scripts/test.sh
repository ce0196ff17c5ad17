#!/usr/bin/env bash
# Sets everything up and runs every test: the Windows x86_64 and i686 builds with their tests
# under Wine (the i686 ones where this machine runs 32-bit Wine; elsewhere they show as
# skipped, with the reason), which run in the background while the native core is tested with
# and without sanitizers, the fuzz targets run briefly, the 32-bit Linux build is tested under
# qemu-i386 and the release's ZIPs and MSIs are made twice to show they are reproducible; then
# the two Windows builds beside each other, and the release checked: its programs started,
# each MSI installed, upgraded and removed under Wine, and a release signed with a throwaway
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

# The Windows builds first: their two suites then run in the background, each in its own
# prefixes and on its own displays, while the CPU-bound steps below build and test. The suites
# spend most of their time waiting for Wine's processes and windows.
step "windows-x64 and windows-x86 builds"
mkdir -p build
for preset in windows-x64 windows-x86; do
  cmake --preset "$preset" >"build/$preset-configure.log" 2>&1 ||
    { cat "build/$preset-configure.log"; exit 1; }
  grep -F "tests are skipped" "build/$preset-configure.log" || true
  cmake --build --preset "$preset"
done

step "windows-x64 and windows-x86 tests under Wine start, side by side, in the background"
suites=(windows-x64 windows-x86)
suite_pids=()
# Under load, 32-bit Wine's own loader now and then crashes as a process ends, after the test
# has passed ("Segmentation fault" from wine-run.sh, 2 of 544 tests once on 2 cores): a failed
# i686 test is run once more, and the log shows both runs. A test that fails twice fails.
suite_options=("" "--repeat until-pass:2")
for i in "${!suites[@]}"; do
  # shellcheck disable=SC2086  # the options are words
  ctest --preset "${suites[$i]}" -j "$wine_jobs" ${suite_options[$i]} \
    >"build/${suites[$i]}-tests.log" 2>&1 &
  suite_pids+=($!)
done
# A step that fails below ends the run: the suites with it.
trap 'kill "${suite_pids[@]}" 2>/dev/null || true' EXIT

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

step "linux-x86 (the core and the preview tool as 32-bit code, tests under qemu-i386)"
cmake --preset linux-x86 >/dev/null
cmake --build --preset linux-x86
ctest --preset linux-x86 -j "$jobs"

step "the release made twice and compared (its checks come after the Windows tests)"
tests/release/guide-to-text-test.sh
tests/release/release-refusal-test.sh
rm -rf build/release-check/out
support=release-check@example.org  # any address but the placeholder, which is refused
scripts/release.sh --support-email "$support" --check build/release-check/out

step "the Windows tests' results"
failed=0
for i in "${!suites[@]}"; do
  status=0
  wait "${suite_pids[$i]}" || status=$?
  printf '\n--- %s (exit code %d)\n' "${suites[$i]}" "$status"
  cat "build/${suites[$i]}-tests.log"
  ((status == 0)) || failed=1
done
trap - EXIT
((failed == 0))

step "the two builds beside each other (mixed servers, one ledger)"
skippable tests/groupware/mixed-builds-test.sh build/windows-x64 build/windows-x86 \
  build/mixed-builds

step "the release checked: started, installed and signed under Wine"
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
