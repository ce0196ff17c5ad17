#!/usr/bin/env bash
# The ledger on a disk that fills up, under Wine: the ledger grows a chunk at a time, and a full
# disk must be a clear message and a failing exit code, never a fault of the program. A small
# tmpfs is the full disk; where this machine may not mount one, the test is skipped (77).
#   ledger-disk-full-test.sh CLI_EXE WINE_RUN PREFIX WORK
set -euo pipefail
cli=$1 wine_run=$2 prefix=$3 work=$4

# A disk left mounted by a run that was ended before its clean-up.
while mountpoint -q "$work/disk" 2>/dev/null; do umount -l "$work/disk" || break; done
rm -rf "$work"
mkdir -p "$work/disk"
if ! mount -t tmpfs -o size=1536k tmpfs "$work/disk" 2>/dev/null; then
  echo "ledger-disk-full-test: no tmpfs can be mounted here: skipped"
  exit 77
fi
trap 'umount -l "$work/disk" 2>/dev/null || true' EXIT

python3 - "$work/export.txt" <<'PY'
import sys
with open(sys.argv[1], "wb") as out:
    out.write(b'"Private","Category","Start","End","Text","Notes","Owner","Alarm"\r\n')
    for i in range(1, 20001):
        out.write(b'0,"a","2001-06-04 14:00","2001-06-04 15:30","Appointment %d","b","c",0\r\n' % i)
PY
windows() { echo "Z:$(tr / '\\' <<<"$1")"; }

failures=0
check() {  # check SIZE EXPECTED_CODE TEXT: a run whose ledger lies on a disk of SIZE
  local size=$1 want=$2 text=$3 code=0
  umount -l "$work/disk"
  mount -t tmpfs -o "size=$size" tmpfs "$work/disk"
  env -u A5_STANDIN_JOURNAL -u A5_STANDIN_FAIL -u A5CONVERT_LEDGER \
    "$wine_run" --prefix "$prefix" "$cli" --quiet --ledger "$(windows "$work/disk/a.ledger")" \
    "$(windows "$work/export.txt")" >"$work/out.txt" 2>&1 || code=$?
  if ((code == want)) && grep -qF "$text" "$work/out.txt"; then
    echo "ok: a disk of $size: exit code $code, \"$text\""
  else
    echo "FAIL: a disk of $size: exit code $code (not $want), or no \"$text\" in:" >&2
    cat "$work/out.txt" >&2
    failures=$((failures + 1))
  fi
}
# No room for the first chunk: refused before the session, nothing posted.
check 256k 2 "could not be opened for writing: Disk full. Nothing was posted."
# Room for the first chunk only: the run stops when the second cannot be had.
check 1536k 1 "cannot be written: Disk full."
((failures == 0)) && echo "ledger-disk-full-test: every check passed" || exit 1
