#!/usr/bin/env bash
# The converter under Wine, with the bundled sample export in its file field and the stand-in
# Solvane server registered. Convert, then close the window: the appointments that the
# stand-in received are printed. Without a display ($DISPLAY unset) the sample is converted
# through the real window on a private Xvfb display and a screenshot is saved.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/setup.sh

build=$root/build/windows-x64
[[ -f $build/build.ninja ]] || cmake --preset windows-x64 >/dev/null
cmake --build --preset windows-x64 --target a5convert standin demo_driver >"$build/demo-build.log" ||
  { cat "$build/demo-build.log"; exit 1; }

demo=$build/demo
mkdir -p "$demo"
cp samples/sample-export.txt "$demo/sample-export.txt"
rm -f "$demo/journal.txt" "$demo/svcnvt.cvt" "$demo/screenshot.png"

# A prefix of the demo's own, its desktop always started on the display in use.
prefix=$demo/wineprefix
standin=$build/standin/standin.dll
driver=(cmake/wine-run.sh --prefix "$prefix" "$build/tests/app/e2e/demo_driver.exe"
        "$demo/sample-export.txt" "$demo/journal.txt")

# The appointments of the stand-in's journal, one block each.
print_appointments() {
  local n=0 line rest key value
  local property='^([A-Za-z]+)=(BSTR:"(([^"\\]|\\.)*)"|[A-Z]+:([^ ]*)) ?(.*)$'
  while IFS= read -r line; do
    [[ $line == "appointment "* ]] || continue
    n=$((n + 1))
    printf '\nAppointment %d\n' "$n"
    rest=$(sed -E 's/^appointment [^ ]+ class="[^"]*" kind=[-0-9]+ ?//' <<<"$line")
    while [[ $rest =~ $property ]]; do
      key=${BASH_REMATCH[1]}
      if [[ ${BASH_REMATCH[2]} == BSTR:* ]]; then
        value=${BASH_REMATCH[3]}
        value=${value//\\r\\n/$'\n'               }
        value=${value//\\\"/\"}
        value=${value//\\\\/\\}
      else
        value=${BASH_REMATCH[5]}
        [[ ${BASH_REMATCH[2]} == BOOL:* ]] && { [[ $value == 0 ]] && value=no || value=yes; }
      fi
      printf '  %-12s %s\n' "$key:" "$value"
      rest=${BASH_REMATCH[6]}
    done
  done <"$1"
  printf '\nThe stand-in Solvane server received %d appointment(s).\n' "$n"
}

if [[ -n ${DISPLAY:-} ]]; then
  scripts/wine-prefix.sh "$prefix" "$standin" >/dev/null
  echo "The converter's window is open with the sample export in its file field:"
  echo "press Convert, then close the window."
  "${driver[@]}"
else
  state=$demo/xvfb.state
  trap 'tests/app/e2e/e2e-rig.sh stop "$state" "$prefix" >/dev/null' EXIT
  tests/app/e2e/e2e-rig.sh start "$state" "$prefix" "$standin" >/dev/null
  read -r display _ <"$state"
  echo "No display: converting the sample through the window on the private display $display."
  DISPLAY=$display "${driver[@]}" "$demo/screenshot.png"
  echo "Screenshot: $demo/screenshot.png"
fi

if [[ -f $demo/journal.txt ]]; then
  print_appointments "$demo/journal.txt"
else
  echo "No session was opened: nothing was converted."
fi
