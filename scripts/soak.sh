#!/usr/bin/env bash
# The full soak: one converter process under Wine converts through its window, 1,000 times by
# default, against the in-process stand-in, with faults injected at random, on a private Xvfb
# display and in a Wine prefix of its own. Prints the seed, the counters every 100 runs and
# the figures; exit code 0 when it passed. Further options go to the driver (soak_driver.cpp).
#   scripts/soak.sh [RUNS [SEED [OPTION...]]]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/setup.sh >/dev/null

build=$root/build/windows-x64
[[ -f $build/build.ninja ]] || cmake --preset windows-x64 >/dev/null
cmake --build --preset windows-x64 --target a5convert standin soak_driver \
  >"$build/soak-build.log" || { cat "$build/soak-build.log"; exit 1; }

soak=$build/soak
mkdir -p "$soak"
state=$soak/xvfb.state
prefix=$soak/wineprefix
trap 'tests/app/e2e/e2e-rig.sh stop "$state" "$prefix" >/dev/null' EXIT
tests/app/e2e/e2e-rig.sh start "$state" "$prefix" "$build/standin/standin.dll" >/dev/null
read -r display _ <"$state"

arguments=(--runs "${1:-1000}" --work "$soak/work")
[[ -n ${2:-} ]] && arguments+=(--seed "$2")
arguments+=("${@:3}")
# Straight through wine rather than cmake/wine-run.sh, so that the progress shows as it comes:
# the rig has booted Wine's services already, so none of them holds on to this output.
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d DISPLAY=$display
wine "$build/tests/app/e2e/soak/soak_driver.exe" "${arguments[@]}"
