#!/usr/bin/env bash
# Checks a release ZIP made by scripts/release.sh:
#   check-release.sh ZIP                          what any machine can check
#   check-release.sh --run WINDOW_CHECK.exe ZIP   and the programs start under Wine (x86_64)
#
# The sum file beside the ZIP matches; the ZIP unpacks and holds exactly the release's files;
# the texts are plain ASCII with CR LF line ends, and ReadMe.txt has no Markdown marks left and
# no line wider than 76 columns; the programs are Windows programs of the ZIP's architecture
# that need no DLL of the compiler. With --run, on a private Xvfb display and Wine prefix: the
# window program shows its window and the console programs answer --help.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

window_check=
if [[ ${1:-} == --run ]]; then
  window_check=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
  shift 2
fi
if [[ $# -ne 1 ]]; then
  echo "usage: $0 [--run WINDOW_CHECK.exe] ZIP" >&2
  exit 2
fi
zip_file=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
name=$(basename "$zip_file" .zip)

failures=0
fail() {
  echo "FAIL: $name: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

case $name in
  *-windows-x86_64) machine=8664 objdump=x86_64-w64-mingw32-objdump ;;
  *-windows-i686) machine=014c objdump=i686-w64-mingw32-objdump ;;
  *) echo "$0: $name names no architecture (NAME-windows-x86_64 or NAME-windows-i686)" >&2; exit 2 ;;
esac

# The sum file.
if (cd "$(dirname "$zip_file")" && sha256sum --check --quiet "$name.zip.sha256"); then
  pass "the SHA-256 sum matches"
else
  fail "the SHA-256 sum does not match, or $name.zip.sha256 is missing"
fi

# Exactly the release's files, and nothing else (no folder, no test program).
expected=$'License.txt\nReadMe.txt\na5convert-cli.exe\na5convert.exe\na5preview.exe'
listed=$(unzip -Z1 "$zip_file" | LC_ALL=C sort)
if [[ $listed == "$expected" ]]; then
  pass "the ZIP holds exactly: $(echo $listed)"
else
  fail "the ZIP holds:"$'\n'"$listed"$'\n'"expected:"$'\n'"$expected"
fi

work=$(mktemp -d)
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
unzip -q "$zip_file" -d "$work/unpacked" || fail "the ZIP does not unpack"
unpacked=$work/unpacked

# The texts, as Notepad shows them.
"$here/text-check.sh" --readme "$unpacked/ReadMe.txt" >/dev/null && pass "ReadMe.txt is the guide as text" ||
  fail "ReadMe.txt (above)"
"$here/text-check.sh" "$unpacked/License.txt" >/dev/null && pass "License.txt is text" ||
  fail "License.txt (above)"
[[ -f $unpacked/License.txt ]] && ! grep -q '^MIT License' "$unpacked/License.txt" &&
  fail "License.txt is not the MIT licence"

# The programs: of this architecture, linked without the compiler's DLLs.
for exe in a5convert.exe a5convert-cli.exe a5preview.exe; do
  file=$unpacked/$exe
  [[ -f $file ]] || continue
  pe_offset=$(od -An -tu4 -j60 -N4 "$file" | tr -d ' ')
  found=$(od -An -tx2 -j"$pe_offset" -N6 "$file" | tr -d ' ')  # "PE\0\0" and the machine
  if [[ $found != 45500000$machine ]]; then
    fail "$exe is not a Windows program for machine $machine (header $found)"
    continue
  fi
  dlls=$("$objdump" -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '\n' ' ')
  if grep -qiE 'lib[a-z_+0-9-]*\.dll' <<<"$dlls"; then
    fail "$exe needs a DLL that Windows does not have: $dlls"
  else
    pass "$exe: machine $machine, system DLLs only"
  fi
done

if [[ -n $window_check ]]; then
  # A private display and prefix, whose wineserver and desktop start on that display.
  state=$work/xvfb.state
  prefix=$root/build/release-check/wineprefix
  stop_wine() {
    "$root/cmake/wine-run.sh" --prefix "$prefix" --stop-server >/dev/null 2>&1 || true
    "$root/tests/app/e2e/xvfb.sh" stop "$state" >/dev/null 2>&1 || true
    cleanup
  }
  trap stop_wine EXIT
  "$root/tests/app/e2e/xvfb.sh" start "$state" >/dev/null
  read -r display _ <"$state"
  export DISPLAY=$display
  "$root/cmake/wine-run.sh" --prefix "$prefix" --start-server

  run=("$root/cmake/wine-run.sh" --prefix "$prefix")
  for exe in a5convert-cli.exe a5preview.exe; do
    [[ -f $unpacked/$exe ]] || continue
    status=0
    "${run[@]}" "$unpacked/$exe" --help >"$work/out" 2>"$work/err" || status=$?
    if [[ $status -eq 0 ]] && grep -qi 'usage' "$work/out"; then
      pass "$exe --help answers: $(head -n 1 "$work/out" | tr -d '\r')"
    else
      fail "$exe --help: exit code $status, output:"$'\n'"$(cat "$work/out" "$work/err")"
    fi
  done
  if [[ -f $unpacked/a5convert.exe ]]; then
    if "${run[@]}" "$window_check" "$unpacked/a5convert.exe" TForm1 \
      "Agendra 5 Appointment Conversion Tool v1.00" >"$work/out" 2>&1; then
      pass "a5convert.exe $(tr -d '\r' <"$work/out")"
    else
      fail "a5convert.exe: $(cat "$work/out")"
    fi
  fi
fi

if ((failures)); then
  echo "$name: $failures check(s) failed" >&2
  exit 1
fi
echo "$name: every check passed"
