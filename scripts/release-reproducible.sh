#!/usr/bin/env bash
# Makes the release and checks that it is reproducible (scripts/release.sh --check [OUTDIR]):
# the release is made as usual into OUTDIR, then made a second time from the same sources in
# other build folders (one level deeper, so relative paths differ too), from scratch, without
# the compiler cache (whose objects could come from the first build), with the clock a day
# ahead (faketime) on top of the minutes the first build took, another time zone and another
# umask. Each ZIP and each MSI of the second release must equal the first byte for byte.
#
#   scripts/release-reproducible.sh [--sign CERT.pfx [--sign-password-file FILE]] [OUTDIR]
#
# The signing options are passed on to both releases.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

sign_options=()
while [[ ${1:-} == --sign || ${1:-} == --sign-password-file ]]; do
  sign_options+=("$1" "$2")
  shift 2
done
out=${1:-$root/out/release}
again=$root/build/release-again

scripts/release.sh "${sign_options[@]}" "$out"
out=$(cd "$out" && pwd)

echo "=== the release once more, in $again, a day later"
rm -rf "$again"
(
  umask 0077
  export A5_RELEASE_BUILDS=$again/builds CCACHE_DISABLE=1 TZ=America/St_Johns
  faketime -f +1d scripts/release.sh "${sign_options[@]}" "$again/out"
)

# What differs between two MSIs: the summary information, each table and each stream. An
# export writes a table's binary data as files into the current folder: a scratch one.
msi_differences() {
  local table stream lines scratch
  scratch=$(mktemp -d)
  cd "$scratch"
  lines=$(diff <(msiinfo suminfo "$1") <(msiinfo suminfo "$2")) ||
    echo "the summary information:"$'\n'"$lines"
  for table in $( (msiinfo tables "$1"; msiinfo tables "$2") | LC_ALL=C sort -u); do
    lines=$(diff <(msiinfo export "$1" "$table" 2>&1) <(msiinfo export "$2" "$table" 2>&1)) ||
      echo "the table $table:"$'\n'"$lines"
  done
  for stream in $( (msiinfo streams "$1"; msiinfo streams "$2") | LC_ALL=C sort -u); do
    cmp -s <(msiinfo extract "$1" "$stream" 2>&1) <(msiinfo extract "$2" "$stream" 2>&1) ||
      echo "the stream $stream differs"
  done
  rm -rf "$scratch"
}

failures=0
first=$(cd "$out" && ls -- *.zip *.msi)
second=$(cd "$again/out" && ls -- *.zip *.msi)
if [[ $first != "$second" ]]; then
  echo "FAIL: the two releases hold different files:"$'\n'"$first"$'\n'"and"$'\n'"$second" >&2
  failures=1
fi
for file in $first; do
  if cmp -s "$out/$file" "$again/out/$file"; then
    echo "ok: $file is the same byte for byte"
    continue
  fi
  failures=1
  echo "FAIL: $file differs between the two builds:" >&2
  case $file in
    # Each entry's size, CRC and time, side by side.
    *.zip) diff <(unzip -v "$out/$file" | sed '1d;$d') <(unzip -v "$again/out/$file" | sed '1d;$d') >&2 ;;
    *.msi) (msi_differences "$out/$file" "$again/out/$file") >&2 ;;
  esac || true
done
if ((failures)); then
  echo "The release is not reproducible (second build in $again)" >&2
  exit 1
fi
echo "The release is reproducible"
