#!/usr/bin/env bash
# An MSI of a release (x86_64 or i686) installed, upgraded, refused as a downgrade and
# removed, under Wine, silently, in a fresh prefix of its own:
#
#   msi-install-test.sh STANDIN.dll MSI
#
# MSI is a5convert-VERSION-windows-ARCH[-unsigned].msi, with its ZIP beside it, and STANDIN.dll
# the stand-in of the same bitness. Installed with msiexec /i /qn: the ZIP's files are in
# C:\Program Files\Agendra 5 Converter (the i686 one in C:\Program Files (x86)), the
# shortcut in the Start menu's programs, one entry in the installed programs; the installed
# a5convert-cli.exe converts samples/sample-export.txt into the stand-in's journal. A second
# MSI of the next version, built from the same files by scripts/build-msi.sh, replaces the
# first (one entry, of the new version); the first then refuses to install over it. msiexec
# /x /qn removes everything: no folder, no shortcut, no entry, no key or value naming the
# product's codes, no cached package; and the user's own data (a ledger under %APPDATA%, the
# intermediate file beside the export) is still there, unchanged.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if [[ $# -ne 2 ]]; then
  echo "usage: $0 STANDIN.dll a5convert-VERSION-windows-(x86_64|i686)[-unsigned].msi" >&2
  exit 2
fi
standin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
msi=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
name=$(basename "$msi" .msi)
arch=${name%-unsigned}
arch=${arch##*-windows-}
case $arch in
  x86_64) view=64 program_files_name='C:\Program Files' ;;
  i686)
    view=32 program_files_name='C:\Program Files (x86)'
    if ! why=$("$root/scripts/wine32-check.sh" wine); then
      echo "msi-install-test: $name: skipped: $why"
      exit 77
    fi
    ;;
  *) echo "$0: $name is not an x86_64 or i686 MSI" >&2; exit 2 ;;
esac
zip_file=${msi%.msi}.zip
version=${name#a5convert-}
version=${version%-windows-*}
IFS=. read -r major minor patch <<<"$version"
next=$major.$minor.$((patch + 1))

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

work=$root/build/release-check/msi-install-$arch
prefix=$work/wineprefix
run=("$root/cmake/wine-run.sh" --prefix "$prefix")
"${run[@]}" --stop-server 2>/dev/null || true
rm -rf "$work"
mkdir -p "$work/files"
trap '"${run[@]}" --stop-server >/dev/null 2>&1 || true' EXIT

# The next version's MSI, from the same files.
unzip -q "$zip_file" -d "$work/files"
support_email=$(msiinfo export "$msi" Property | tr -d '\r' | sed -n 's/^ARPCONTACT\t//p')
"$root/scripts/build-msi.sh" "$arch" "$next" "$support_email" "$work/files" "$work/next.msi"

"${run[@]}" --start-server
windows() { "${run[@]}" winepath.exe -w "$1" | tr -d '\r'; }
unix() { "${run[@]}" winepath.exe -u "$1" | tr -d '\r'; }
# msiexec MODE FILE LOG: its exit status, its log in LOG.
msiexec() {
  local status=0
  "${run[@]}" msiexec.exe "$1" "$(windows "$2")" /qn /l*v "$(windows "$3")" >/dev/null 2>&1 ||
    status=$?
  return $status
}
products() { "${run[@]}" uninstaller.exe --list 2>/dev/null | tr -d '\r' | grep 'Agendra' || true; }
product_code() { msiinfo export "$1" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p'; }
# entry CODE VALUE: a value of the product's entry in the installed programs, in the view of
# the package's bitness (a 32-bit package's entry is in the 32-bit one).
entry() {
  "${run[@]}" reg.exe query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$1" \
    /v "$2" /reg:$view 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ[[:space:]]*//p'
}
first_code=$(product_code "$msi")
# "Agendra 5 Converter", and "Agendra 5 Converter (32-bit)" for the i686 build: the names of
# its entry and its shortcut, so that both builds can be installed side by side.
product=$(msiinfo export "$msi" Property | tr -d '\r' | sed -n 's/^ProductName\t//p')
next_code=$(product_code "$work/next.msi")

program_files=$(unix "$program_files_name")
folder="$program_files/Agendra 5 Converter"
app_data=$(unix "$("${run[@]}" cmd.exe /c echo %APPDATA% | tr -d '\r')")

# Each key or value that names the product: its codes, as they stand and as Windows Installer
# packs them into key names (each group's hex digits reversed, in the last two groups byte
# by byte), and its folder's name. The registry is read from the prefix's files, which the
# wineserver writes when it stops.
packed() {
  local g=${1//[-\{\}]/} out i
  out=$(rev <<<"${g:0:8}")$(rev <<<"${g:8:4}")$(rev <<<"${g:12:4}")
  for ((i = 16; i < 32; i += 2)); do out+=${g:i+1:1}${g:i:1}; done
  echo "$out"
}
codes=("$first_code" "$next_code" "$(msiinfo export "$msi" Property | tr -d '\r' |
  sed -n 's/^UpgradeCode\t//p')")
while IFS= read -r code; do codes+=("$code"); done < <(msiinfo export "$msi" Component |
  tail -n +4 | cut -f2)
patterns=(-e 'Agendra 5 Converter')
for code in "${codes[@]}"; do patterns+=(-e "${code//[\{\}]/}" -e "$(packed "$code")"); done
registry_traces() {
  "${run[@]}" --stop-server
  grep -iF "${patterns[@]}" "$prefix"/system.reg "$prefix"/user.reg "$prefix"/userdef.reg |
    sed "s#^$prefix/##" || true
  "${run[@]}" --start-server
}
[[ -z $(registry_traces) ]] && pass "the fresh prefix has no trace of the product" ||
  fail "the fresh prefix already has traces of the product"

# 1. Install.
status=0
msiexec /i "$msi" "$work/install.log" || status=$?
if ((status == 0)); then pass "msiexec /i $name.msi /qn: exit code 0"; else fail "msiexec /i: exit code $status"; fi
unzip -Z1 "$zip_file" | LC_ALL=C sort >"$work/zip-files"
same_files() {
  [[ -d $folder ]] && diff -q "$work/zip-files" <(cd "$folder" && ls | LC_ALL=C sort) >/dev/null &&
    diff -r "$work/files" "$folder" >/dev/null
}
same_files && pass "$program_files_name\\Agendra 5 Converter holds the ZIP's files: $(ls "$folder" | tr '\n' ' ')" ||
  fail "$program_files_name\\Agendra 5 Converter does not hold the ZIP's files: $(ls "$folder" 2>&1 | tr '\n' ' ')"
# Wine puts the shortcut of a per-machine install into the user's Start menu, Windows into
# the one of all users: the log says where the installer put it.
menu=$(sed -n 's/^Property(S): ProgramMenuFolder = //p' "$work/install.log" | tr -d '\r')
shortcut="$(unix "$menu")/$product.lnk"
target=
[[ -f $shortcut ]] && target=$({ strings -a "$shortcut"; strings -el "$shortcut"; } |
  grep -iF "${program_files_name#C:\\}\\Agendra 5 Converter\\a5convert.exe" || true)
[[ -n $target ]] && pass "the shortcut ${menu}$product.lnk starts a5convert.exe" ||
  fail "no shortcut to a5convert.exe at ${menu}$product.lnk"
listed=$(products)
shown="$(entry "$first_code" DisplayName) $(entry "$first_code" DisplayVersion), $(entry "$first_code" Publisher)"
[[ $listed == "$first_code|||$product" && $shown == "$product $version, Agendra Converter" ]] &&
  pass "one entry in the installed programs: $shown" ||
  fail "the installed programs list: '$listed', its entry: '$shown'"
[[ -n $(registry_traces) ]] && pass "installed, the search for traces finds them" ||
  fail "installed, the search for traces finds none: it could not find what an uninstall leaves"

# 2. The installed command-line converter, on the sample, against the stand-in.
"$root/scripts/wine-prefix.sh" "$prefix" "$standin" >/dev/null
mkdir "$work/export"
cp "$root/samples/sample-export.txt" "$work/export/"
status=0
A5_STANDIN_JOURNAL=$(windows "$work/journal.txt") "${run[@]}" \
  "$program_files_name\\Agendra 5 Converter\\a5convert-cli.exe" --quiet \
  "$(windows "$work/export/sample-export.txt")" >"$work/cli.out" 2>&1 || status=$?
subjects=$(sed -n 's/^appointment .* subject=BSTR:"\([^"]*\)".*/\1/p' "$work/journal.txt" 2>/dev/null |
  tr '\n' '|')
expected='Team stand-up|Quarterly planning|Dentist|Sample review|'
if ((status == 0)) && [[ $subjects == "$expected" ]]; then
  subjects=${subjects%|}
  pass "the installed a5convert-cli.exe converted the sample: ${subjects//|/; }"
else
  fail "the installed a5convert-cli.exe: exit code $status, subjects '$subjects', output:"$'\n'"$(cat "$work/cli.out")"
fi

# The user's own data, which no install or uninstall may touch.
# The ledger that the installed converter made of the sample is the user's own data.
ledger="$app_data/Agendra 5 Converter/appointments.ledger"
[[ -s $ledger ]] || fail "the installed converter left no ledger at $ledger"
cp "$ledger" "$work/ledger.kept"
[[ -f $work/export/svcnvt.cvt ]] && cp "$work/export/svcnvt.cvt" "$work/svcnvt.kept" ||
  fail "the conversion left no intermediate file beside the export"

# 3. The next version over it.
status=0
msiexec /i "$work/next.msi" "$work/upgrade.log" || status=$?
listed=$(products)
if ((status == 0)) && [[ $listed == "$next_code|||$product" ]] &&
  [[ $(entry "$next_code" DisplayVersion) == "$next" ]] && same_files; then
  pass "version $next replaced $version: one entry, version $next, the files in place"
else
  fail "version $next over $version: exit code $status, entries '$listed', version" \
    "'$(entry "$next_code" DisplayVersion)'"
fi

# 4. The earlier version over the later: refused. Windows Installer's ERROR_INSTALL_FAILURE
# (1603), of which the Unix exit status keeps the low 8 bits.
status=0
msiexec /i "$msi" "$work/downgrade.log" || status=$?
listed=$(products)
if ((status == 1603 % 256)) && grep -q '^Property(S): WIX_DOWNGRADE_DETECTED = ' "$work/downgrade.log" &&
  [[ $listed == "$next_code|||$product" ]] && same_files; then
  pass "version $version over $next: refused (1603), version $next stays"
else
  fail "version $version over $next: exit code $status, entries '$listed'"
fi

# 5. Uninstall.
status=0
msiexec /x "$work/next.msi" "$work/uninstall.log" || status=$?
((status == 0)) && pass "msiexec /x /qn: exit code 0" || fail "msiexec /x: exit code $status"
[[ ! -e $folder ]] && pass "no folder Agendra 5 Converter in Program Files" ||
  fail "left behind in Program Files: $(cd "$program_files" && find "Agendra 5 Converter" | tr '\n' ' ')"
left=$(cd "$prefix/drive_c" && find . -iname '*Agendra*.lnk')
[[ -z $left ]] && pass "no shortcut" || fail "shortcuts left: $left"
[[ -z $(products) ]] && pass "no entry in the installed programs" || fail "entries left: $(products)"
cached=$(cd "$prefix/drive_c/windows" && find Installer -type f 2>/dev/null || true)
[[ -z $cached ]] && pass "no cached package in C:\\windows\\Installer" || fail "cached packages left: $cached"
traces=$(registry_traces)
[[ -z $traces ]] && pass "no key or value names the product" || fail "registry traces left:"$'\n'"$traces"
cmp -s "$ledger" "$work/ledger.kept" && cmp -s "$work/export/svcnvt.cvt" "$work/svcnvt.kept" &&
  pass "the user's ledger and intermediate file are still there, unchanged" ||
  fail "the user's ledger or intermediate file was changed or removed"

if ((failures)); then
  echo "msi-install-test: $failures check(s) failed (prefix and logs in $work)" >&2
  exit 1
fi
echo "msi-install-test: every check passed"
