#!/usr/bin/env bash
# The cross-process tests' rig: a Wine prefix of their own where the stand-in is registered as
# a local server (and not in process), its settings file named in the registry, and an Xvfb
# display on which that prefix's persistent wineserver and desktop start (the crash test
# works the real window).
#   local-rig.sh start STATE PREFIX standin_server.exe SETTINGS
#   local-rig.sh stop STATE PREFIX
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
action=$1
state=$2
prefix=$3

case $action in
  start)
    "$root/tests/app/e2e/xvfb.sh" start "$state"
    read -r display _ <"$state"
    export DISPLAY=$display
    "$root/cmake/wine-run.sh" --prefix "$prefix" --start-server
    mkdir -p "$(dirname "$5")"
    "$root/scripts/wine-prefix.sh" "$prefix" "$4" "$5"
    ;;
  stop)
    "$root/cmake/wine-run.sh" --prefix "$prefix" --stop-server
    "$root/tests/app/e2e/xvfb.sh" stop "$state"
    ;;
  *)
    echo "usage: $0 start STATE PREFIX standin_server.exe SETTINGS | stop STATE PREFIX" >&2
    exit 2
    ;;
esac
