#!/usr/bin/env bash
# The full kill test: a5convert-cli.exe with --progress over an export of 400 appointments,
# killed without warning (TerminateProcess) at seeded random moments, 32 times, and the same
# command run again each time until it is done; then once more, which must say "already
# converted". In process and through the stand-in as a local server, each in a Wine prefix
# of its own. Prints each test's figures (kills, duplicates, appointments in part); exit code
# 0 when both passed. ctest runs the same tests with a handful of kills.
#   scripts/kill-resume.sh [APPOINTMENTS [KILLS [SEED]]]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

export A5_KILL_APPOINTMENTS=${1:-400} A5_KILL_COUNT=${2:-32} A5_KILL_SEED=${3:-14}
build=$root/build/windows-x64
[[ -f $build/build.ninja ]] || cmake --preset windows-x64 >/dev/null
cmake --build --preset windows-x64 \
  --target a5convert-cli standin standin_server cli_tests localserver_tests >/dev/null

work=$build/kill-resume
mkdir -p "$work"
in_process=$work/wineprefix
local_prefix=$work/local-wineprefix
state=$work/xvfb.state
stop() {
  cmake/wine-run.sh --prefix "$in_process" --stop-server >/dev/null 2>&1 || true
  tests/localserver/local-rig.sh stop "$state" "$local_prefix" >/dev/null 2>&1 || true
}
trap stop EXIT

status=0
echo "kill-resume: $A5_KILL_APPOINTMENTS appointments, $A5_KILL_COUNT kills, seed $A5_KILL_SEED"
cmake/wine-run.sh --prefix "$in_process" --start-server >/dev/null
scripts/wine-prefix.sh "$in_process" "$build/standin/standin.dll" >/dev/null
cmake/wine-run.sh --prefix "$in_process" "$build/tests/cli/cli_tests.exe" \
  --gtest_filter='CliKill.*' >"$work/in-process.log" 2>&1 || status=1
grep -E 'kill-resume|Failure|^run |only|FAILED|PASSED' "$work/in-process.log" || true

tests/localserver/local-rig.sh start "$state" "$local_prefix" \
  "$build/standin/standin_server.exe" "$build/tests/localserver/work/settings.txt" >/dev/null
tests/app/e2e/with-display.sh "$state" cmake/wine-run.sh --prefix "$local_prefix" \
  "$build/tests/localserver/localserver_tests.exe" --gtest_filter='CommandLineKills.*' \
  >"$work/local-server.log" 2>&1 || status=1
grep -E 'kill-resume|Failure|^run |only|FAILED|PASSED' "$work/local-server.log" || true
exit $status
