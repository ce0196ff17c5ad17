#!/usr/bin/env bash
# A signed release, with a throwaway CA and code-signing certificate made here by openssl:
#
#   signing-test.sh WINDOW_CHECK.exe
#
# scripts/release.sh --sign signs every program and both MSIs, and each verifies up to the CA
# (check-release.sh and check-msi.sh with --ca); one changed byte in a signed program or MSI
# fails the verification; the signed x86_64 programs still run under Wine (--help, --version,
# the window). The password reaches osslsigncode as a file, never as an argument, whether it
# came from A5_SIGN_PASSWORD or from --sign-password-file, and no build tool (cmake, wixl) nor
# osslsigncode finds it in its environment; signed twice, the release is the same byte for
# byte. The signatures' time is the commit's, or the certificate's start when that is later
# (never before the certificate existed). A wrong password, and a certificate that expired
# before the release's time, fail before anything is built; a time-stamp server that does not
# answer fails the release; none of them writes a release file.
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

# Every osslsigncode call goes through this stand-in first, which writes down its arguments;
# it, cmake and wixl write down whether the password is in their environment.
for tool in osslsigncode cmake wixl; do
  real=$(command -v "$tool")
  {
    echo '#!/bin/sh'
    echo "echo \"$tool \${A5_SIGN_PASSWORD+has the password}\" >>'$work/environments'"
    [[ $tool == osslsigncode ]] && echo "printf '%s\\n' \"\$*\" >>'$work/osslsigncode.calls'"
    echo "exec '$real' \"\$@\""
  } >"$work/bin/$tool"
  chmod +x "$work/bin/$tool"
done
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
inherited=$(grep -c 'has the password' "$work/environments" || true)
tools=$(cut -d' ' -f1 "$work/environments" | sort | uniq -c | tr -s ' \n' ' ')
if ((inherited == 0)) && [[ $tools == *cmake* && $tools == *wixl* && $tools == *osslsigncode* ]]; then
  pass "no build tool, nor osslsigncode, has the password in its environment (calls:$tools)"
else
  fail "$inherited of the calls ($tools) had A5_SIGN_PASSWORD in their environment"
fi

# The signatures' time: the commit's, or the certificate's start when that is later. The
# throwaway certificate is younger than the commit; a release whose time lies an hour into
# the certificate's validity is signed at that time.
start=$(date -u -d "$(openssl x509 -in "$work/ca/signer.crt" -noout -startdate | sed 's/^notBefore=//')" +%s)
end=$(date -u -d "$(openssl x509 -in "$work/ca/signer.crt" -noout -enddate | sed 's/^notAfter=//')" +%s)
commit=$(git -C "$root" log -1 --format=%ct)
# signing_time ZIP: the signing time of its command-line converter, in seconds.
signing_time() {
  rm -rf "$work/time" && mkdir "$work/time"
  unzip -q "$1" a5convert-cli.exe -d "$work/time"
  date -u -d "$(osslsigncode verify -in "$work/time/a5convert-cli.exe" 2>/dev/null |
    sed -n 's/^[[:space:]]*Signing time: //p')" +%s
}
expected=$((commit > start ? commit : start))
found=$(signing_time "$work/by-variable/a5convert-$version-windows-x86_64.zip")
((found == expected)) && pass "signed at $(date -u -d "@$found"), the later of the commit's time and the certificate's start" ||
  fail "signed at $(date -u -d "@$found"), not $(date -u -d "@$expected") (commit $commit, certificate from $start)"
later=$((start + 3600))
SOURCE_DATE_EPOCH=$later A5_SIGN_PASSWORD=$password release "$work/later" ||
  fail "the release of an hour into the certificate's validity failed (log: $work/release.log)"
found=$(signing_time "$work/later/a5convert-$version-windows-x86_64.zip" || echo 0)
((found == later)) && pass "a release of a time within the certificate's validity is signed at that time" ||
  fail "a release of $(date -u -d "@$later") was signed at $(date -u -d "@$found")"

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

# Failed signings: the release stops, and writes no release file; the certificate's faults
# are found before anything is built (no cmake call).
while IFS='|' read -r what variable epoch message options; do
  rm -rf "$work/failed"
  : >"$work/environments"
  status=0
  # shellcheck disable=SC2086 # the options are words
  SOURCE_DATE_EPOCH=${epoch:-$commit} A5_SIGN_PASSWORD=$variable release $options "$work/failed" ||
    status=$?
  written=$(cd "$work/failed" 2>/dev/null && ls || true)
  built=$(grep -c '^cmake' "$work/environments" || true)
  if ((status == 0)); then
    fail "$what: the release succeeded"
  elif [[ -n $written ]]; then
    fail "$what: exit code $status, but it wrote $(echo $written)"
  elif ! tail -n 5 "$work/release.log" | grep -q -- "$message"; then
    fail "$what: exit code $status, without \"$message\": $(tail -n 3 "$work/release.log")"
  elif [[ $message != signing* ]] && ((built > 0)); then
    fail "$what: found only after $built cmake calls"
  else
    pass "$what: exit code $status, \"$message\", no release file written${built:+ ($built cmake calls before)}"
  fi
done <<EOF
a wrong password|not the password||cannot be opened with the password given|
a certificate that expired before the release's time|$password|$((end + 86400))|expired on|
a time-stamp server that does not answer|$password||signing .* failed|--timestamp http://127.0.0.1:9/
EOF

if ((failures)); then
  echo "signing-test: $failures check(s) failed (files in $work)" >&2
  exit 1
fi
echo "signing-test: every check passed"
