# Turns the user guide's Markdown into plain text for Notepad: CR LF line ends, paragraphs and
# list items wrapped at 76 columns, headings underlined (=, -, ~ by level), code blocks
# indented, pictures named by their descriptions, and no Markdown marks left.
#
#   awk -f markdown-to-text.awk docs/user-guide.md > ReadMe.txt
#
# It knows the subset the guide is written in: headings (#, ##, ###), paragraphs, "- " and
# "1. " list items, nested by indenting them and continued by indented lines, fenced code
# blocks, pictures and links on their own or inline, `code` and **strong**. A table or a quote block is refused, rather than
# passed through raw.

BEGIN {
  width = 76
  ORS = "\r\n"
  in_code = 0
  block = ""   # the text of the paragraph or list item being gathered
  first = ""   # its first line's prefix ("" for a paragraph, "- " or "1. " for a list item)
  pending_blank = 0
  printed = 0
}

function fail(message) {
  printf "markdown-to-text: line %d: %s\n", NR, message > "/dev/stderr"
  failed = 1
  exit 1
}

# One blank line between blocks, none at the top.
function separate() {
  if (printed && pending_blank) print ""
  pending_blank = 0
}

function emit(line) {
  separate()
  print line
  printed = 1
}

function inline(text,    out, start, alt, target) {
  # Pictures: the description stands in their place.
  while (match(text, /!\[[^]]*\]\([^)]*\)/)) {
    alt = substr(text, RSTART + 2)
    alt = substr(alt, 1, index(alt, "]") - 1)
    text = substr(text, 1, RSTART - 1) "[Picture: " alt "]" substr(text, RSTART + RLENGTH)
  }
  # Links: the text, with the address after it unless it is a file of this guide's folder.
  while (match(text, /\[[^]]*\]\([^)]*\)/)) {
    out = substr(text, RSTART + 1, RLENGTH - 2)
    start = index(out, "](")
    target = substr(out, start + 2)
    out = substr(out, 1, start - 1)
    if (target ~ /^[a-z]+:/) out = out " (" target ")"
    text = substr(text, 1, RSTART - 1) out substr(text, RSTART + RLENGTH)
  }
  gsub(/\*\*/, "", text)
  gsub(/`/, "", text)
  return text
}

# Wraps `text` after `prefix`; later lines are indented by the prefix's width.
function wrap(prefix, text,    words, n, i, line, indent) {
  indent = sprintf("%" length(prefix) "s", "")
  n = split(text, words, / +/)
  line = prefix
  for (i = 1; i <= n; i++) {
    if (words[i] == "") continue
    if (line != prefix && line != indent && length(line) + 1 + length(words[i]) > width) {
      emit(line)
      line = indent
    }
    line = (line == prefix || line == indent) ? line words[i] : line " " words[i]
  }
  if (line != prefix && line != indent) emit(line)
}

function flush() {
  if (block == "") return
  wrap(first, inline(block))
  block = ""
  first = ""
}

function underline(text, mark,    rule) {
  rule = text
  gsub(/./, mark, rule)
  pending_blank = 1
  emit(text)
  emit(rule)
  pending_blank = 1
}

{ sub(/\r$/, "") }

in_code && /^```/ { in_code = 0; pending_blank = 1; next }
in_code { emit("    " $0); next }

/^```/ { flush(); in_code = 1; pending_blank = 1; separate(); next }

/^[ \t]*$/ { flush(); pending_blank = 1; next }

/^#+ / {
  flush()
  level = index($0, " ") - 1
  heading = inline(substr($0, level + 2))
  if (level == 1) underline(heading, "=")
  else if (level == 2) underline(heading, "-")
  else underline(heading, "~")
  next
}

/^\|/ { fail("a table: write it as a list") }
/^>/ { fail("a quote block: write it as a paragraph") }

# A list item, perhaps nested: its prefix is kept, its text wrapped after it.
/^ *(- |[0-9]+\. )/ {
  flush()
  match($0, /^ *(- |[0-9]+\. )/)
  first = substr($0, 1, RLENGTH)
  block = substr($0, RLENGTH + 1)
  next
}

/^[ \t]/ && block != "" { line = $0; sub(/^[ \t]+/, "", line); block = block " " line; next }
/^[ \t]/ { fail("an indented line outside a list item: use a fenced code block") }

{ block = (block == "") ? $0 : block " " $0 }

END {
  if (failed) exit 1
  if (in_code) fail("a code block that is never closed")
  flush()
}
