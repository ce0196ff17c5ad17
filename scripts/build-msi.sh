#!/usr/bin/env bash
# Builds the release's installer for one architecture from the release's files, with wixl and
# the WiX source packaging/msi/a5convert.wxs:
#
#   scripts/build-msi.sh ARCH VERSION SUPPORT_EMAIL FILES_DIR OUT.msi
#
# ARCH is x86_64 or i686. FILES_DIR holds the files that the ZIP holds (the programs,
# ReadMe.txt, License.txt): every one of them is installed, so a program added to the release
# needs no change here. The window program, a5convert.exe, gets the Start-menu shortcut.
#
# Reproducible: the product code and the package code are made from everything that goes
# into the package (so that two packages that differ, signed and unsigned or built with
# another support address, are two products, as deployment tools track them), and wixl, which
# stamps the clock's time into the summary information and honours no SOURCE_DATE_EPOCH, runs
# with its clock pinned (libfaketime, in UTC) to $SOURCE_DATE_EPOCH (or the last commit's
# time). The cabinet's file times are the files' own: release.sh sets them.
#
# A package of the same version replaces another as a major upgrade; an earlier version is
# refused.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [[ $# -ne 5 ]]; then
  echo "usage: $0 x86_64|i686 VERSION SUPPORT_EMAIL FILES_DIR OUT.msi" >&2
  exit 2
fi
arch=$1 version=$2 support_email=$3 files=$4 out=$5
case $arch in
  x86_64) wixl_arch=x64 ;;
  i686) wixl_arch=x86 ;;
  *) echo "$0: unknown architecture $arch (x86_64 or i686)" >&2; exit 2 ;;
esac
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "$0: \"$version\" is not X.Y.Z" >&2; exit 2; }
window=a5convert.exe
[[ -f $files/$window ]] || { echo "$0: no $window in $files" >&2; exit 1; }
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}
wxs=$root/packaging/msi/a5convert.wxs

# Name-based UUIDs (RFC 4122 version 5) in this project's own namespace: the same name gives
# the same code on every machine.
namespace=77261BEB-F7E7-4836-A3A9-61288AE35560
uuid_from_name() {
  local hex variant
  hex=$({
    printf '%b' "$(sed 's/-//g; s/../\\x&/g' <<<"$namespace")"
    printf '%s' "$1"
  } | sha1sum | cut -c1-32)
  variant=$(((0x${hex:16:2} & 0x3f) | 0x80))
  printf '%s-%s-5%s-%02x%s-%s\n' "${hex:0:8}" "${hex:8:4}" "${hex:13:3}" "$variant" \
    "${hex:18:2}" "${hex:20:12}" | tr a-f A-F
}

# wixl and msibuild with the clock at the epoch, in UTC: the summary information's times are
# local times. A libfaketime already preloaded (the reproducibility check's clock a day ahead)
# takes the fixed time too, as FAKETIME is read afresh by each process.
pinned_clock() {
  env TZ=UTC FAKETIME="$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')" \
    LD_PRELOAD="/usr/\$LIB/faketime/libfaketime.so.1${LD_PRELOAD:+:$LD_PRELOAD}" "$@"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/files" "$work/include"
cp "$root/src/app/res/mainicon.ico" "$work/"

# One component per file but the window program (whose component, with its shortcut, is in
# the WiX source). Component codes are fixed per architecture and file name, as the component
# rules want: the same file in the same place keeps its code from version to version.
include=$work/include/files.wxi
{
  echo '<?xml version="1.0" encoding="utf-8"?>'
  echo '<Include>'
  while IFS= read -r name; do
    [[ $name =~ ^[A-Za-z0-9][A-Za-z0-9._-]*$ ]] ||
      { echo "$0: \"$name\": only letters, digits and ._- in a release file's name" >&2; exit 1; }
    cp -p "$files/$name" "$work/files/"
    [[ $name == "$window" ]] && continue
    id=${name//-/_}
    guid=$(uuid_from_name "component:$arch:$name")
    echo "  <Component Id=\"$id\" Guid=\"$guid\" Win64=\"\$(var.Win64)\">"
    echo "    <File Id=\"$id\" Name=\"$name\" Source=\"files/$name\" KeyPath=\"yes\"/>"
    echo "  </Component>"
  done < <(cd "$files" && find . -maxdepth 1 -type f -printf '%P\n' | LC_ALL=C sort)
  echo '</Include>'
} >"$include"

# What the package holds, as one hash: the product code and the package code are made from it.
# (wixl draws the package code at random, whatever the source says.)
contents=$({
  echo "$arch $version $support_email $(wixl --version)"
  cat "$wxs" "$include"
  (cd "$work" && sha256sum mainicon.ico files/*)
} | sha256sum | cut -c1-64)
product_code=$(uuid_from_name "product:$contents")
package_code=$(uuid_from_name "package:$contents")
(
  cd "$work"
  pinned_clock wixl -a "$wixl_arch" -I include -D "Arch=$wixl_arch" -D "Version=$version" \
    -D "ProductCode=$product_code" -D "SupportEmail=$support_email" -o package.msi "$wxs"
)

# wixl's major upgrade finds the versions below this one. Its row again, with the maximum
# inclusive (msidbUpgradeAttributesVersionMaxInclusive, 0x200, beside MigrateFeatures, 1), so
# that another package of the same version replaces the installed one instead of standing
# beside it. (The attributes are part of the table's key: a row is replaced, not updated.)
upgrade_code=$(msiinfo export "$work/package.msi" Property | tr -d '\r' |
  sed -n 's/^UpgradeCode\t//p')
pinned_clock msibuild "$work/package.msi" \
  -q "DELETE FROM \`Upgrade\` WHERE \`ActionProperty\` = 'WIX_UPGRADE_DETECTED'" \
  -q "INSERT INTO \`Upgrade\` (\`UpgradeCode\`, \`VersionMax\`, \`Attributes\`, \`ActionProperty\`)
      VALUES ('$upgrade_code', '$version', 513, 'WIX_UPGRADE_DETECTED')"
[[ $(msiinfo export "$work/package.msi" Upgrade | tr -d '\r' |
  awk -F'\t' '$7 == "WIX_UPGRADE_DETECTED" { print $2 "/" $3 "/" $5 }') == "/$version/513" ]] ||
  { echo "$0: the package's upgrade of the same version was not set" >&2; exit 1; }

suminfo() { msiinfo suminfo "$work/package.msi" | sed -n "s/^$1: //p"; }
pinned_clock msibuild "$work/package.msi" -s "$(suminfo Subject)" "$(suminfo Author)" \
  "$(suminfo Template)" "{$package_code}"
[[ $(suminfo 'Revision number (UUID)') == "{$package_code}" ]] ||
  { echo "$0: the package code was not set" >&2; exit 1; }
# Without libfaketime the clock would not be pinned, and the package not reproducible.
created=$(TZ=UTC date -u -d "@$epoch" '+%a %b %e %H:%M:%S %Y')
[[ $(TZ=UTC suminfo Created) == "$created" && $(TZ=UTC suminfo 'Last saved') == "$created" ]] ||
  { echo "$0: the package's times are not $created: is libfaketime installed?" >&2; exit 1; }

mv "$work/package.msi" "$out"
