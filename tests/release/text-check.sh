#!/usr/bin/env bash
# Checks a text of the release as Notepad shows it: ASCII with CR LF line ends, the last line
# included. With --readme, also what the user guide's plain text must be: no Markdown mark
# left and no line wider than 76 columns.
#   text-check.sh [--readme] FILE     exit code 1, with the lines at fault, if a check fails
set -euo pipefail
readme=
if [[ ${1:-} == --readme ]]; then
  readme=1
  shift
fi
[[ $# -eq 1 ]] || { echo "usage: $0 [--readme] FILE" >&2; exit 2; }
file=$1
failures=0
fail() {
  echo "FAIL: $file: $*" >&2
  failures=$((failures + 1))
}

if [[ ! -s $file ]]; then
  fail "missing or empty"
  exit 1
fi
if LC_ALL=C grep -qvx $'[\t -~]*\r' "$file"; then
  fail "a line that is not ASCII text ended by CR LF:"$'\n'"$(LC_ALL=C grep -nvx $'[\t -~]*\r' "$file" | head -n 5)"
elif [[ $(tail -c 2 "$file" | od -An -tx1) != " 0d 0a" ]]; then
  fail "does not end with a line end"
fi
if [[ -n $readme ]]; then
  left=$(grep -nE '^#|```|\*\*|`|!\[|\]\(|^ *\||<!--' "$file" || true)
  [[ -z $left ]] || fail "Markdown marks left:"$'\n'"$left"
  wide=$(tr -d '\r' <"$file" | awk 'length > 76 { print NR ": " length " columns: " $0 }')
  [[ -z $wide ]] || fail "lines wider than 76 columns:"$'\n'"$wide"
fi

((failures == 0)) || exit 1
echo "ok: $file is ASCII text with CR LF line ends${readme:+, no Markdown left, at most 76 columns}"
