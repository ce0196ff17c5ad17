#!/usr/bin/env bash
# Checks a release ZIP made by scripts/release.sh:
#   check-release.sh [--support-email ADDRESS] [--ca CA.crt] ZIP     what any machine can check
#   check-release.sh [--support-email ADDRESS] [--ca CA.crt] --run WINDOW_CHECK.exe ZIP
#                                                 and the programs start under Wine
#
# The sum file beside the ZIP matches; the ZIP unpacks and holds exactly the release's files;
# the texts are plain ASCII with CR LF line ends, and ReadMe.txt has no Markdown marks left and
# no line wider than 76 columns; the programs are Windows programs of the ZIP's architecture
# that need no DLL of the compiler; each carries the version of the ZIP's name in its version
# resource (VERSIONINFO), and the window program the support address given, not the
# placeholder of the builds that are not released. The programs of a ZIP named -unsigned carry
# no signature; those of any other carry one, which with --ca must verify up to that CA
# certificate. With --run, on a private Xvfb display and Wine prefix: the
# window program shows its window, with the support address in its instructions, and the
# console programs answer --help and --version.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

window_check=
support_email=
ca=
while [[ ${1:-} == --* ]]; do
  case $1 in
    --run) window_check=$(cd "$(dirname "$2")" && pwd)/$(basename "$2") ;;
    --support-email) support_email=$2 ;;
    --ca) ca=$2 ;;
    *) break ;;
  esac
  shift 2
done
if [[ $# -ne 1 ]]; then
  echo "usage: $0 [--support-email ADDRESS] [--ca CA.crt] [--run WINDOW_CHECK.exe] ZIP" >&2
  exit 2
fi
zip_file=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
name=$(basename "$zip_file" .zip)
unsigned_name=${name%-unsigned}
signed=yes
[[ $unsigned_name == "$name" ]] || signed=
version=${name#a5convert-}
version=${version%-windows-*}
placeholder=$(sed -n 's/^set(A5_SUPPORT_EMAIL "\([^"]*\)".*/\1/p' "$root/CMakeLists.txt")

failures=0
fail() {
  echo "FAIL: $name: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

case $unsigned_name in
  *-windows-x86_64) machine=8664 tools=x86_64-w64-mingw32 arch=x86_64 ;;
  *-windows-i686) machine=014c tools=i686-w64-mingw32 arch=i686 ;;
  *) echo "$0: $name names no architecture (NAME-windows-x86_64 or NAME-windows-i686," \
    "with -unsigned after it when unsigned)" >&2; exit 2 ;;
esac

# The sum file.
if (cd "$(dirname "$zip_file")" && sha256sum --check --quiet "$name.zip.sha256"); then
  pass "the SHA-256 sum matches"
else
  fail "the SHA-256 sum does not match, or $name.zip.sha256 is missing"
fi

# Exactly the release's files, and nothing else (no folder, no test program).
expected=$'License.txt\nReadMe.txt\na5convert-cli.exe\na5convert.exe\na5preview.exe\na5report.exe'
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
for exe in a5convert.exe a5convert-cli.exe a5preview.exe a5report.exe; do
  file=$unpacked/$exe
  [[ -f $file ]] || continue
  pe_offset=$(od -An -tu4 -j60 -N4 "$file" | tr -d ' ')
  found=$(od -An -tx2 -j"$pe_offset" -N6 "$file" | tr -d ' ')  # "PE\0\0" and the machine
  if [[ $found != 45500000$machine ]]; then
    fail "$exe is not a Windows program for machine $machine (header $found)"
    continue
  fi
  dlls=$("$tools-objdump" -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '\n' ' ')
  if grep -qiE 'lib[a-z_+0-9-]*\.dll' <<<"$dlls"; then
    fail "$exe needs a DLL that Windows does not have: $dlls"
  else
    pass "$exe: machine $machine, system DLLs only"
  fi
  # The version resource: the fixed part, found by its signature 0xFEEF04BD and its layout's
  # version 1.0, holds the file and product versions as 16-bit words (minor, major, build,
  # patch); the strings follow it.
  signature=$(LC_ALL=C grep -obUaP '\xBD\x04\xEF\xFE\x00\x00\x01\x00' "$file" |
    head -n 1 | cut -d: -f1 || true)
  if [[ -z $signature ]]; then
    fail "$exe has no version resource"
    continue
  fi
  read -r minor major build patch product_minor product_major product_build product_patch \
    < <(od -An -tu2 -j$((signature + 8)) -N16 "$file")
  fixed=$major.$minor.$patch.$build
  product=$product_major.$product_minor.$product_patch.$product_build
  strings=$("$tools-strings" -el "$file" |
    sed -n '/^FileVersion$/{n;s/^/FileVersion=/p};/^ProductVersion$/{n;s/^/ProductVersion=/p}' |
    tr '\n' ' ')
  if [[ $fixed == "$version.0" && $product == "$version.0" &&
    $strings == "FileVersion=$version ProductVersion=$version " ]]; then
    pass "$exe carries version $version"
  else
    fail "$exe carries version $fixed, product $product, $strings rather than $version"
  fi
  "$here/check-signature.sh" ${signed:+--signed} ${ca:+--ca "$ca"} "$file" || fail "$exe (above)"
done

# The support address of the window's instructions.
if [[ -f $unpacked/a5convert.exe ]]; then
  if LC_ALL=C grep -qaF "$placeholder" "$unpacked/a5convert.exe"; then
    fail "a5convert.exe shows the placeholder support address $placeholder"
  elif [[ -n $support_email ]] && ! LC_ALL=C grep -qaF "$support_email" "$unpacked/a5convert.exe"; then
    fail "a5convert.exe does not hold the support address $support_email"
  else
    pass "a5convert.exe holds ${support_email:-a support address other than the placeholder}"
  fi
fi

if [[ -n $window_check ]]; then
  # A private display and prefix, whose wineserver and desktop start on that display.
  state=$work/xvfb.state
  prefix=$root/build/release-check/wineprefix-$arch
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
  for exe in a5convert-cli.exe a5preview.exe a5report.exe; do
    [[ -f $unpacked/$exe ]] || continue
    status=0
    "${run[@]}" "$unpacked/$exe" --help >"$work/out" 2>"$work/err" || status=$?
    if [[ $status -eq 0 ]] && grep -qi 'usage' "$work/out"; then
      pass "$exe --help answers: $(head -n 1 "$work/out" | tr -d '\r')"
    else
      fail "$exe --help: exit code $status, output:"$'\n'"$(cat "$work/out" "$work/err")"
    fi
    status=0
    "${run[@]}" "$unpacked/$exe" --version >"$work/out" 2>"$work/err" || status=$?
    if [[ $status -eq 0 && $(tr -d '\r' <"$work/out") == "${exe%.exe} $version" ]]; then
      pass "$exe --version answers: ${exe%.exe} $version"
    else
      fail "$exe --version: exit code $status, output:"$'\n'"$(cat "$work/out" "$work/err")"
    fi
  done
  if [[ -f $unpacked/a5convert.exe ]]; then
    # The caption is the system's own and says v1.00 whatever the version.
    if "${run[@]}" "$window_check" "$unpacked/a5convert.exe" TForm1 \
      "Agendra 5 Appointment Conversion Tool v1.00" \
      ${support_email:+"For questions or suggestions email $support_email"} >"$work/out" 2>&1; then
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
