#!/usr/bin/env bash
# The user guide's Markdown to ReadMe.txt (scripts/guide-to-text.sh): a fixture with every
# construct the guide may use, and the guide itself, which must come out as Notepad text.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
convert=$root/scripts/guide-to-text.sh
fixture=$here/guide-to-text
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

text=$(mktemp)
trap 'rm -f "$text"' EXIT
"$convert" "$fixture/guide.md" >"$text"
if ! tr -d '\r' <"$text" | cmp -s - "$fixture/guide.txt"; then
  fail "the fixture converts to:"$'\n'"$(tr -d '\r' <"$text" | diff - "$fixture/guide.txt")"
fi
"$here/text-check.sh" --readme "$text" || fail "the fixture's text is not Notepad text"

"$convert" "$root/docs/user-guide.md" >"$text" || fail "the user guide does not convert"
"$here/text-check.sh" --readme "$text" || fail "the user guide's text is not Notepad text"

((failures == 0)) || exit 1
echo "guide-to-text: every check passed"
