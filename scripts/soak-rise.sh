#!/usr/bin/env bash
# Where the soak's slow rise of private bytes comes from: the same figure (the commit figure
# Wine gives, PagefileUsage) for each part of a faulted run on its own.
#   1. the soak with every run faulted by a member switch, by a missing export, and with none;
#   2. the converter's calls to the in-process stand-in alone, no window, failing or not;
#   3. the system's message box alone, as the program shows its default error box.
#   scripts/soak-rise.sh [RUNS [SEED]]        (200 runs, seed 7 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${1:-200}
seed=${2:-7}

for faults in "--fault-rate 1 --faults member" "--fault-rate 1 --faults missing" "--fault-rate 0"; do
  echo "== soak, $runs runs, $faults"
  # shellcheck disable=SC2086  # the options are meant to split
  scripts/soak.sh "$runs" "$seed" $faults | grep -E 'private bytes after the warm-up|soak (passed|FAILED)'
done

build=$root/build/windows-x64
cmake --build --preset windows-x64 --target fault_loop_driver box_loop_driver >/dev/null
rig=$build/soak-rise
mkdir -p "$rig"
trap 'tests/app/e2e/e2e-rig.sh stop "$rig/xvfb.state" "$rig/wineprefix" >/dev/null' EXIT
tests/app/e2e/e2e-rig.sh start "$rig/xvfb.state" "$rig/wineprefix" \
  "$build/standin/standin.dll" >/dev/null
read -r display _ <"$rig/xvfb.state"
export WINEPREFIX=$rig/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d \
  DISPLAY=$display
for rules in "" "Add=exception:The calendar is full" "Add=sfalse"; do
  echo "== the calls alone, 2000 postings, failure rules \"$rules\""
  wine "$build/tests/app/e2e/soak/fault_loop_driver.exe" 2000 "$rules" | tail -1
done
echo "== the message box alone, 500 boxes"
wine "$build/tests/app/e2e/soak/box_loop_driver.exe" 500 | tail -1
