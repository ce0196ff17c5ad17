#!/usr/bin/env bash
# Makes the Windows release: for x86_64 and for i686 a ZIP holding the window program, the
# command-line converter, the preview tool, the tool that reads the run reports (a5report), the
# user guide (ReadMe.txt) and the licence (License.txt), an installer (MSI) that installs the
# same files, beside each its SHA-256 sum, and beside the MSI NAME.codes.txt with its product
# name, version, product code and upgrade code.
#
#   scripts/release.sh --support-email ADDRESS [--sign CERT.pfx [--sign-password-file FILE]
#                      [--timestamp URL]] [--check] [OUTDIR]
#   A5_SUPPORT_EMAIL=ADDRESS scripts/release.sh [...] [OUTDIR]
#
# OUTDIR defaults to out/release.
#
# ADDRESS is the support address that the window's instructions show. A release without one,
# or with the placeholder that CMakeLists.txt gives the builds that are not released, is
# refused before anything is built (exit code 2). With --check, a second release is made later
# in other build folders and must be the same byte for byte (scripts/release-reproducible.sh).
#
# With --sign, every program is signed (Authenticode, SHA-256, osslsigncode) before it goes
# into the ZIP and the MSI, and then the MSI itself. The certificate's password comes from
# the file given by --sign-password-file, else from the variable A5_SIGN_PASSWORD, which is
# read once and taken out of the environment, so that no build tool inherits it; it is handed
# to osslsigncode alone, as a file (-readpass), never on a command line. The certificate and
# its password are tried before anything is built. --timestamp URL adds a time stamp from
# that server (RFC 3161). The signature's own time is the commit's (below), or the
# certificate's start if that is later, so that a release signed again with the same key and
# no time stamp is the same and no signature is dated before its certificate existed; a
# certificate that expired before that time is refused.
# Without --sign the release is unsigned and its files say so: a5convert-VERSION-windows-
# ARCH-unsigned.zip and .msi.
#
# Release builds without tests, in build/release-windows-x64 and build/release-windows-x86
# (in $A5_RELEASE_BUILDS instead of build/ when that is set).
# The ZIPs are reproducible: the programs are stripped by the linker and carry no link time
# (a strip afterwards would stamp one in), and every entry has the time of the last commit (or
# $SOURCE_DATE_EPOCH), the same mode, and a fixed place in sorted order. The MSIs are made
# reproducible by scripts/build-msi.sh.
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
signing=
sign_cert=
password_file=
timestamp=
while (($#)); do
  case $1 in
    --check) check=1; shift ;;
    --sign=* | --sign-password-file=* | --timestamp=*) set -- "${1%%=*}" "${1#*=}" "${@:2}" ;;
    --sign | --sign-password-file | --timestamp)
      (($# >= 2)) || refuse "$1 needs a value"
      case $1 in
        --sign) signing=1 sign_cert=$2 ;;
        --sign-password-file) password_file=$2 ;;
        --timestamp) timestamp=$2 ;;
      esac
      shift 2
      ;;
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

epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
# The password, read once: no other process gets it from the environment.
sign_password=${A5_SIGN_PASSWORD-}
password_given=${A5_SIGN_PASSWORD+set}
unset A5_SIGN_PASSWORD
# pkcs12 ARGS...: openssl pkcs12 on the certificate, with its password.
pkcs12() {
  if [[ -n $password_file ]]; then
    openssl pkcs12 -in "$sign_cert" -passin "file:$password_file" "$@"
  else
    openssl pkcs12 -in "$sign_cert" -passin stdin "$@" <<<"$sign_password"
  fi
}

# Signing: everything it needs is checked before the build.
sign_options=()
if [[ -n $signing ]]; then
  # Options that cannot go together first: what the certificate holds does not change that.
  if [[ -n $timestamp && -n $check ]]; then
    refuse "--check cannot go with --timestamp: a time stamp differs each time, so two" \
      "releases cannot be the same"
  fi
  [[ -f $sign_cert && -r $sign_cert ]] || refuse "no certificate file \"$sign_cert\" to sign with"
  sign_cert=$(cd "$(dirname "$sign_cert")" && pwd)/$(basename "$sign_cert")
  sign_options+=(--sign "$sign_cert")
  if [[ -n $password_file ]]; then
    [[ -f $password_file && -r $password_file ]] || refuse "no password file \"$password_file\""
    password_file=$(cd "$(dirname "$password_file")" && pwd)/$(basename "$password_file")
    sign_options+=(--sign-password-file "$password_file")
  elif [[ -z $password_given ]]; then
    refuse "no password for $sign_cert: give it in the variable A5_SIGN_PASSWORD or in a" \
      "file with --sign-password-file FILE (empty for a certificate without one)"
  fi
  # The certificate opened with the password, now; a certificate made by Windows may need
  # OpenSSL's legacy algorithms.
  errors=$(mktemp)
  certificate=$(pkcs12 -nokeys -clcerts 2>"$errors" ||
    pkcs12 -nokeys -clcerts -legacy 2>>"$errors") || {
    why=$(grep -m1 -v '^$' "$errors" || true)
    rm -f "$errors"
    refuse "the certificate $sign_cert cannot be opened with the password given${why:+ ($why)}"
  }
  rm -f "$errors"
  dates=$(openssl x509 -noout -startdate -enddate <<<"$certificate") ||
    refuse "$sign_cert holds no certificate with its key"
  not_before=$(date -u -d "$(sed -n 's/^notBefore=//p' <<<"$dates")" +%s)
  not_after=$(date -u -d "$(sed -n 's/^notAfter=//p' <<<"$dates")" +%s)
  sign_time=$((epoch > not_before ? epoch : not_before))
  ((sign_time <= not_after)) ||
    refuse "the certificate in $sign_cert expired on $(date -u -d "@$not_after" '+%Y-%m-%d %H:%M UTC')," \
      "before this release's time, $(date -u -d "@$epoch" '+%Y-%m-%d %H:%M UTC'): sign with a valid one"
  if [[ -n $timestamp ]]; then
    sign_options+=(--timestamp "$timestamp")
  fi
elif [[ -n $password_file || -n $timestamp ]]; then
  refuse "--sign-password-file and --timestamp go with --sign CERT.pfx"
fi

if [[ -n $check ]]; then
  export A5_SUPPORT_EMAIL=$support_email
  # Both releases read it again, and take it out of their environment at once.
  [[ -z $password_given ]] || export A5_SIGN_PASSWORD=$sign_password
  exec scripts/release-reproducible.sh "${sign_options[@]}" ${out:+"$out"}
fi
builds=${A5_RELEASE_BUILDS:-$root/build}

scripts/setup.sh

out=${out:-$root/out/release}
mkdir -p "$out"
out=$(cd "$out" && pwd)

version=$(sed -n 's/^project([A-Za-z0-9_]* VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
[[ -n $version ]] || { echo "$0: no project VERSION found in CMakeLists.txt" >&2; exit 1; }
export SOURCE_DATE_EPOCH=$epoch  # for scripts/build-msi.sh
# The programs of the release. A program added here (and to the install() of CMakeLists.txt)
# goes into the ZIP and the MSI and is signed, with no other change.
programs=(a5convert a5convert-cli a5preview a5report)
suffix=
[[ -n $signing ]] || suffix=-unsigned

# sign FILE: signs FILE in place, or fails and leaves it as it was. The password goes to
# osslsigncode as a file: the password file, or a pipe from this shell that no other process
# can see (not an argument, which ps would show, nor the environment).
sign() {
  local signed=$1.signing
  local options=(-pkcs12 "$sign_cert" -h sha256 -time "$sign_time")
  [[ -z $timestamp ]] || options+=(-ts "$timestamp")
  rm -f "$signed"
  if [[ -n $password_file ]]; then
    osslsigncode sign "${options[@]}" -readpass "$password_file" -in "$1" -out "$signed" >/dev/null
  else
    osslsigncode sign "${options[@]}" -readpass <(printf '%s' "$sign_password") \
      -in "$1" -out "$signed" >/dev/null
  fi || { rm -f "$signed"; echo "$0: signing $1 failed (above)" >&2; return 1; }
  mv "$signed" "$1"
}

# preset:architecture
for build in windows-x64:x86_64 windows-x86:i686; do
  preset=release-${build%%:*}
  arch=${build##*:}
  name=a5convert-$version-windows-$arch$suffix
  echo "=== $name"

  cmake --preset "$preset" -B "$builds/$preset" -DA5_SUPPORT_EMAIL="$support_email" >/dev/null
  cmake --build "$builds/$preset" --target "${programs[@]}"

  stage=$builds/$preset/stage
  rm -rf "$stage"
  cmake --install "$builds/$preset" --prefix "$stage" --component release >/dev/null
  scripts/guide-to-text.sh docs/user-guide.md >"$stage/ReadMe.txt"
  sed 's/$/\r/' LICENSE >"$stage/License.txt"
  if [[ -n $signing ]]; then
    for exe in "$stage"/*.exe; do sign "$exe"; done
  fi

  chmod 0644 "$stage"/*
  touch --no-dereference --date="@$epoch" "$stage"/*
  # The ZIP and the MSI are made under other names first, and take their own names only when
  # both are done: a release that fails leaves no file of the architecture it failed in.
  zip_file=$out/$name.zip
  msi_file=$out/$name.msi
  codes_file=$out/$name.codes.txt
  rm -f "$zip_file" "$zip_file.sha256" "$msi_file" "$msi_file.sha256" "$codes_file"
  unfinished=("$zip_file.building" "$msi_file.building")
  rm -f "${unfinished[@]}"
  trap 'rm -f "${unfinished[@]}"' EXIT
  (
    cd "$stage"
    # DOS times are local times: UTC makes them the same everywhere.
    find . -maxdepth 1 -type f -printf '%P\n' | LC_ALL=C sort |
      TZ=UTC zip -q -X -D -@ "$zip_file.building"
  )

  # The installer, from the same (signed) files, then signed itself.
  scripts/build-msi.sh "$arch" "$version" "$support_email" "$stage" "$msi_file.building"
  [[ -z $signing ]] || sign "$msi_file.building"
  mv "$zip_file.building" "$zip_file"
  mv "$msi_file.building" "$msi_file"
  # For deployment tools' detection rules and for removing whatever version is installed.
  property() { msiinfo export "$msi_file" Property | tr -d '\r' | sed -n "s/^$1\t//p"; }
  for key in ProductName ProductVersion ProductCode UpgradeCode; do
    printf '%s=%s\r\n' "$key" "$(property "$key")"
  done >"$codes_file"

  for file in "$name.zip" "$name.msi"; do
    (cd "$out" && sha256sum "$file" >"$file.sha256")
    cat "$out/$file.sha256"
  done
done

if [[ -n $signing ]]; then
  echo "Release files in $out, signed with $sign_cert${timestamp:+, time stamp from $timestamp}"
else
  echo "Release files in $out, unsigned (named -unsigned)"
fi
