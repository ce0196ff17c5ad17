#!/usr/bin/env bash
# The user guide's Markdown to plain text (scripts/markdown-to-text.awk): a fixture with every
# construct the guide may use, the constructs it refuses, and the guide itself.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
convert=(awk -f "$root/scripts/markdown-to-text.awk")
fixture=$here/markdown-to-text
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

text=$(mktemp)
trap 'rm -f "$text"' EXIT
"${convert[@]}" "$fixture/guide.md" >"$text"
if ! tr -d '\r' <"$text" | cmp -s - "$fixture/guide.txt"; then
  fail "the fixture converts to:"$'\n'"$(tr -d '\r' <"$text" | diff - "$fixture/guide.txt")"
fi
# Every line ends in CR LF, the last one included.
if grep -q $'[^\r]$\|^$' "$text" || [[ $(tail -c 2 "$text" | od -An -tx1) != " 0d 0a" ]]; then
  fail "not every line of the fixture's text ends in CR LF"
fi

refused() {
  local what=$1 input=$2 status=0 err
  err=$(printf '%s' "$input" | "${convert[@]}" 2>&1 >/dev/null) || status=$?
  [[ $status -ne 0 && $err == *"$what"* ]] || fail "not refused ($what): status $status, '$err'"
}
refused "a table" $'Text\n\n| a | b |\n'
refused "a quote block" $'> quoted\n'
refused "never closed" $'```\ncode\n'
refused "indented line" $'\n    indented code\n'

"${convert[@]}" "$root/docs/user-guide.md" >/dev/null || fail "the user guide does not convert"

((failures == 0)) || exit 1
echo "markdown-to-text: every check passed"
