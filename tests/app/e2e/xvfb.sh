#!/usr/bin/env bash
# The X display of the end-to-end tests, on the first free display number.
#   xvfb.sh start STATE_FILE   starts Xvfb, writes ":N PID" into STATE_FILE
#   xvfb.sh stop STATE_FILE    stops it
set -euo pipefail
action=$1
state=$2

stop() {
  [[ -f $state ]] || return 0
  read -r _ pid <"$state"
  kill "$pid" 2>/dev/null || true
  rm -f "$state"
}

start() {
  stop
  for n in $(seq 90 189); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    # Its output goes to a file: CTest waits for every holder of its pipe to end.
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$state.log" 2>&1 </dev/null &
    local pid=$!
    for _ in $(seq 200); do
      [[ -e /tmp/.X11-unix/X$n ]] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    if [[ -e /tmp/.X11-unix/X$n ]] && kill -0 "$pid" 2>/dev/null; then
      echo ":$n $pid" >"$state"
      echo "Xvfb on :$n"
      return 0
    fi
  done
  echo "$0: no free X display number" >&2
  return 1
}

case $action in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop STATE_FILE" >&2; exit 2 ;;
esac
