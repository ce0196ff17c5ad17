#!/usr/bin/env bash
# Makes the Windows release: for x86_64 and for i686 a ZIP holding the window program, the
# command-line converter, the preview tool, the tool that reads the run reports (a5report), the
# user guide (ReadMe.txt) and the licence (License.txt), and beside each ZIP its SHA-256 sum.
#
#   scripts/release.sh --support-email ADDRESS [--check] [OUTDIR]
#   A5_SUPPORT_EMAIL=ADDRESS scripts/release.sh [--check] [OUTDIR]
#
# OUTDIR defaults to out/release.
#
# ADDRESS is the support address that the window's instructions show. A release without one,
# or with the placeholder that CMakeLists.txt gives the builds that are not released, is
# refused before anything is built (exit code 2). With --check, a second release is made later
# in other build folders and must be the same byte for byte (scripts/release-reproducible.sh).
#
# Release builds without tests, in build/release-windows-x64 and build/release-windows-x86
# (in $A5_RELEASE_BUILDS instead of build/ when that is set).
# The ZIPs are reproducible: the programs are stripped by the linker and carry no link time
# (a strip afterwards would stamp one in), and every entry has the time of the last commit (or
# $SOURCE_DATE_EPOCH), the same mode, and a fixed place in sorted order.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

refuse() {
  echo "$0: $*" >&2
  exit 2
}

support_email=${A5_SUPPORT_EMAIL:-}
out=
check=
while (($#)); do
  case $1 in
    --check) check=1; shift ;;
    --support-email)
      (($# >= 2)) || refuse "--support-email needs an address"
      support_email=$2
      shift 2
      ;;
    --support-email=*) support_email=${1#*=}; shift ;;
    -*) refuse "unknown option $1" ;;
    *) [[ -z $out ]] || refuse "more than one OUTDIR"; out=$1; shift ;;
  esac
done

placeholder=$(sed -n 's/^set(A5_SUPPORT_EMAIL "\([^"]*\)".*/\1/p' CMakeLists.txt)
if [[ -z $support_email ]]; then
  refuse "no support address: give the address that users of this release write to," \
    "with --support-email ADDRESS or A5_SUPPORT_EMAIL=ADDRESS"
elif [[ $support_email == "$placeholder" ]]; then
  refuse "$support_email is the placeholder for builds that are not released:" \
    "give the address that users of this release write to"
elif ! [[ $support_email =~ ^[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+$ ]]; then
  refuse "\"$support_email\" is not an e-mail address"
fi

if [[ -n $check ]]; then
  export A5_SUPPORT_EMAIL=$support_email
  exec scripts/release-reproducible.sh ${out:+"$out"}
fi
builds=${A5_RELEASE_BUILDS:-$root/build}

scripts/setup.sh

out=${out:-$root/out/release}
mkdir -p "$out"
out=$(cd "$out" && pwd)

version=$(sed -n 's/^project([A-Za-z0-9_]* VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
[[ -n $version ]] || { echo "$0: no project VERSION found in CMakeLists.txt" >&2; exit 1; }
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
programs=(a5convert a5convert-cli a5preview a5report)

# preset:architecture
for build in windows-x64:x86_64 windows-x86:i686; do
  preset=release-${build%%:*}
  arch=${build##*:}
  name=a5convert-$version-windows-$arch
  echo "=== $name"

  cmake --preset "$preset" -B "$builds/$preset" -DA5_SUPPORT_EMAIL="$support_email" >/dev/null
  cmake --build "$builds/$preset" --target "${programs[@]}"

  stage=$builds/$preset/stage
  rm -rf "$stage"
  cmake --install "$builds/$preset" --prefix "$stage" --component release >/dev/null
  scripts/guide-to-text.sh docs/user-guide.md >"$stage/ReadMe.txt"
  sed 's/$/\r/' LICENSE >"$stage/License.txt"

  chmod 0644 "$stage"/*
  touch --no-dereference --date="@$epoch" "$stage"/*
  zip_file=$out/$name.zip
  rm -f "$zip_file" "$zip_file.sha256"
  (
    cd "$stage"
    # DOS times are local times: UTC makes them the same everywhere.
    find . -maxdepth 1 -type f -printf '%P\n' | LC_ALL=C sort |
      TZ=UTC zip -q -X -D -@ "$zip_file"
  )
  (cd "$out" && sha256sum "$name.zip" >"$name.zip.sha256")
  cat "$out/$name.zip.sha256"
done

echo "Release files in $out"
