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

# The run's last line counts every test: each CTest case, and each check script as one. The
# closing line of one suite alone would tell a reader (or CI) only of that suite, and the i686
# one is all skips on a machine without 32-bit Wine.
passed=0 failed=0 skipped=0
junit=$PWD/build/junit
rm -rf "$junit" && mkdir -p "$junit"
totals() { printf '\ntotal: %d passed, %d failed, %d skipped\n' "$passed" "$failed" "$skipped"; }
# tally_junit FILE: adds the counts of one CTest run, from the JUnit file it wrote.
tally_junit() {
  local tests fails skips disabled
  tests=$(junit_count tests "$1")
  fails=$(junit_count failures "$1")
  skips=$(junit_count skipped "$1")
  disabled=$(junit_count disabled "$1")
  passed=$((passed + tests - fails - skips - disabled))
  failed=$((failed + fails)) skipped=$((skipped + skips + disabled))
}
# junit_count ATTRIBUTE FILE: the test suite's count (CTest writes one attribute a line).
junit_count() {
  local count
  count=$(sed -n "s/^[[:space:]]*$1=\"\([0-9]*\)\".*/\1/p" "$2" | head -n 1)
  [[ -n $count ]] || { echo "no count of $1 in $2" >&2; return 1; }
  echo "$count"
}
# run_ctest NAME ARGS...: one CTest run, counted.
run_ctest() {
  local name=$1 status=0
  shift
  ctest "$@" --output-junit "$junit/$name.xml" || status=$?
  tally_junit "$junit/$name.xml"
  ((status == 0)) || { totals; return "$status"; }
}
# check COMMAND...: a check script, counted as one test; exit code 77 is a skip, shown as one.
check() {
  local status=0
  "$@" || status=$?
  if ((status == 77)); then
    echo "SKIPPED: $(basename "$1") (the reason is above)"
    skipped=$((skipped + 1))
  elif ((status != 0)); then
    failed=$((failed + 1))
    totals
    return "$status"
  else
    passed=$((passed + 1))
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
# The i686 suite first, so that its log is printed first: on a machine without 32-bit Wine its
# CTest run closes on skips alone, and a reader of the last closing line (CI among them) would
# take the whole run for one that ran no test.
suites=(windows-x86 windows-x64)
suite_pids=()
# Under load, 32-bit Wine's own loader now and then crashes as a process ends, after the test
# has passed ("Segmentation fault" from wine-run.sh, 2 of 544 tests once on 2 cores): a failed
# i686 test is run once more, and the log shows both runs. A test that fails twice fails.
suite_options=("--repeat until-pass:2" "")
for i in "${!suites[@]}"; do
  # shellcheck disable=SC2086  # the options are words
  ctest --preset "${suites[$i]}" -j "$wine_jobs" ${suite_options[$i]} \
    --output-junit "$junit/${suites[$i]}.xml" >"build/${suites[$i]}-tests.log" 2>&1 &
  suite_pids+=($!)
done
# A step that fails below ends the run: the suites with it.
trap 'kill "${suite_pids[@]}" 2>/dev/null || true' EXIT

for preset in native native-asan; do
  step "$preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  run_ctest "$preset" --preset "$preset" -j "$jobs"
done

step "fuzz (short runs)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
run_ctest fuzz --test-dir build/fuzz --output-on-failure -j "$jobs"

step "linux-x86 (the core and the preview tool as 32-bit code, tests under qemu-i386)"
cmake --preset linux-x86 >/dev/null
cmake --build --preset linux-x86
run_ctest linux-x86 --preset linux-x86 -j "$jobs"

step "the release made twice and compared (its checks come after the Windows tests)"
check tests/release/guide-to-text-test.sh
check tests/release/release-refusal-test.sh
rm -rf build/release-check/out
support=release-check@example.org  # any address but the placeholder, which is refused
check scripts/release.sh --support-email "$support" --check build/release-check/out

step "the Windows tests' results"
suite_failed=0
for i in "${!suites[@]}"; do
  status=0
  wait "${suite_pids[$i]}" || status=$?
  printf '\n--- %s (exit code %d)\n' "${suites[$i]}" "$status"
  cat "build/${suites[$i]}-tests.log"
  tally_junit "$junit/${suites[$i]}.xml"
  ((status == 0)) || suite_failed=1
done
trap - EXIT
((suite_failed == 0)) || { totals; exit 1; }

step "the two builds beside each other (mixed servers, one ledger)"
check tests/groupware/mixed-builds-test.sh build/windows-x64 build/windows-x86 \
  build/mixed-builds

step "the release checked: started, installed and signed under Wine"
release=build/release-check/out/a5convert-*
check tests/release/check-release.sh --support-email "$support" \
  --run build/windows-x64/tests/release/window_check.exe $release-windows-x86_64-unsigned.zip
if why=$(scripts/wine32-check.sh wine); then
  check tests/release/check-release.sh --support-email "$support" \
    --run build/windows-x86/tests/release/window_check.exe $release-windows-i686-unsigned.zip
else
  echo "SKIPPED: the i686 programs are not started: $why"
  skipped=$((skipped + 1))
  check tests/release/check-release.sh --support-email "$support" $release-windows-i686-unsigned.zip
fi
check tests/release/check-msi.sh --support-email "$support" $release-windows-x86_64-unsigned.msi
check tests/release/check-msi.sh --support-email "$support" $release-windows-i686-unsigned.msi
check tests/release/msi-install-test.sh build/windows-x64/standin/standin.dll \
  $release-windows-x86_64-unsigned.msi
check tests/release/msi-install-test.sh build/windows-x86/standin/standin.dll \
  $release-windows-i686-unsigned.msi
check tests/release/signing-test.sh build/windows-x64/tests/release/window_check.exe
step "every test passed"
totals
