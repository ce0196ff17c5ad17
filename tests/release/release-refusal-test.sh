#!/usr/bin/env bash
# scripts/release.sh refuses, before it builds anything, a release without a support address,
# with the placeholder address of the builds that are not released, or with a text that is
# not an e-mail address, whether given by option or by variable; and a signing that cannot
# work: no certificate file, no password (neither variable nor file), a password file that
# is not there, signing options without --sign, a time stamp with --check.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
placeholder=$(sed -n 's/^set(A5_SUPPORT_EMAIL "\([^"]*\)".*/\1/p' "$root/CMakeLists.txt")
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# refused WHAT EXPECTED_TEXT [VAR=VALUE] -- ARGS...: exit code 2, the text, no OUTDIR made.
refused() {
  local what=$1 text=$2 status=0 err
  shift 2
  local environment=()
  while [[ $1 != -- ]]; do environment+=("$1"); shift; done
  shift
  err=$(env -u A5_SUPPORT_EMAIL -u A5_SIGN_PASSWORD "${environment[@]}" "$root/scripts/release.sh" "$@" \
    "$work/out" 2>&1 >/dev/null) || status=$?
  if [[ $status -ne 2 || $err != *"$text"* ]]; then
    fail "$what: exit code $status, '$err'"
  elif [[ -e $work/out ]]; then
    fail "$what: refused, but $work/out was made"
  else
    echo "ok: $what"
  fi
  rm -rf "$work/out"
}

[[ -n $placeholder ]] || fail "no placeholder address found in CMakeLists.txt"
refused "no address" "no support address" --
refused "an empty variable" "no support address" A5_SUPPORT_EMAIL= --
refused "the placeholder by option" "is the placeholder" -- --support-email "$placeholder"
refused "the placeholder by =" "is the placeholder" -- "--support-email=$placeholder"
refused "the placeholder by variable" "is the placeholder" "A5_SUPPORT_EMAIL=$placeholder" --
for address in support 'help@' '@example.org' 'help desk@example.org' 'help@example' \
  'a"b@example.org' 'help@example.org;x' 'help@example.org\'; do
  refused "the address '$address'" "is not an e-mail address" -- --support-email "$address"
done
refused "a bad address by variable" "is not an e-mail address" "A5_SUPPORT_EMAIL=x@y" --

# Signing. A certificate file is there; the refusals come from what is missing around it.
touch "$work/cert.pfx" "$work/password"
ok=(--support-email help@example.org)
refused "--sign with no such file" "no certificate file" -- "${ok[@]}" --sign "$work/none.pfx"
refused "--sign= with no such file" "no certificate file" -- "${ok[@]}" "--sign=$work/none.pfx"
refused "--sign with an empty name" "no certificate file" -- "${ok[@]}" --sign ''
refused "--sign without a password" "no password for" -- "${ok[@]}" --sign "$work/cert.pfx"
refused "a password file that is not there" "no password file" -- "${ok[@]}" \
  --sign "$work/cert.pfx" --sign-password-file "$work/none"
refused "a password file without --sign" "go with --sign" -- "${ok[@]}" \
  --sign-password-file "$work/password"
refused "a time stamp without --sign" "go with --sign" -- "${ok[@]}" --timestamp http://ts.example
refused "a time stamp with --check" "cannot go with --timestamp" A5_SIGN_PASSWORD=x -- \
  "${ok[@]}" --sign "$work/cert.pfx" --timestamp http://ts.example --check
for option in --sign --sign-password-file --timestamp; do
  status=0
  err=$(env -u A5_SUPPORT_EMAIL "$root/scripts/release.sh" "${ok[@]}" "$option" 2>&1) || status=$?
  [[ $status -eq 2 && $err == *"$option needs a value"* ]] && echo "ok: nothing after $option" ||
    fail "nothing after $option: exit code $status, '$err'"
done

status=0
err=$(env -u A5_SUPPORT_EMAIL "$root/scripts/release.sh" --support-email 2>&1) || status=$?
[[ $status -eq 2 && $err == *"--support-email needs an address"* ]] && echo "ok: no address after the option" ||
  fail "no address after the option: exit code $status, '$err'"

((failures == 0)) || exit 1
echo "release refusals: every check passed"
