#!/usr/bin/env bash
# Runs a Windows program under Wine in a private prefix; CTest's emulator for Windows builds.
#
#   wine-run.sh [--prefix DIR] PROGRAM.exe [ARGS...]   run a program, pass on its exit code
#   wine-run.sh [--prefix DIR] --start-server          a persistent wineserver, services booted
#   wine-run.sh [--prefix DIR] --stop-server           stop that wineserver and its processes
#
# The prefix is DIR, else $WINEPREFIX, else "wineprefix" in the build tree that holds PROGRAM.
# It is created on first use (under a lock, so parallel first runs are safe).
#
# Wine's service processes inherit the standard output of whichever Wine process booted them
# and keep it open for the wineserver's lifetime, so a reader waiting for end of file (CTest,
# $(...), a pipe) could wait until they exit. The program's output therefore goes to files
# first and is copied to our own output once it has ended; Wine's own chatter goes to a log
# beside the prefix.
set -euo pipefail

prefix=${WINEPREFIX:-}
if [[ ${1:-} == --prefix ]]; then
  prefix=$2
  shift 2
fi
if [[ $# -eq 0 ]]; then
  echo "usage: $0 [--prefix DIR] (PROGRAM.exe [ARGS...] | --start-server | --stop-server)" >&2
  exit 2
fi

find_build_tree() {
  local dir
  dir=$(cd "$(dirname "$1")" && pwd)
  while [[ $dir != / ]]; do
    [[ -f $dir/CMakeCache.txt ]] && { echo "$dir"; return; }
    dir=$(dirname "$dir")
  done
  return 1
}

if [[ -z $prefix ]]; then
  if [[ $1 == --* ]] || ! build_tree=$(find_build_tree "$1"); then
    echo "$0: no prefix: pass --prefix DIR or set WINEPREFIX" >&2
    exit 2
  fi
  prefix=$build_tree/wineprefix
fi
mkdir -p "$(dirname "$prefix")"
prefix=$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
# No menu entries or file associations from the test prefix in the desktop of whoever runs it.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-winemenubuilder.exe=d}
wine_log=$prefix.log

ensure_prefix() {
  [[ -f $prefix/.a5-ready ]] && return
  (
    flock 9
    if [[ ! -f $prefix/.a5-ready ]]; then
      echo "wine-run: creating the prefix $prefix" >&2
      wineboot -i >>"$wine_log" 2>&1 </dev/null
      touch "$prefix/.a5-ready"
    fi
  ) 9>"$prefix.lock"
}

start_server() {
  if ! wineserver -p >>"$wine_log" 2>&1 </dev/null; then
    # One runs already. A short-lived one (test discovery) ends by itself within seconds;
    # a persistent one left by an interrupted run does not, and is ended.
    if ! timeout 30 wineserver -w >>"$wine_log" 2>&1 </dev/null; then
      wineserver -k >>"$wine_log" 2>&1 </dev/null || true
      wineserver -w >>"$wine_log" 2>&1 </dev/null || true
    fi
    wineserver -p >>"$wine_log" 2>&1 </dev/null
  fi
  # Boot the services now, so that they hold the log open and not a test's output.
  wine wineboot >>"$wine_log" 2>&1 </dev/null
}

stop_server() {
  wineserver -k >>"$wine_log" 2>&1 </dev/null || true
  wineserver -w >>"$wine_log" 2>&1 </dev/null || true
}

# Debian's `wine` starts the 32-bit loader whenever 32-bit Wine is installed; that loader hands
# a 64-bit program on through start.exe, which under load now and then fails to start it
# ("ShellExecuteEx failed: Internal error."). A 64-bit program file is started by the 64-bit
# loader itself, which starts 32-bit children with the loader beside it.
loader_for() {
  local wine64=/usr/lib/wine/wine64 offset
  if [[ -x $wine64 && -x /usr/lib/wine/wine && -f $1 ]]; then
    offset=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ')
    if [[ -n $offset && $(od -An -tx2 -j$((offset + 4)) -N2 "$1" | tr -d ' ') == 8664 ]]; then
      echo "$wine64"
      return
    fi
  fi
  echo wine
}

# A GoogleTest program has written its first lines, flushed, before any test of it runs, so one
# that fails having written nothing never got to a test: under load Wine now and then fails to
# start a process, silently, in about a second (seen once in 548 tests on 2 cores). Such a
# start is tried once more and said; a test that ran and failed is never run again.
is_gtest_program() {
  local arg
  for arg in "${@:2}"; do [[ $arg == --gtest_* ]] && return 0; done
  return 1
}

run_program() {
  local status=0 loader
  program_out=$(mktemp)
  program_err=$(mktemp)
  trap 'rm -f "$program_out" "$program_err"' EXIT
  loader=$(loader_for "$1")
  [[ $loader == wine ]] || export WINELOADER=$loader
  "$loader" "$@" >"$program_out" 2>"$program_err" || status=$?
  if ((status != 0)) && [[ ! -s $program_out && ! -s $program_err ]] && is_gtest_program "$@"; then
    echo "wine-run: $(basename "$1") ended with exit status $status before writing a line," \
      "so before any test: started once more" >&2
    status=0
    "$loader" "$@" >"$program_out" 2>"$program_err" || status=$?
  fi
  cat "$program_out"
  cat "$program_err" >&2
  if ((status != 0)) && [[ ! -s $program_out && ! -s $program_err ]]; then
    echo "wine-run: $(basename "$1") ended with exit status $status and wrote nothing" >&2
  fi
  return "$status"
}

ensure_prefix
case $1 in
  --start-server) start_server ;;
  --stop-server) stop_server ;;
  *) run_program "$@" ;;
esac
