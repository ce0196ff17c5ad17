#!/usr/bin/env bash
# Makes the release and checks that it is reproducible (scripts/release.sh --check [OUTDIR]):
# the release is made as usual into OUTDIR, then made a second time from the same sources in
# other build folders (one level deeper, so relative paths differ too), from scratch, without
# the compiler cache (whose objects could come from the first build), with the clock a day
# ahead (faketime) on top of the minutes the first build took, another time zone and another
# umask. Each ZIP of the second release must equal the first byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

out=${1:-$root/out/release}
again=$root/build/release-again

scripts/release.sh "$out"
out=$(cd "$out" && pwd)

echo "=== the release once more, in $again, a day later"
rm -rf "$again"
(
  umask 0077
  export A5_RELEASE_BUILDS=$again/builds CCACHE_DISABLE=1 TZ=America/St_Johns
  faketime -f +1d scripts/release.sh "$again/out"
)

failures=0
first=$(cd "$out" && ls -- *.zip)
second=$(cd "$again/out" && ls -- *.zip)
if [[ $first != "$second" ]]; then
  echo "FAIL: the two releases hold different ZIPs:"$'\n'"$first"$'\n'"and"$'\n'"$second" >&2
  failures=1
fi
for zip in $first; do
  if cmp -s "$out/$zip" "$again/out/$zip"; then
    echo "ok: $zip is the same byte for byte"
  else
    failures=1
    # What differs: each entry's size, CRC and time, side by side.
    echo "FAIL: $zip differs between the two builds:" >&2
    diff <(unzip -v "$out/$zip" | sed '1d;$d') <(unzip -v "$again/out/$zip" | sed '1d;$d') >&2 ||
      true
  fi
done
if ((failures)); then
  echo "The release is not reproducible (second build in $again)" >&2
  exit 1
fi
echo "The release is reproducible"
