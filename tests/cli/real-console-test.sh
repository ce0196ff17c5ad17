#!/usr/bin/env bash
# a5convert-cli.exe on a real console: Wine gives a program a console of its own in a tmux
# pane, whose screen tmux reads back and into which it types Ctrl+C. Run by CTest with the
# cross-process rig up (the stand-in as a local server, which the second check stops).
#
#   real-console-test.sh CLI.exe PREFIX SETTINGS WORK
#
# 1. The status line: rewritten in place (never more than one progress line on the screen, and
#    more than one text seen on it) and cut to the console's width (a pane 40 columns wide
#    shows 39 columns of it); gone when the summary comes.
# 2. The second Ctrl+C: with the server stopped in the middle of a call, the first Ctrl+C
#    cannot end the run; the second ends the program at once, with 0xC000013A.
# Exit code 77 (a skip) when tmux is missing.
set -euo pipefail
cli=$1
prefix=$2
settings=$3
work=$4/real-console

if ! command -v tmux >/dev/null; then
  echo "SKIP: tmux is not installed (scripts/setup.sh installs it): no real console to test in"
  exit 77
fi

rm -rf "$work"
mkdir -p "$work"
socket=$work/tmux.socket
tmux_() { tmux -S "$socket" "$@"; }
server_pid=
cleanup() {
  [[ -n $server_pid ]] && kill -CONT "$server_pid" 2>/dev/null || true
  tmux_ kill-server 2>/dev/null || true
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

header='"Private","Category","Start","End","Text","Notes","Owner","Alarm"'
numbered_export() {
  printf '%s\r\n' "$header"
  for ((i = 1; i <= $1; i++)); do
    printf '0,"alpha","2001-06-04 14:00","2001-06-04 15:30","Appointment %d","beta","gamma",0\r\n' "$i"
  done
}

windows_name() { echo "Z:${1//\//\\}"; }

# Starts the converter on EXPORT in a detached pane COLUMNS wide; its exit code goes to
# $work/exit once it ends. The pane stays, so its last screen can be read.
start_in_pane() {
  local columns=$1 export=$2
  rm -f "$work/exit"
  printf 'journal=%s\n' "$(windows_name "$work/journal.txt")" >"$settings"
  # A ledger of its own each time: the runs convert the same appointments.
  rm -f "$work/appointments.ledger"
  tmux_ new-session -d -s console -x "$columns" -y 20 \
    "cd '$work' && WINEPREFIX='$prefix' WINEDEBUG=-all \
     A5CONVERT_LEDGER='$(windows_name "$work/appointments.ledger")' wine '$cli' '$export'; \
     echo \$? >'$work/exit.part' && mv '$work/exit.part' '$work/exit'; sleep 600"
}
screen() { tmux_ capture-pane -p -t console; }
ended() { [[ -f $work/exit ]]; }
posted_at_least() {
  local posted
  posted=$(grep -c '^appointment ' "$work/journal.txt" 2>/dev/null || true)
  ((${posted:-0} >= $1))
}
wait_until() {  # wait_until SECONDS COMMAND...
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

# 1. The status line.
numbered_export 150 >"$work/export.txt"
start_in_pane 40 export.txt
seen=()
max_lines=0
while ! ended && ((${#seen[@]} < 200)); do
  shot=$(screen)
  lines=$(grep -c '% read' <<<"$shot" || true)
  ((lines > max_lines)) && max_lines=$lines
  status=$(grep -m1 '% read' <<<"$shot" | sed 's/ *$//' || true)
  [[ -n $status ]] && seen+=("$status")
  sleep 0.3
done
wait_until 120 ended || fail "the status-line run did not end"
final=$(screen)
distinct=$(printf '%s\n' "${seen[@]}" | sort -u | grep -c . || true)
if ((max_lines == 1 && distinct >= 2)); then
  pass "the status line is rewritten in place: $distinct texts seen, one line at a time"
else
  fail "the status line: $max_lines progress lines at once, $distinct texts seen" \
    "(one line, at least two texts expected); screens seen:"$'\n'"$(printf '%s\n' "${seen[@]}")"
fi
longest=$(printf '%s\n' "${seen[@]}" | awk '{ if (length > n) n = length } END { print n + 0 }')
if ((longest == 39)); then
  pass "the status line is cut to the console's width: 39 columns in a pane of 40"
else
  fail "the status line's longest text is $longest columns in a pane of 40 (39 expected):" \
    $'\n'"$(printf '%s\n' "${seen[@]}" | sort -u)"
fi
if grep -q '% read' <<<"$final" || ! grep -q '^Appointments created: 150' <<<"$final"; then
  fail "after the run the screen should hold the summary and no status line:"$'\n'"$final"
else
  pass "the status line is gone, the summary is there"
fi
[[ $(cat "$work/exit" 2>/dev/null) == 0 ]] || fail "the status-line run's exit code: $(cat "$work/exit")"
tmux_ kill-server

# 2. The second Ctrl+C, with a server that does not answer.
numbered_export 2000 >"$work/export.txt"
rm -f "$work/journal.txt"
start_in_pane 100 export.txt
wait_until 120 posted_at_least 3 || fail "the run posted nothing"
# The stand-in's process in this prefix, stopped so that the call in progress never returns.
for proc in /proc/[0-9]*; do
  if tr '\0' '\n' 2>/dev/null <"$proc/cmdline" | grep -qi 'standin_server\.exe' &&
    tr '\0' '\n' 2>/dev/null <"$proc/environ" | grep -qx "WINEPREFIX=$prefix"; then
    server_pid=${proc#/proc/}
  fi
done
if [[ -z $server_pid ]]; then
  fail "no stand-in server process found in $prefix"
else
  kill -STOP "$server_pid"
  sleep 1
  tmux_ send-keys -t console C-c
  sleep 2
  if ended; then
    fail "the first Ctrl+C ended the program although its call had not returned:"$'\n'"$(screen)"
  else
    tmux_ send-keys -t console C-c
    if wait_until 30 ended; then
      # Wine hands the shell the low byte of the exit code: 0x3A of 0xC000013A.
      code=$(cat "$work/exit")
      if [[ $code == 58 ]]; then
        pass "the second Ctrl+C ends the program at once: exit code 0xC000013A (0x3A to the shell)"
      else
        fail "the second Ctrl+C: exit code $code (58, the low byte of 0xC000013A, expected)"
      fi
    else
      fail "the second Ctrl+C did not end the program within 30 s:"$'\n'"$(screen)"
    fi
  fi
  kill -CONT "$server_pid" 2>/dev/null || true
fi

if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "every check passed"
