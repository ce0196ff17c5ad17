#!/usr/bin/env bash
# The posting figure as a markdown table row:
#   | target | figure | baseline figure | ratio | goal | met or NOT MET |
# the run's posting loop (PostToSV, record after record) against a bare loop that makes the
# same COM calls with the same arguments, under Wine with the in-process stand-in server and
# its journal off.
#
#   bench/posting-compare.sh [--journal] [ROUNDS [APPOINTMENTS]]    ROUNDS >= 5 (default 7)
#
# With --journal the row is instead the run's posting loop with the stand-in's journal on
# against the same loop with it off (what a test that journals pays; no goal).
#
# Builds posting_benchmark and the stand-in in build/windows-x64 and runs them in a prefix
# of their own (build/windows-x64/bench-wineprefix) with the stand-in registered. The loops
# alternate round by round; the ratio is the median of the rounds' ratios.
set -euo pipefail
cd "$(dirname "$0")/.."

journal=false
if [[ ${1:-} == --journal ]]; then
  journal=true
  shift
fi
rounds=${1:-7}
appointments=${2:-2000}
if ((rounds < 5)); then
  echo "$0: at least 5 rounds" >&2
  exit 2
fi
build=build/windows-x64
prefix=$build/bench-wineprefix

{
  [[ -f $build/CMakeCache.txt ]] || cmake --preset windows-x64
  cmake --build --preset windows-x64 --target posting_benchmark standin
} >&2

wine_run=cmake/wine-run.sh
"$wine_run" --prefix "$prefix" --start-server >&2
trap '"$wine_run" --prefix "$prefix" --stop-server >&2' EXIT
scripts/wine-prefix.sh "$prefix" "$build/standin/standin.dll" >&2

journal_file=()
$journal && journal_file=("Z:$PWD/$build/bench/posting-journal.txt")
results=$(env -u A5_STANDIN_JOURNAL -u A5_STANDIN_FAIL \
  "$wine_run" --prefix "$prefix" "$build/bench/posting_benchmark.exe" "$appointments" "$rounds" \
  "${journal_file[@]}")
echo "$results" >&2
rm -f "$build/bench/posting-journal.txt"

if $journal; then
  python3 - "$results" <<'PY'
import sys

values = dict(item.split("=") for item in sys.argv[1].split())
count = int(values["appointments"])
on, off = float(values["journal_on"]), float(values["journal_off"])
print(f"| Posting under Wine, {count} appointments, in-process stand-in with its journal on "
      f"| {on * 1e6 / count:.1f} us per appointment "
      f"| journal off {off * 1e6 / count:.1f} us per appointment "
      f"| {float(values['ratio']):.2f}x (rounds {float(values['lowest']):.2f}x to "
      f"{float(values['highest']):.2f}x) | (for comparison) | - |")
PY
  exit 0
fi

python3 - "$results" <<'PY'
import sys

values = dict(item.split("=") for item in sys.argv[1].split())
ratio = float(values["ratio"])
count = int(values["appointments"])
run, bare = float(values["run_loop"]), float(values["bare_loop"])
print(f"| 7. Posting under Wine, {count} appointments (in-process stand-in, journal off) "
      f"| {run * 1e6 / count:.1f} us per appointment "
      f"| bare loop {bare * 1e6 / count:.1f} us per appointment "
      f"| {ratio:.2f}x | <= 1.1x | {'met' if ratio <= 1.1 else 'NOT MET'} |")
PY
