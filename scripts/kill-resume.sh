#!/usr/bin/env bash
# The full kill test: the command-line converter and the window program, each in process and
# through the stand-in as a local server, killed without warning (TerminateProcess) at seeded
# random moments of every phase of their runs (start-up, ledger, pre-pass, posting, end), at
# least KILLS times each, and the same conversion started again each time until it is done;
# then once more, which must find everything converted before. Each export has APPOINTMENTS
# appointments (and 1,000,000 short lines that are passed over). Each in a Wine prefix of its
# own under build/windows-x64/kill-resume; prints each test's figures (kills by phase,
# duplicates, appointments in part, time); exit code 0 when all four passed. ctest runs the
# same tests with a handful of kills.
#   scripts/kill-resume.sh [APPOINTMENTS [KILLS [SEED]]]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

export A5_KILL_APPOINTMENTS=${1:-120} A5_KILL_COUNT=${2:-30} A5_KILL_SEED=${3:-14}
build=$root/build/windows-x64
[[ -f $build/build.ninja ]] || cmake --preset windows-x64 >/dev/null
cmake --build --preset windows-x64 --target a5convert a5convert-cli standin standin_server \
  cli_tests localserver_tests e2e_kill_driver >/dev/null

work=$build/kill-resume
mkdir -p "$work"
in_process=$work/wineprefix
window_prefix=$work/window-wineprefix
window_state=$work/window-xvfb.state
local_prefix=$work/local-wineprefix
state=$work/xvfb.state
stop() {
  cmake/wine-run.sh --prefix "$in_process" --stop-server >/dev/null 2>&1 || true
  tests/app/e2e/e2e-rig.sh stop "$window_state" "$window_prefix" >/dev/null 2>&1 || true
  tests/localserver/local-rig.sh stop "$state" "$local_prefix" >/dev/null 2>&1 || true
}
trap stop EXIT

status=0
show() { grep -E 'kill-resume|Failure|kill [0-9]|round|only|no kill|FAILED|PASSED' "$1" || true; }
echo "kill-resume: $A5_KILL_APPOINTMENTS appointments, at least $A5_KILL_COUNT kills each," \
  "seed $A5_KILL_SEED"
cmake/wine-run.sh --prefix "$in_process" --start-server >/dev/null
scripts/wine-prefix.sh "$in_process" "$build/standin/standin.dll" >/dev/null
cmake/wine-run.sh --prefix "$in_process" "$build/tests/cli/cli_tests.exe" \
  --gtest_filter='CliKill.*' >"$work/cli-in-process.log" 2>&1 || status=1
show "$work/cli-in-process.log"

tests/app/e2e/e2e-rig.sh start "$window_state" "$window_prefix" \
  "$build/standin/standin.dll" >/dev/null
tests/app/e2e/with-display.sh "$window_state" cmake/wine-run.sh --prefix "$window_prefix" \
  "$build/tests/app/e2e/e2e_kill_driver.exe" --gtest_filter='WindowKills.*' \
  >"$work/window-in-process.log" 2>&1 || status=1
show "$work/window-in-process.log"

tests/localserver/local-rig.sh start "$state" "$local_prefix" \
  "$build/standin/standin_server.exe" "$build/tests/localserver/work/settings.txt" >/dev/null
tests/app/e2e/with-display.sh "$state" cmake/wine-run.sh --prefix "$local_prefix" \
  "$build/tests/localserver/localserver_tests.exe" \
  --gtest_filter='CommandLineKills.*:WindowKills.*' >"$work/local-server.log" 2>&1 || status=1
show "$work/local-server.log"
exit $status
