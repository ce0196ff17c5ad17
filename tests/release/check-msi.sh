#!/usr/bin/env bash
# Checks a release MSI made by scripts/release.sh by its tables (msitools), on any machine:
#
#   check-msi.sh [--support-email ADDRESS] [--ca CA.crt] MSI
#
# The sum file beside the MSI matches; it installs per machine into Program Files (the
# 64-bit folder for x86_64) "Agendra 5 Converter" exactly the files of the ZIP beside it, byte
# for byte, with a Start-menu shortcut to the window program, one registry value (the folder
# installed into, which the next version reads back) and one custom action (the installed
# programs' entry names that folder), and changes nothing else: no other table that writes the
# registry, runs code or touches other files holds a row. Its product name, version and
# publisher are the release's; its upgrade code is the architecture's fixed one; the codes
# file beside it names its codes; an earlier version, or another package of the same one, is
# removed before it installs, and a later one makes it refuse with its message. A signature as
# check-signature.sh checks it, on the MSI and the programs in it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

support_email=
ca=
while [[ ${1:-} == --* ]]; do
  case $1 in
    --support-email) support_email=$2 ;;
    --ca) ca=$2 ;;
    *) break ;;
  esac
  shift 2
done
if [[ $# -ne 1 ]]; then
  echo "usage: $0 [--support-email ADDRESS] [--ca CA.crt] MSI" >&2
  exit 2
fi
msi=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
name=$(basename "$msi" .msi)
unsigned_name=${name%-unsigned}
signed=yes
[[ $unsigned_name == "$name" ]] || signed=
version=${name#a5convert-}
version=${version%-windows-*}

# The upgrade codes never change: a later version finds the earlier one by them.
case $unsigned_name in
  *-windows-x86_64)
    template='x64;1033' program_files=ProgramFiles64Folder component_attributes=256 locator=18
    product='Agendra 5 Converter' upgrade_code='{06105D51-C954-404C-A09F-82FA38A57AA0}'
    ;;
  *-windows-i686)
    template='Intel;1033' program_files=ProgramFilesFolder component_attributes=0 locator=2
    product='Agendra 5 Converter (32-bit)' upgrade_code='{450F7371-FC7E-4FD9-AF65-E4D3031B44A1}'
    ;;
  *) echo "$0: $name names no architecture (NAME-windows-x86_64 or NAME-windows-i686)" >&2; exit 2 ;;
esac

failures=0
fail() {
  echo "FAIL: $name: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/exports"
# rows TABLE: the table's rows, tab-separated, without msiinfo's three header lines. An
# export writes the table's binary data (the Icon table's icon) as files into the current
# folder: the work folder's, not the caller's.
rows() { (cd "$work/exports" && msiinfo export "$msi" "$1") | tail -n +4 | tr -d '\r'; }
property() { rows Property | sed -n "s/^$1\t//p"; }
suminfo() { msiinfo suminfo "$msi" | sed -n "s/^$1: //p"; }
# expect WHAT FOUND WANTED
expect() {
  if [[ $2 == "$3" ]]; then pass "$1: $3"; else fail "$1 is \"$2\", not \"$3\""; fi
}

if (cd "$(dirname "$msi")" && sha256sum --check --quiet "$name.msi.sha256"); then
  pass "the SHA-256 sum matches"
else
  fail "the SHA-256 sum does not match, or $name.msi.sha256 is missing"
fi

# Who and what it is, as the installed programs' list shows it.
expect "the product name" "$(property ProductName)" "$product"
expect "the version" "$(property ProductVersion)" "$version"
expect "the publisher" "$(property Manufacturer)" "Agendra Converter"
expect "per machine (ALLUSERS)" "$(property ALLUSERS)" 1
expect "the upgrade code" "$(property UpgradeCode)" "$upgrade_code"
expect "the platform and language" "$(suminfo Template)" "$template"
[[ -z $support_email ]] || expect "the contact" "$(property ARPCONTACT)" "$support_email"
[[ -z $support_email ]] || expect "the help link" "$(property ARPHELPLINK)" "mailto:$support_email"
expect "the icon" "$(property ARPPRODUCTICON)|$(rows Icon | cut -f1)" "a5convert.ico|a5convert.ico"

# The codes file beside it, for detection rules and removal by the upgrade code.
codes_file=${msi%.msi}.codes.txt
codes=
[[ -f $codes_file ]] && codes=$(tr -d '\r' <"$codes_file")
expect "the codes file $(basename "$codes_file")" "$codes" \
  "ProductName=$product"$'\n'"ProductVersion=$version"$'\n'"ProductCode=$(property ProductCode)"$'\n'"UpgradeCode=$upgrade_code"

# Nothing but files, a folder, a shortcut and the folder's value: these tables alone may hold
# rows, and the last four only the rows checked below.
allowed=' _SummaryInformation _ForceCodepage Property Directory Component File FeatureComponents
  Feature Media MsiFileHash Shortcut Icon Upgrade LaunchCondition InstallExecuteSequence
  InstallUISequence AdminExecuteSequence AdminUISequence AdvtExecuteSequence
  Registry AppSearch RegLocator CustomAction '
allowed=$(tr -s ' \n' ' ' <<<"$allowed")
others=0
for table in $(msiinfo tables "$msi"); do
  [[ $allowed == *" $table "* ]] && continue
  count=$(rows "$table" | wc -l)
  ((count == 0)) || { fail "the table $table holds $count row(s): $(rows "$table" | head -n 3)"; others=1; }
done
((others)) || pass "no service or other file: only files, a shortcut and the rows below"

# The folder remembered: written under HKLM (2) in the build's own view, read back by AppSearch
# into INSTALLDIR (raw, 2; +16 for the 64-bit view), and named in the installed programs' entry
# by a property set (custom action type 51) once the folder is final.
expect "the registry" "$(rows Registry | cut -f2- | tr '\t' '|')" \
  '2|Software\Agendra 5 Converter|InstallDir|[INSTALLDIR]|InstalledFolder'
expect "the search" "$(rows AppSearch | tr '\t' '|')|$(rows RegLocator | tr '\t' '|')" \
  "INSTALLDIR|InstalledFolder|InstalledFolder|2|Software\Agendra 5 Converter|InstallDir|$locator"
expect "the custom action" \
  "$(rows CustomAction | awk -F'\t' '{print $1 "|" $2 % 64 "|" $3 "|" $4}')" \
  'SetInstallLocation|51|ARPINSTALLLOCATION|[INSTALLDIR]'

# The folder.
expect "the folder" "$(rows Directory | awk -F'\t' '$1 == "INSTALLDIR" {print $2 "\\" $3}')" \
  "$program_files\\Agendra 5 Converter"
# The value's component has a registry key path (4).
bad=$(rows Component | awk -F'\t' -v a="$component_attributes" \
  '$3 != "INSTALLDIR" || $4 != a + ($1 == "InstalledFolder" ? 4 : 0)')
[[ -z $bad ]] && pass "every component in that folder, attributes $component_attributes" ||
  fail "components elsewhere or of the other architecture:"$'\n'"$bad"

# The files: exactly the ZIP's, byte for byte.
zip_file=${msi%.msi}.zip
if [[ ! -f $zip_file ]]; then
  fail "no ZIP beside it ($(basename "$zip_file")) to compare its files with"
else
  unzip -q "$zip_file" -d "$work/zip"
  # msiextract names the folder that holds the program files its own way per architecture.
  extracted=$(msiextract -C "$work/msi" "$msi" | sed 's#/[^/]*$##' | sort -u)
  listed=$(rows File | cut -f3 | LC_ALL=C sort)
  in_zip=$(unzip -Z1 "$zip_file" | LC_ALL=C sort)
  if [[ $listed != "$in_zip" ]]; then
    fail "it installs:"$'\n'"$listed"$'\n'"the ZIP holds:"$'\n'"$in_zip"
  elif [[ $extracted != "Agendra 5 Converter" && $extracted != */"Agendra 5 Converter" ]]; then
    fail "its files are not all in one folder \"Agendra 5 Converter\": $extracted"
  elif ! diff -r "$work/zip" "$work/msi/$extracted" >&2; then
    fail "its files differ from the ZIP's (above)"
  else
    pass "it installs the ZIP's files, byte for byte: $(echo $listed)"
  fi
fi

# The shortcut: one, in the Start menu's programs, to the window program.
expect "the shortcut" "$(rows Shortcut | cut -f2,3,5 | tr '\t' '|')" \
  "ProgramMenuFolder|$product|[#a5convert.exe]"

# Upgrades: an earlier version, or another package of this one (the maximum inclusive, 512), is
# found and removed before anything is installed; a later one is only found (2), and then the
# launch condition refuses with its message.
expect "the earlier versions and this one" \
  "$(rows Upgrade | awk -F'\t' '$7 == "WIX_UPGRADE_DETECTED" {print $1 "|" $2 "|" $3 "|" int($5 / 2) % 2 * 2 "|" int($5 / 512) % 2 * 512}')" \
  "$upgrade_code||$version|0|512"
expect "the later versions" \
  "$(rows Upgrade | awk -F'\t' '$7 == "WIX_DOWNGRADE_DETECTED" {print $1 "|" $2 "|" $3 "|" int($5 / 2) % 2 * 2}')" \
  "$upgrade_code|$version||2"
condition=$(rows LaunchCondition | cut -f1)
message=$(rows LaunchCondition | cut -f2)
if [[ $condition == "NOT WIX_DOWNGRADE_DETECTED" && $message == "A later version of $product is installed already."* ]]; then
  pass "a later version is refused: \"$message\""
else
  fail "the launch condition is \"$condition\": \"$message\""
fi
sequence() { rows InstallExecuteSequence | awk -F'\t' -v a="$1" '$1 == a {print $3}'; }
if [[ -n $(sequence RemoveExistingProducts) ]] &&
  (($(sequence InstallValidate) < $(sequence RemoveExistingProducts) &&
    $(sequence RemoveExistingProducts) < $(sequence InstallInitialize))); then
  pass "the earlier version is removed first (RemoveExistingProducts $(sequence RemoveExistingProducts))"
else
  fail "no RemoveExistingProducts between InstallValidate and InstallInitialize"
fi
if (($(sequence CostFinalize) < $(sequence SetInstallLocation) &&
  $(sequence SetInstallLocation) < $(sequence InstallValidate))); then
  pass "the entry's folder is set once the folder is final (SetInstallLocation $(sequence SetInstallLocation))"
else
  fail "SetInstallLocation is not between CostFinalize and InstallValidate"
fi

# Signed or not, as its name says, and its programs as well.
"$here/check-signature.sh" ${signed:+--signed} ${ca:+--ca "$ca"} "$msi" || fail "the MSI (above)"
for exe in "$work/msi/${extracted:-none}"/*.exe; do
  [[ -f $exe ]] || continue
  "$here/check-signature.sh" ${signed:+--signed} ${ca:+--ca "$ca"} "$exe" ||
    fail "$(basename "$exe") (above)"
done

if ((failures)); then
  echo "$name.msi: $failures check(s) failed" >&2
  exit 1
fi
echo "$name.msi: every check passed"
