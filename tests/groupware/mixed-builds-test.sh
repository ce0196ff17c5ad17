#!/usr/bin/env bash
# The i686 and the x86_64 converters beside each other, as users meet them on 64-bit Windows,
# in one WoW64 prefix, against the stand-in's journal:
#
#   Solvane's server       i686 converter            x86_64 converter
#   32-bit, in process     converts                  refuses, naming the 32-bit converter
#   32-bit, local server   converts                  converts
#   64-bit, in process     refuses, naming the       converts
#                          64-bit converter
#
# and one user's two builds on one ledger (the default one in %APPDATA%, which WoW64 does not
# redirect): an export converted with one build is not posted again by the other.
#
#   mixed-builds-test.sh X64_TREE X86_TREE WORK
#
# Where 32-bit Wine cannot run, the test is skipped (77) with the reason.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
x64=$(cd "$1" && pwd) x86=$(cd "$2" && pwd) work=$3

if ! why=$("$root/scripts/wine32-check.sh" wine); then
  echo "mixed-builds-test: skipped: $why"
  exit 77
fi

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
prefix=$work/wineprefix
run=("$root/cmake/wine-run.sh" --prefix "$prefix")
windows() { echo "Z:$(tr / '\\' <<<"$1")"; }
"${run[@]}" --start-server
trap '"${run[@]}" --stop-server' EXIT

cp "$root/samples/worked-example.txt" "$work/export.txt"
# The one appointment of the worked example, as the stand-in journals it.
expected=$(grep '^appointment ' "$root/tests/cli/worked-example-journal.txt")
journal=$work/journal.txt
printf 'journal=%s\n' "$(windows "$journal")" >"$work/settings.txt"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# register SERVER: the stand-in as its own build's installation registers it; a local server
# left by the case before is stopped first, so that the next activation finds the new one.
register() {
  "${run[@]}" --stop-server
  "${run[@]}" --start-server
  if [[ $1 == *.exe ]]; then
    "$root/scripts/wine-prefix.sh" "$prefix" "$1" "$work/settings.txt" >/dev/null
  else
    "$root/scripts/wine-prefix.sh" "$prefix" "$1" >/dev/null
  fi
}

# convert TREE LEDGER_OPTION...: one run of that build's command-line converter; sets code,
# out (its output) and posted (the appointments the stand-in journaled).
convert() {
  local tree=$1
  shift
  rm -f "$journal"
  code=0
  A5_STANDIN_JOURNAL=$(windows "$journal") "${run[@]}" "$tree/src/cli/a5convert-cli.exe" --quiet \
    "$@" "$(windows "$work/export.txt")" >"$work/out.txt" 2>&1 || code=$?
  out=$(cat "$work/out.txt")
  posted=$(grep '^appointment ' "$journal" 2>/dev/null || true)
}

# expect_converts NAME TREE: the run creates the worked example's appointment, exactly.
expect_converts() {
  convert "$2" --no-ledger
  if ((code != 0)) || [[ $posted != "$expected" ]]; then
    fail "$1: exit code $code, posted [$posted], output: $out"
  else
    echo "ok: $1 converts"
  fi
}

# expect_refuses NAME TREE ADVICE: exit code 3, the advice, and nothing posted.
expect_refuses() {
  convert "$2" --no-ledger
  if ((code != 3)) || [[ $out != *"$3"* ]] || [[ -n $posted ]]; then
    fail "$1: exit code $code (not 3), posted [$posted], output (no \"$3\"): $out"
  else
    echo "ok: $1 refuses: $3"
  fi
}

use_32="Solvane's automation server on this computer is 32-bit. Use the 32-bit converter (i686)."
use_64="Solvane's automation server on this computer is 64-bit. Use the 64-bit converter (x86_64)."

register "$x86/standin/standin.dll"
expect_converts "32-bit server in process, i686 converter" "$x86"
expect_refuses "32-bit server in process, x86_64 converter" "$x64" "$use_32"

register "$x86/standin/standin_server.exe"
expect_converts "32-bit local server, i686 converter" "$x86"
expect_converts "32-bit local server, x86_64 converter" "$x64"

register "$x64/standin/standin.dll"
expect_converts "64-bit server in process, x86_64 converter" "$x64"
expect_refuses "64-bit server in process, i686 converter" "$x86" "$use_64"

# One user, both builds, the default ledger: what one build created, the other passes over,
# in either order; a line added to the export is created once, by whichever build comes next.
register "$x86/standin/standin_server.exe"
ledger_case() {  # ledger_case NAME TREE WANT_POSTED
  convert "$2"
  local count
  count=$(grep -c '^appointment ' <<<"$posted" || true)
  if ((code != 0 || count != $3)); then
    fail "one ledger: $1: exit code $code, $count appointments posted (not $3): $out"
  else
    echo "ok: one ledger: $1: $count posted"
  fi
}
ledger_case "x86_64 converter first" "$x64" 1
ledger_case "then the i686 converter" "$x86" 0
printf '0,"a","2001-06-05 09:00","2001-06-05 10:00","Added later","b","c",0\r\n' >>"$work/export.txt"
ledger_case "the i686 converter on a longer export" "$x86" 1
ledger_case "then the x86_64 converter" "$x64" 0
ledgers=$(cd "$prefix/drive_c" && find . -name appointments.ledger)
[[ $ledgers == "./users/$(id -un)/AppData/Roaming/Agendra 5 Converter/appointments.ledger" ]] &&
  echo "ok: one ledger file for both builds: ${ledgers#./}" ||
  fail "the builds' ledger files: $ledgers"

if ((failures)); then
  echo "mixed-builds-test: $failures failures" >&2
  exit 1
fi
echo "mixed-builds-test: every case as expected"
