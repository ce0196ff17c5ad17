#!/usr/bin/env bash
# An MSI of a release (x86_64 or i686) installed, upgraded, refused as a downgrade and
# removed, under Wine, silently, in a fresh prefix of its own:
#
#   msi-install-test.sh STANDIN.dll MSI
#
# MSI is a5convert-VERSION-windows-ARCH[-unsigned].msi, with its ZIP beside it, and STANDIN.dll
# the stand-in of the same bitness. Installed with msiexec /i /qn: the ZIP's files are in
# C:\Program Files\Agendra 5 Converter (the i686 one in C:\Program Files (x86)), the
# shortcut in the Start menu's programs, one entry in the installed programs, which names the
# folder, the help link and the icon; the installed a5convert-cli.exe converts
# samples/sample-export.txt into the stand-in's journal. Packages of the same version that
# differ, built by scripts/build-msi.sh, each replace the one installed (one entry, of the new
# package, and only its files): one rebuilt with another support address, then one of the
# programs signed (a throwaway self-signed certificate). The next version replaces that; the
# first then refuses to install over it. The guide's removal by the upgrade code removes it,
# whatever its version. Installed into INSTALLDIR=C:\Tools\A5, the next version stays there.
# At the end nothing is left: no folder, no shortcut, no entry, no key or value naming the
# product's codes or name, no cached package; and the user's own data (a ledger under
# %APPDATA%, the intermediate file beside the export) is still there, unchanged.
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

# The other packages, from the same files: the same version rebuilt with another support
# address, the same version with its programs signed, and the next version.
unzip -q "$zip_file" -d "$work/files"
support_email=$(msiinfo export "$msi" Property | tr -d '\r' | sed -n 's/^ARPCONTACT\t//p')
build_msi() { "$root/scripts/build-msi.sh" "$arch" "$@" >/dev/null; }
build_msi "$version" "other-$support_email" "$work/files" "$work/rebuilt.msi"
cp -rp "$work/files" "$work/signed-files"
(
  cd "$work"
  openssl req -x509 -newkey rsa:2048 -nodes -keyout signer.key -out signer.crt -days 2 \
    -subj "/CN=Agendra Converter throwaway test signing" -addext extendedKeyUsage=codeSigning
  for exe in signed-files/*.exe; do
    osslsigncode sign -certs signer.crt -key signer.key -h sha256 -in "$exe" -out "$exe.signed"
    touch -r "$exe" "$exe.signed"
    mv "$exe.signed" "$exe"
  done
) >"$work/signing.log" 2>&1 || { cat "$work/signing.log" >&2; exit 1; }
build_msi "$version" "$support_email" "$work/signed-files" "$work/signed.msi"
build_msi "$next" "$support_email" "$work/files" "$work/next.msi"

"${run[@]}" --start-server
windows() { "${run[@]}" winepath.exe -w "$1" | tr -d '\r'; }
unix() { "${run[@]}" winepath.exe -u "$1" | tr -d '\r'; }
# msiexec MODE FILE LOG [PROPERTY=VALUE...]: its exit status, its log in LOG.
msiexec() {
  local status=0
  "${run[@]}" msiexec.exe "$1" "$(windows "$2")" /qn /l*v "$(windows "$3")" "${@:4}" \
    >/dev/null 2>&1 || status=$?
  return $status
}
products() { "${run[@]}" uninstaller.exe --list 2>/dev/null | tr -d '\r' | grep 'Agendra' || true; }
product_code() { msiinfo export "$1" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p'; }
# entry CODE VALUE: a value of the product's entry in the installed programs, in the view of
# the package's bitness (a 32-bit package's entry is in the 32-bit one).
entry() {
  "${run[@]}" reg.exe query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$1" \
    /v "$2" /reg:$view 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_[A-Z_]*SZ[[:space:]]*//p' || true
}
first_code=$(product_code "$msi")
# "Agendra 5 Converter", and "Agendra 5 Converter (32-bit)" for the i686 build: the names of
# its entry and its shortcut, so that both builds can be installed side by side.
product=$(msiinfo export "$msi" Property | tr -d '\r' | sed -n 's/^ProductName\t//p')
next_code=$(product_code "$work/next.msi")
rebuilt_code=$(product_code "$work/rebuilt.msi")
signed_code=$(product_code "$work/signed.msi")
upgrade_code=$(msiinfo export "$msi" Property | tr -d '\r' | sed -n 's/^UpgradeCode\t//p')
distinct=$(printf '%s\n' "$first_code" "$rebuilt_code" "$signed_code" "$next_code" | sort -u | wc -l)
((distinct == 4)) && pass "four packages, four product codes" ||
  fail "the four packages have $distinct product codes: $first_code $rebuilt_code $signed_code $next_code"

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
codes=("$first_code" "$rebuilt_code" "$signed_code" "$next_code" "$upgrade_code")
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
# entry_names CODE FOLDER: the entry names the folder and the support address, and the icon
# that the installed programs show is the product's (Windows Installer keeps it with the
# product's registration, not in the entry).
entry_names() {
  local location help icon
  location=$(entry "$1" InstallLocation) help=$(entry "$1" HelpLink)
  icon=$("${run[@]}" reg.exe query "HKLM\\Software\\Classes\\Installer\\Products\\$(packed "$1")" \
    /v ProductIcon /reg:64 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ[[:space:]]*//p' || true)
  if [[ $location == "$2\\" && $help == "mailto:$support_email" && $icon == *"$1"*'\a5convert.ico' ]] &&
    cmp -s "$(unix "$icon")" "$root/src/app/res/mainicon.ico"; then
    pass "its entry names the folder $location and the help link $help; its icon is $icon"
  else
    fail "its entry's InstallLocation '$location' (not $2\\), HelpLink '$help', its icon '$icon'"
  fi
}
entry_names "$first_code" "$program_files_name\\Agendra 5 Converter"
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

# 3. Other packages of the same version, each over the one before: each leaves one entry, its
# own, and its own files in place (those of a signed package are the signed programs).
# replaces MSI CODE FILES WHAT
replaces() {
  local status=0 log
  log=$work/$(basename "$1" .msi).log
  msiexec /i "$1" "$log" || status=$?
  listed=$(products)
  if ((status == 0)) && [[ $listed == "$2|||$product" ]] && diff -r "$3" "$folder" >/dev/null; then
    pass "$4: one entry, its own ($2), its files in place"
  else
    fail "$4: exit code $status, entries '$listed', files:"$'\n'"$(diff -r "$3" "$folder" 2>&1 | head -n 5)"
  fi
}
replaces "$work/rebuilt.msi" "$rebuilt_code" "$work/files" \
  "version $version rebuilt with another support address over the one built first"
replaces "$work/signed.msi" "$signed_code" "$work/signed-files" "version $version signed over unsigned"
cached=$(cd "$prefix/drive_c/windows" && find Installer -maxdepth 1 -type f -iname '*.msi' | wc -l)
((cached == 1)) && pass "one cached package" || fail "$cached cached packages, not 1"

# 4. The next version over it.
replaces "$work/next.msi" "$next_code" "$work/files" "version $next over $version"
[[ $(entry "$next_code" DisplayVersion) == "$next" ]] || fail "the entry's version is not $next"

# 5. The earlier version over the later: refused. Windows Installer's ERROR_INSTALL_FAILURE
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

# 6. The guide's removal of whatever version is installed: the products related to the upgrade
# code, each removed with msiexec /x /qn. The guide gives it in PowerShell, which Wine does not
# have; here the same two calls (Windows Installer's RelatedProducts, then msiexec for each)
# run in JScript; the guide's commands must name this build's upgrade code.
guide_codes=$(sed -n "s/^  \"\\\$code = '\({[0-9A-F-]*}\)';\" ^\$/\1/p" "$root/docs/user-guide.md" |
  tr '\n' ' ')
[[ " $guide_codes" == *" $upgrade_code "* ]] &&
  pass "the guide's removal names the upgrade code $upgrade_code" ||
  fail "the guide's removals name '$guide_codes', not the package's upgrade code $upgrade_code"
cat >"$work/remove.js" <<END
var installer = new ActiveXObject("WindowsInstaller.Installer");
var shell = new ActiveXObject("WScript.Shell");
var products = installer.RelatedProducts("$upgrade_code");
var failed = 0;
for (var i = 0; i < products.Count; i++) {
  if (shell.Run("msiexec.exe /x " + products.Item(i) + " /qn", 0, true) != 0) failed = 1;
}
WScript.Echo(products.Count + " removed");
WScript.Quit(failed);
END
status=0
removal=$("${run[@]}" cscript.exe //nologo "$(windows "$work/remove.js")" 2>/dev/null |
  tr -d '\r') || status=$?
if ((status == 0)) && [[ $removal == "1 removed" && -z $(products) && ! -e $folder ]]; then
  pass "removed by the upgrade code, version $next: no entry, no folder"
else
  fail "the removal by the upgrade code: exit code $status, '$removal', entries '$(products)'"
fi

# 7. A folder of the office's own, kept by the next version.
tools='C:\Tools\A5'
status=0
msiexec /i "$msi" "$work/custom.log" "INSTALLDIR=$tools" || status=$?
((status == 0)) || fail "msiexec /i INSTALLDIR=$tools: exit code $status"
status=0
msiexec /i "$work/next.msi" "$work/custom-upgrade.log" || status=$?
((status == 0)) || fail "version $next over the one in $tools: exit code $status"
custom=$(unix "$tools")
if [[ $(products) == "$next_code|||$product" ]] && diff -r "$work/files" "$custom" >/dev/null &&
  [[ ! -e $folder ]]; then
  pass "version $next went into $tools, where $version was installed, and not into Program Files"
else
  fail "the upgrade in $tools: entries '$(products)', $tools holds '$(ls "$custom" 2>&1 | tr '\n' ' ')'," \
    "Program Files holds '$(ls "$folder" 2>&1 | tr '\n' ' ')'"
fi
entry_names "$next_code" "$tools"
status=0
msiexec /x "$work/next.msi" "$work/uninstall.log" || status=$?
((status == 0)) && pass "msiexec /x /qn: exit code 0" || fail "msiexec /x: exit code $status"

# Nothing left.
[[ ! -e $folder && ! -e $custom ]] && pass "no folder Agendra 5 Converter in Program Files, no $tools" ||
  fail "left behind: $(find "$folder" "$custom" 2>/dev/null | tr '\n' ' ')"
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
