#!/usr/bin/env bash
# A signed release, with a throwaway CA and code-signing certificate made here by openssl:
#
#   signing-test.sh WINDOW_CHECK.exe
#
# scripts/release.sh --sign signs every program and both MSIs, and each verifies up to the CA
# (check-release.sh and check-msi.sh with --ca); one changed byte in a signed program or MSI
# fails the verification; the signed x86_64 programs still run under Wine (--help, --version,
# the window). The password reaches osslsigncode as a file, never as an argument, whether it
# came from A5_SIGN_PASSWORD or from --sign-password-file; signed twice, the release is the
# same byte for byte. A wrong password, and a time-stamp server that does not answer, fail
# the release, and no release file is written.
#
# The release builds are the ones scripts/release.sh uses (build/release-windows-*): when
# they are up to date, as after the release step of scripts/test.sh, nothing is compiled.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if [[ $# -ne 1 ]]; then
  echo "usage: $0 WINDOW_CHECK.exe" >&2
  exit 2
fi
window_check=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
support=release-check@example.org
version=$(sed -n 's/^project([A-Za-z0-9_]* VERSION \([0-9][0-9.]*\).*/\1/p' "$root/CMakeLists.txt")

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

work=$root/build/release-check/signing
rm -rf "$work"
mkdir -p "$work/ca" "$work/bin"

# The throwaway CA and the code-signing certificate it issues, as a password-protected PFX.
password='throwaway signing password'
(
  cd "$work/ca"
  openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt -days 2 \
    -subj "/CN=Agendra Converter throwaway test CA" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
  openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr \
    -subj "/CN=Agendra Converter test signing"
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >signer.ext
  openssl x509 -req -in signer.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 \
    -extfile signer.ext -out signer.crt
  printf '%s\n' "$password" >password
  openssl pkcs12 -export -inkey signer.key -in signer.crt -certfile ca.crt -out signer.pfx \
    -passout file:password
) >"$work/ca/openssl.log" 2>&1 || { cat "$work/ca/openssl.log" >&2; exit 1; }
ca=$work/ca/ca.crt
pfx=$work/ca/signer.pfx

# Every osslsigncode call goes through this stand-in first, which writes down its arguments.
real=$(command -v osslsigncode)
cat >"$work/bin/osslsigncode" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$work/osslsigncode.calls"
exec "$real" "\$@"
EOF
chmod +x "$work/bin/osslsigncode"
export PATH=$work/bin:$PATH

# The password only where a call gives it.
unset A5_SIGN_PASSWORD
release() {
  "$root/scripts/release.sh" --support-email "$support" --sign "$pfx" "$@" >>"$work/release.log" 2>&1
}

# Signed, once with the password in the variable, once in a file.
if ! A5_SIGN_PASSWORD=$password release "$work/by-variable"; then
  tail -n 20 "$work/release.log" >&2
  echo "signing-test: the signed release failed (log: $work/release.log)" >&2
  exit 1
fi
release --sign-password-file "$work/ca/password" "$work/by-file" ||
  fail "the release with --sign-password-file failed (log: $work/release.log)"
out=$work/by-variable

# Every program that a release holds, and its MSI, signed once per release: counted from the
# ZIPs, so that a program added to the release is counted too.
calls=$(grep -c '^sign ' "$work/osslsigncode.calls" || true)
programs=$(for arch in x86_64 i686; do
  unzip -Z1 "$out/a5convert-$version-windows-$arch.zip"; done | grep -c '\.exe$' || true)
due=$((2 * (programs + 2)))
((programs > 0 && calls == due)) &&
  pass "$due signing calls: $programs programs of both architectures and their two MSIs, for each of two releases" ||
  fail "$calls signing calls for two releases, not $due ($programs programs of both architectures and their two MSIs)"
leaked=$(grep -F -e "$password" -e ' -pass ' "$work/osslsigncode.calls" || true)
[[ -z $leaked ]] && pass "the password never on osslsigncode's command line" ||
  fail "the password, or -pass, on osslsigncode's command line: $(head -n 1 <<<"$leaked")"
unread=$(grep '^sign ' "$work/osslsigncode.calls" | grep -v -e ' -readpass ' || true)
[[ -z $unread ]] && pass "each signing call reads the password from a file (-readpass)" ||
  fail "a signing call without -readpass: $(head -n 1 <<<"$unread")"

# What each release holds: named without -unsigned, signed, and verified up to the CA.
for arch in x86_64 i686; do
  name=a5convert-$version-windows-$arch
  for file in "$name.zip" "$name.msi"; do
    [[ -f $out/$file ]] || fail "the signed release has no $file: $(ls "$out" | tr '\n' ' ')"
  done
  run=()
  [[ $arch == x86_64 ]] && run=(--run "$window_check")
  "$here/check-release.sh" --support-email "$support" --ca "$ca" "${run[@]}" "$out/$name.zip" ||
    fail "$name.zip (above)"
  "$here/check-msi.sh" --support-email "$support" --ca "$ca" "$out/$name.msi" ||
    fail "$name.msi (above)"
done

# Signed twice with the same key: the same files. The signatures' time is the commit's, and
# an RSA signature of the same digest is the same.
same=1
for file in $(cd "$out" && ls); do
  cmp -s "$out/$file" "$work/by-file/$file" || { fail "$file differs between two signings"; same=; }
done
[[ -n $same ]] && pass "signed twice, every file is the same byte for byte"

# One changed byte in signed content: the signature no longer verifies.
mkdir "$work/tampered"
unzip -q "$out/a5convert-$version-windows-x86_64.zip" a5convert-cli.exe -d "$work/tampered"
cp "$out/a5convert-$version-windows-x86_64.msi" "$work/tampered/"
# FILE and a text in its signed content whose first byte is changed.
while read -r file marker; do
  file=$work/tampered/$file
  offset=$(LC_ALL=C grep -obUaF "$marker" "$file" | head -n 1 | cut -d: -f1)
  if [[ -z $offset ]] || ! osslsigncode verify -CAfile "$ca" -in "$file" >/dev/null 2>&1; then
    fail "$(basename "$file"): no \"$marker\" in it, or it does not verify untouched"
    continue
  fi
  byte=$(od -An -tu1 -j"$offset" -N1 "$file" | tr -d ' ')
  printf "\\$(printf '%03o' $((byte ^ 1)))" | dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
  if osslsigncode verify -CAfile "$ca" -in "$file" >"$work/tampered/verify.log" 2>&1; then
    fail "$(basename "$file") with one byte changed at $offset still verifies"
  else
    pass "$(basename "$file") with one byte changed at $offset ($marker) fails: $(grep -m1 -iE 'mismatch|failed' "$work/tampered/verify.log")"
  fi
done <<EOF
a5convert-cli.exe Usage: a5convert-cli
a5convert-$version-windows-x86_64.msi $support
EOF

# Failed signings: the release stops, and writes no release file.
while IFS='|' read -r what variable options; do
  rm -rf "$work/failed"
  status=0
  # shellcheck disable=SC2086 # the options are words
  A5_SIGN_PASSWORD=$variable release $options "$work/failed" || status=$?
  written=$(cd "$work/failed" 2>/dev/null && ls || true)
  if ((status == 0)); then
    fail "$what: the release succeeded"
  elif [[ -n $written ]]; then
    fail "$what: exit code $status, but it wrote $(echo $written)"
  elif ! tail -n 5 "$work/release.log" | grep -q 'signing .* failed'; then
    fail "$what: exit code $status, without saying that signing failed: $(tail -n 3 "$work/release.log")"
  else
    pass "$what: exit code $status, no release file written"
  fi
done <<EOF
a wrong password|not the password|
a time-stamp server that does not answer|$password|--timestamp http://127.0.0.1:9/
EOF

if ((failures)); then
  echo "signing-test: $failures check(s) failed (files in $work)" >&2
  exit 1
fi
echo "signing-test: every check passed"
