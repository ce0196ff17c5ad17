#!/usr/bin/env bash
# a5report's page as a browser shows it: headless Chromium reads the page made from the
# fixture reports, and
#   - its DOM has one row per report in the table's order, each row's state in words and as
#     its class, the names as text (a name with markup in it stays text), each export's full
#     name, the time the page was made, the office's totals (users in each state, appointments
#     created), the leftover temporary file as a warning, and no script;
#   - its screenshot has the five state colours, each in the state column, from top to
#     bottom in the order unreadable, failed, stopped, no-export, done.
# The screenshot stays in WORK as a5report.png.
#   html-chromium-test.sh A5REPORT FIXTURES WORK
# Exit code 77 (CTest: skipped) when Chromium is not installed; scripts/setup.sh installs it.
set -euo pipefail
a5report=$1 fixtures=$2 work=$3

browser=$(command -v chromium || command -v chromium-browser || true)
if [[ -z $browser ]]; then
  echo "chromium is not installed (scripts/setup.sh installs it): the page is not rendered"
  exit 77
fi
command -v convert >/dev/null || { echo "FAIL: ImageMagick's convert is missing"; exit 1; }

rm -rf "$work"
mkdir -p "$work"
cp -r "$fixtures" "$work/reports"
status=0
(cd "$work" && "$a5report" --html a5report.html reports >table.txt 2>stderr.txt) || status=$?
[[ $status -eq 1 ]] || { echo "FAIL: a5report ended with $status, not 1"; cat "$work/stderr.txt"; exit 1; }

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A profile of its own each time, and nothing from the network.
chrome() {
  local profile
  profile=$(mktemp -d "$work/profile.XXXXXX")
  timeout 120 "$browser" --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$profile" "$@" "file://$work/a5report.html" 2>>"$work/chromium.log"
  rm -rf "$profile"
}

chrome --dump-dom >"$work/dom.html"
rows=$(grep -o '<tr class="[a-z-]*"><td class="state">[a-z-]*</td><td>[^<]*</td><td>[^<]*</td>' \
  "$work/dom.html" | sed 's/<tr class="\([a-z-]*\)"><td class="state">\([a-z-]*\)<\/td><td>\([^<]*\)<\/td><td>\([^<]*\)<\/td>/\1 \2 \3 \4/' || true)
expected="unreadable unreadable  
unreadable unreadable  
failed failed Bob PC-002
failed failed Jürgen PC-005
stopped stopped carol PC-004
no-export no-export frank PC-008
done done alice PC-001
done done bob PC-003
done done dave PC-006
done done Eve &lt;b&gt;&amp;amp;&lt;/b&gt; PC-007"
if [[ $rows == "$expected" ]]; then
  echo "ok: the DOM holds the rows in order, each state as text and class"
else
  fail "the DOM's rows (class, state, user, machine):"$'\n'"$rows"$'\n'"expected:"$'\n'"$expected"
fi
grep -q '<p id="summary">8 reports: 2 failed, 1 stopped, 1 with no export yet, 4 done; 1100 appointments created; 2 files are not readable reports.</p>' \
  "$work/dom.html" && echo "ok: the summary" || fail "no summary line in the DOM"
# When it was made: within the minute of this run.
made=$(sed -n 's/.*<p id="made">Made \([0-9TZ:-]*\) (UTC)<\/p>.*/\1/p' "$work/dom.html")
made_seconds=$(date -u -d "$made" +%s 2>/dev/null || echo 0)
(( $(date -u +%s) - made_seconds < 120 )) && echo "ok: made $made" ||
  fail "the page's time of making is '$made'"
totals=$(grep -o '<tr class="[a-z-]*"><td class="state">[a-z-]*</td><td class="number">[0-9]*</td></tr>' \
  "$work/dom.html" | sed 's/<tr class="[a-z-]*"><td class="state">\([a-z-]*\)<\/td><td class="number">\([0-9]*\)<\/td><\/tr>/\1=\2/' | tr '\n' ' ')
[[ $totals == "failed=2 stopped=1 not-whole=0 no-export=1 done=4 unreadable=2 " ]] &&
  grep -q '<tr><th>Appointments created</th><td class="number">1100</td></tr>' "$work/dom.html" &&
  echo "ok: the totals: $totals, 1100 appointments created" || fail "the totals: '$totals'"
grep -q '<td><code>C:\\Users\\carol\\Documents\\appointments.txt</code></td><td class="number">45 of 300</td>' \
  "$work/dom.html" && echo "ok: each export's full name, and how far the stopped run got" ||
  fail "no export's full name, or no \"45 of 300\", in the DOM"
grep -q '<li>%50%43-001--alice.4242-1.tmp: the temporary file of a report being written;' \
  "$work/dom.html" && echo "ok: the leftover temporary file" || fail "no warning of the temporary file"
grep -qi '<script' "$work/dom.html" && fail "the DOM holds a script"
grep -q '<b>' "$work/dom.html" && fail "a name's markup became markup"
grep -q 'not-a-report.json: malformed JSON' "$work/dom.html" && echo "ok: the unreadable file's reason" ||
  fail "the unreadable file's reason is not in the DOM"

chrome --screenshot="$work/a5report.png" --window-size=1600,1300 >/dev/null
if [[ ! -s $work/a5report.png ]]; then
  fail "no screenshot"
else
  # For each state's colour, the box around its pixels: WIDTHxHEIGHT+X+Y.
  previous_top=-1
  column=
  for state_colour in unreadable:#546E7A failed:#C62828 stopped:#F9A825 no-export:#1565C0 \
    done:#2E7D32; do
    state=${state_colour%%:*} colour=${state_colour#*:}
    count=$(convert "$work/a5report.png" -alpha off -fill black +opaque "$colour" -fill white \
      -opaque "$colour" -format '%[fx:round(mean*w*h)]' info:)
    box=$(convert "$work/a5report.png" -alpha off -fill black +opaque "$colour" -fill white \
      -opaque "$colour" -format '%@' info:)
    left=$(sed 's/^[0-9]*x[0-9]*+\([0-9]*\)+[0-9]*$/\1/' <<<"$box")
    top=${box##*+}
    if ((count < 1000)); then
      fail "$state: $count pixels of $colour"
      continue
    fi
    ((top > previous_top)) || fail "$state's colour starts at y=$top, above the state before it"
    [[ -z $column || $column == "$left" ]] || fail "$state's colour is not in the state column ($box)"
    column=$left previous_top=$top
    echo "ok: $state: $count pixels of $colour from y=$top ($box)"
  done
fi
echo "screenshot: $work/a5report.png"
((failures == 0)) || { echo "$failures check(s) failed"; exit 1; }
