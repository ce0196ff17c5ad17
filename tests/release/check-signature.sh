#!/usr/bin/env bash
# Whether a program (.exe) or an installer (.msi) of a release carries an Authenticode
# signature, as it should:
#
#   check-signature.sh FILE                        FILE is unsigned
#   check-signature.sh --signed [--ca CA.crt] FILE FILE is signed; with --ca, the signature
#                                                  verifies (osslsigncode) up to that CA
#
# A program's signature is found by its PE header's security directory, an installer's by
# its DigitalSignature stream, so that a signature is seen even where it does not verify.
set -euo pipefail

signed=
ca=
while [[ ${1:-} == --* ]]; do
  case $1 in
    --signed) signed=1; shift ;;
    --ca) ca=$2; shift 2 ;;
    *) break ;;
  esac
done
if [[ $# -ne 1 ]]; then
  echo "usage: $0 [--signed [--ca CA.crt]] FILE.exe|FILE.msi" >&2
  exit 2
fi
file=$1
name=$(basename "$file")

case $file in
  *.exe)
    # The security directory is the fifth entry of the optional header's data directories,
    # which start 96 bytes into a PE32 optional header and 112 into a PE32+ one.
    pe=$(od -An -tu4 -j60 -N4 "$file" | tr -d ' ')
    magic=$(od -An -tx2 -j$((pe + 24)) -N2 "$file" | tr -d ' ')
    case $magic in
      010b) directories=$((pe + 24 + 96)) ;;
      020b) directories=$((pe + 24 + 112)) ;;
      *) echo "FAIL: $name is no PE program (optional header magic $magic)" >&2; exit 1 ;;
    esac
    size=$(od -An -tu4 -j$((directories + 4 * 8 + 4)) -N4 "$file" | tr -d ' ')
    has_signature=$((size > 0))
    ;;
  *.msi)
    has_signature=0
    streams=$(msiinfo streams "$file")
    grep -q $'^\005DigitalSignature$' <<<"$streams" && has_signature=1
    ;;
  *) echo "$0: $name is neither .exe nor .msi" >&2; exit 2 ;;
esac

if [[ -z $signed ]]; then
  if ((has_signature)); then
    echo "FAIL: $name carries a signature, but its release is named unsigned" >&2
    exit 1
  fi
  echo "ok: $name is unsigned"
  exit 0
fi
if ((!has_signature)); then
  echo "FAIL: $name carries no signature, but its release is not named unsigned" >&2
  exit 1
fi
if [[ -z $ca ]]; then
  echo "ok: $name carries a signature"
  exit 0
fi
if report=$(osslsigncode verify -CAfile "$ca" -in "$file" 2>&1); then
  echo "ok: $name carries a signature that verifies up to $(basename "$ca")"
else
  echo "FAIL: the signature of $name does not verify up to $ca:"$'\n'"$report" >&2
  exit 1
fi
