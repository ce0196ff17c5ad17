#!/usr/bin/env bash
# Whether the i686 Windows programs can run here under Wine, decided by trying.
#
#   scripts/wine32-check.sh kernel   can this kernel run 32-bit code? (a tiny static program)
#   scripts/wine32-check.sh wine     that, and is Debian's 32-bit Wine (wine32:i386) installed?
#
# Exit code 0 when it can; else 1, and one line on the standard output says why.
set -euo pipefail

what=${1:-wine}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! printf 'int main(void) { return 0; }\n' |
    gcc -m32 -static -x c - -o "$work/t32" >/dev/null 2>&1; then
  echo "no 32-bit C compiler to try 32-bit code with (g++-multilib; scripts/setup.sh installs it)"
  exit 1
fi
if ! "$work/t32" >/dev/null 2>&1; then
  echo "this machine's kernel runs no 32-bit code"
  exit 1
fi
if [[ $what == wine ]] &&
    ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed"; then
  echo "Debian's 32-bit Wine (wine32:i386) is not installed: scripts/setup.sh installs it"
  exit 1
fi
exit 0
