#!/usr/bin/env bash
# The cost of the ledger as a markdown table row:
#   | target | figure | baseline figure | ratio | goal | met or NOT MET |
# a5convert-cli.exe converting one export with a ledger (a new one each time, an entry after
# every appointment) against the same command with --no-ledger, under Wine with the
# in-process stand-in server and its journal off. Whole runs of the program, wall time. Every
# timed run must end with exit code 0 and say it created every appointment: a refused run is
# quick, and would pass for a cheap one.
#
#   bench/ledger-compare.sh [ROUNDS [APPOINTMENTS]]    ROUNDS >= 5 (default 7)
#
# Builds a5convert-cli and the stand-in in build/windows-x64 and runs them in a prefix of
# their own (build/windows-x64/bench-wineprefix) with the stand-in registered. The two
# commands alternate round by round; the ratio is the median of the rounds' ratios, and their
# spread goes to standard error. A run of 20,000 appointments is now mostly Wine's start-up
# (about 0.3 s of posting in 0.7 s): give more appointments to see the posting's cost.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=${1:-7}
appointments=${2:-20000}
if ((rounds < 5)); then
  echo "$0: at least 5 rounds" >&2
  exit 2
fi
build=build/windows-x64
prefix=$build/bench-wineprefix
work=$build/bench-ledger

{
  [[ -f $build/CMakeCache.txt ]] || cmake --preset windows-x64
  cmake --build --preset windows-x64 --target a5convert-cli standin
} >&2

wine_run=cmake/wine-run.sh
"$wine_run" --prefix "$prefix" --start-server >&2
trap '"$wine_run" --prefix "$prefix" --stop-server >&2' EXIT
scripts/wine-prefix.sh "$prefix" "$build/standin/standin.dll" >&2

mkdir -p "$work"
python3 - "$work/export.txt" "$appointments" <<'PY'
import sys
path, count = sys.argv[1], int(sys.argv[2])
with open(path, "wb") as out:
    out.write(b'"Private","Category","Start","End","Text","Notes","Owner","Alarm"\r\n')
    for i in range(1, count + 1):
        out.write(b'0,"alpha","2001-06-04 14:00","2001-06-04 15:30","Appointment %d",'
                  b'"beta","gamma",0\r\n' % i)
PY

export_file="Z:$(echo "$PWD/$work/export.txt" | tr / '\\')"
ledger_file="${export_file%export.txt}appointments.ledger"
# Every timed run on the same core: on a shared machine the cores need not be equally fast
# (one ran a whole conversion far slower than the other here), and a run that landed on
# the slower one would count as the cost of the ledger, or hide it.
cpu=$(python3 -c 'import os; print(max(os.sched_getaffinity(0)))')
run() {  # prints the wall time of one run in seconds
  local start end code=0
  rm -f "$work/appointments.ledger"
  start=$(date +%s%N)
  env -u A5_STANDIN_JOURNAL -u A5_STANDIN_FAIL -u A5CONVERT_LEDGER \
    taskset -c "$cpu" "$wine_run" --prefix "$prefix" "$build/src/cli/a5convert-cli.exe" \
    --quiet "$@" "$export_file" >"$work/out.txt" 2>&1 || code=$?
  end=$(date +%s%N)
  if ((code != 0)) || ! grep -q "^Appointments created: $appointments" "$work/out.txt"; then
    echo "$0: a run with '$*' did not create every appointment (exit code $code):" >&2
    cat "$work/out.txt" >&2
    exit 1
  fi
  echo "$(((end - start) / 1000))e-6"
}
run --no-ledger >/dev/null  # warm-up
times=()
for ((round = 0; round < rounds; round++)); do
  without=$(run --no-ledger)
  with=$(run --ledger "$ledger_file")
  echo "round $((round + 1)): without ${without} s, with ${with} s" >&2
  times+=("$without" "$with")
done

python3 - "$appointments" "${times[@]}" <<'PY'
import statistics, sys

count = int(sys.argv[1])
values = [float(v) for v in sys.argv[2:]]
pairs = list(zip(values[0::2], values[1::2]))
ratios = sorted(w / wo for wo, w in pairs)
ratio = statistics.median(ratios)
quartiles = statistics.quantiles(ratios, n=4)
print(f"round ratios: lowest {ratios[0]:.3f}x, quartiles {quartiles[0]:.3f}x "
      f"{quartiles[1]:.3f}x {quartiles[2]:.3f}x, highest {ratios[-1]:.3f}x", file=sys.stderr)
without = statistics.median(wo for wo, _ in pairs)
with_progress = statistics.median(w for _, w in pairs)
print(f"| 9. Posting with the ledger under Wine, {count} appointments (whole runs of "
      f"a5convert-cli, in-process stand-in, journal off) | {with_progress:.2f} s "
      f"| with --no-ledger {without:.2f} s | {ratio:.3f}x | <= 1.05x "
      f"| {'met' if ratio <= 1.05 else 'NOT MET'} |")
PY
