#!/usr/bin/env bash
# Makes the Windows release: for x86_64 and for i686 a ZIP holding the window program, the
# command-line converter, the preview tool, the user guide (ReadMe.txt) and the licence
# (License.txt), and beside each ZIP its SHA-256 sum.
#
#   scripts/release.sh [OUTDIR]      OUTDIR defaults to out/release
#
# Release builds without tests, in build/release-windows-x64 and build/release-windows-x86.
# The ZIPs are reproducible: the programs are stripped by the linker and carry no link time
# (a strip afterwards would stamp one in), and every entry has the time of the last commit (or
# $SOURCE_DATE_EPOCH), the same mode, and a fixed place in sorted order.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/setup.sh

out=${1:-$root/out/release}
mkdir -p "$out"
out=$(cd "$out" && pwd)

version=$(sed -n 's/^project([A-Za-z0-9_]* VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
[[ -n $version ]] || { echo "$0: no project VERSION found in CMakeLists.txt" >&2; exit 1; }
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
programs=(a5convert a5convert-cli a5preview)

# preset:architecture
for build in windows-x64:x86_64 windows-x86:i686; do
  preset=release-${build%%:*}
  arch=${build##*:}
  name=a5convert-$version-windows-$arch
  echo "=== $name"

  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target "${programs[@]}"

  stage=$root/build/$preset/stage
  rm -rf "$stage"
  cmake --install "build/$preset" --prefix "$stage" --component release >/dev/null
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
