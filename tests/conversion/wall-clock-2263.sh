#!/usr/bin/env bash
# The ledger's clock in the year 2263, past where the system clock's nanoseconds end: the
# WallClock tests of CONVERSION_TESTS under faketime. Skipped (77) where faketime is missing
# (scripts/setup.sh installs it).
#   wall-clock-2263.sh CONVERSION_TESTS
set -euo pipefail
command -v faketime >/dev/null || { echo "faketime is missing: skipped"; exit 77; }
# libfaketime is preloaded before a sanitizer's runtime, which is told not to mind.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
exec faketime '2263-01-01 00:00:00' "$1" --gtest_filter='WallClock.*'
