#!/usr/bin/env bash
# Creates (if needed) a Wine prefix and registers the stand-in Solvane server in it, so that
# "KestrumGroupWareSession" creates the stand-in's session object there.
#
#   scripts/wine-prefix.sh PREFIX STANDIN.dll
#
# Safe to repeat. Runs Wine through cmake/wine-run.sh (a persistent wineserver of that prefix,
# if one is running, is used; else Wine starts and ends one by itself).
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 PREFIX STANDIN.dll" >&2
  exit 2
fi
prefix=$1
dll=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
[[ -f $dll ]] || { echo "$0: no such file: $dll" >&2; exit 1; }

wine_run=$(cd "$(dirname "$0")/../cmake" && pwd)/wine-run.sh
# The stand-in's class id; standin/standin_clsid.h holds the same value.
clsid='{766964C2-A6B9-4CAE-B849-7242F6E3474C}'
progid='KestrumGroupWareSession'
# For tests of a registered class that has no server.
no_server_clsid='{766964C2-A6B9-4CAE-B849-7242F6E3474D}'

windows_dll=$("$wine_run" --prefix "$prefix" winepath.exe -w "$dll" | tr -d '\r')
reg_file=$(mktemp --suffix=.reg)
trap 'rm -f "$reg_file"' EXIT
# .reg strings escape backslashes.
escaped_dll=${windows_dll//\\/\\\\}
cat >"$reg_file" <<REG
REGEDIT4

[HKEY_CLASSES_ROOT\\$progid]
@="Stand-in Solvane session"

[HKEY_CLASSES_ROOT\\$progid\\CLSID]
@="$clsid"

[HKEY_CLASSES_ROOT\\CLSID\\$clsid]
@="Stand-in Solvane session"

[HKEY_CLASSES_ROOT\\CLSID\\$clsid\\ProgID]
@="$progid"

[HKEY_CLASSES_ROOT\\CLSID\\$clsid\\InprocServer32]
@="$escaped_dll"
"ThreadingModel"="Apartment"

[HKEY_CLASSES_ROOT\\$progid.NoServer\\CLSID]
@="$no_server_clsid"

[HKEY_CLASSES_ROOT\\CLSID\\$no_server_clsid]
@="A class with no server, for the creation failure"
REG
windows_reg=$("$wine_run" --prefix "$prefix" winepath.exe -w "$reg_file" | tr -d '\r')
"$wine_run" --prefix "$prefix" regedit.exe /S "$windows_reg"
echo "registered $progid -> $windows_dll in $prefix"
