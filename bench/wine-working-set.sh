#!/usr/bin/env bash
# The Windows program's peak working set (PeakWorkingSetSize, read by a driver while the
# program still runs) when it converts a made-up export of 1 MB and one of 100 MB through its
# window under Wine, against the in-process stand-in with the journal off; each conversion in
# a program process of its own. Prints one row of the performance table.
#   bench/wine-working-set.sh [BUILD_TREE]     default: build/windows-x64, configured
# The exports are made in the build tree and deleted afterwards.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/windows-x64}" && pwd)
goal_mib=8

cmake --build "$build" --target a5convert standin working_set_driver >"$build/working-set-build.log" ||
  { cat "$build/working-set-build.log"; exit 1; }

work=$build/bench/working-set
prefix=$work/wineprefix
state=$work/xvfb.state
mkdir -p "$work"
cleanup() {
  "$root/tests/app/e2e/e2e-rig.sh" stop "$state" "$prefix" >/dev/null 2>&1 || true
  rm -rf "$work/exports"
}
trap cleanup EXIT
"$root/tests/app/e2e/e2e-rig.sh" start "$state" "$prefix" "$build/standin/standin.dll" >/dev/null
read -r display _ <"$state"

DISPLAY=$display "$root/cmake/wine-run.sh" --prefix "$prefix" \
  "$build/tests/app/e2e/working_set_driver.exe" "$work/exports" 1 100 >"$work/peaks.txt"

# The driver fails unless every conversion posted every appointment; the counts go in the row.
field_of() { awk -v size="$1" -v field="$2" '$1 == size { print $field }' "$work/peaks.txt"; }
small=$(field_of 1 2)
large=$(field_of 100 2)
[[ -n $small && -n $large ]] || { echo "$0: no figures" >&2; cat "$work/peaks.txt" >&2; exit 1; }

awk -v small="$small" -v large="$large" -v goal="$goal_mib" \
  -v small_posted="$(field_of 1 3)" -v large_posted="$(field_of 100 3)" 'BEGIN {
  mib = 1024 * 1024
  difference = (large - small) / mib
  printf "| 5. Windows program peak working set, 100 MB vs 1 MB export (Wine) | %.1f MiB, %d appointments posted | %.1f MiB, %d appointments posted | %+.1f MiB | <= +%d MiB | %s |\n",
    large / mib, large_posted, small / mib, small_posted, difference, goal, difference <= goal ? "met" : "NOT MET"
}'
