#!/usr/bin/env bash
# Turns the user guide's Markdown into the release's ReadMe.txt, plain text for Notepad:
# Debian's pandoc writes plain text wrapped at 76 columns, with headings underlined
# (guide-to-text.lua); then every line gets a CR LF end.
#
#   scripts/guide-to-text.sh docs/user-guide.md > ReadMe.txt
#
# Straight quotes and "--" stay as written (no smart typography, which would leave the
# ASCII that Notepad shows the same in every code page), and a backslash is text, never a
# TeX command. HTML comments (notes to the guide's writers) are left out.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[[ $# -eq 1 ]] || { echo "usage: $0 GUIDE.md" >&2; exit 2; }

pandoc --from=markdown-smart-raw_tex --to=plain --columns=76 --eol=lf \
  --lua-filter="$here/guide-to-text.lua" "$1" | sed 's/$/\r/'
