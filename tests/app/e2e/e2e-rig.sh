#!/usr/bin/env bash
# The end-to-end tests' own rig: an Xvfb display and a Wine prefix whose persistent wineserver
# and desktop are started on that display, with the stand-in server registered. A prefix of
# their own, as a desktop process started without a display (by a console test, or regedit)
# would leave every window of that wineserver without a driver.
#   e2e-rig.sh start STATE PREFIX STANDIN.dll
#   e2e-rig.sh stop STATE PREFIX
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
action=$1
state=$2
prefix=$3

case $action in
  start)
    "$here/xvfb.sh" start "$state"
    read -r display _ <"$state"
    export DISPLAY=$display
    "$root/cmake/wine-run.sh" --prefix "$prefix" --start-server
    "$root/scripts/wine-prefix.sh" "$prefix" "$4"
    ;;
  stop)
    "$root/cmake/wine-run.sh" --prefix "$prefix" --stop-server
    "$here/xvfb.sh" stop "$state"
    ;;
  *)
    echo "usage: $0 start STATE PREFIX STANDIN.dll | stop STATE PREFIX" >&2
    exit 2
    ;;
esac
