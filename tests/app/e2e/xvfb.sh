#!/usr/bin/env bash
# The X display of the end-to-end tests, on a free display number.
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
  mkdir -p "$(dirname "$state")"
  # Xvfb picks a free display number itself and writes it to the descriptor: rigs of two
  # build trees started at once never take the same one. Its output goes to a file: CTest
  # waits for every holder of its pipe to end.
  rm -f "$state.number"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$state.number" >"$state.log" 2>&1 \
    </dev/null &
  local pid=$! n=
  for _ in $(seq 200); do
    n=$(tr -dc 0-9 <"$state.number")
    [[ -n $n && -e /tmp/.X11-unix/X$n ]] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  rm -f "$state.number"
  if [[ -n $n && -e /tmp/.X11-unix/X$n ]] && kill -0 "$pid" 2>/dev/null; then
    echo ":$n $pid" >"$state"
    echo "Xvfb on :$n"
    return 0
  fi
  kill "$pid" 2>/dev/null || true
  echo "$0: Xvfb did not start (see $state.log)" >&2
  return 1
}

case $action in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop STATE_FILE" >&2; exit 2 ;;
esac
