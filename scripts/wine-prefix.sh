#!/usr/bin/env bash
# Creates (if needed) a Wine prefix and registers the stand-in Solvane server in it, so that
# "KestrumGroupWareSession" creates the stand-in's session object there.
#
#   scripts/wine-prefix.sh PREFIX STANDIN.dll                  in process (InprocServer32)
#   scripts/wine-prefix.sh PREFIX standin_server.exe [SETTINGS]
#       as a local server (LocalServer32, and no InprocServer32); SETTINGS, when given, is
#       the stand-in's settings file, named in HKCU\Software\A5Standin SettingsFile. RpcSs is
#       started, as the first activation across processes needs it.
#
# Safe to repeat. Runs Wine through cmake/wine-run.sh (a persistent wineserver of that prefix,
# if one is running, is used; else Wine starts and ends one by itself).
set -euo pipefail

if [[ $# -lt 2 || $# -gt 3 || ($# -eq 3 && $2 != *.exe) ]]; then
  echo "usage: $0 PREFIX STANDIN.dll | $0 PREFIX standin_server.exe [SETTINGS]" >&2
  exit 2
fi
prefix=$1
dll=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
[[ -f $dll ]] || { echo "$0: no such file: $dll" >&2; exit 1; }
settings=${3:-}

wine_run=$(cd "$(dirname "$0")/../cmake" && pwd)/wine-run.sh
# The stand-in's class id; standin/standin_clsid.h holds the same value.
clsid='{766964C2-A6B9-4CAE-B849-7242F6E3474C}'
progid='KestrumGroupWareSession'
# For tests of a registered class that has no server.
no_server_clsid='{766964C2-A6B9-4CAE-B849-7242F6E3474D}'

windows_dll=$("$wine_run" --prefix "$prefix" winepath.exe -w "$dll" | tr -d '\r')
# .reg strings escape backslashes.
escaped_dll=${windows_dll//\\/\\\\}
# A client asking for any context takes an in-process server first: only one kind is kept.
if [[ $dll == *.exe ]]; then
  server_keys="[-HKEY_CLASSES_ROOT\\CLSID\\$clsid\\InprocServer32]

[HKEY_CLASSES_ROOT\\CLSID\\$clsid\\LocalServer32]
@=\"\\\"$escaped_dll\\\"\""
else
  server_keys="[-HKEY_CLASSES_ROOT\\CLSID\\$clsid\\LocalServer32]

[HKEY_CLASSES_ROOT\\CLSID\\$clsid\\InprocServer32]
@=\"$escaped_dll\"
\"ThreadingModel\"=\"Apartment\""
fi
if [[ -n $settings ]]; then
  settings=$(cd "$(dirname "$settings")" && pwd)/$(basename "$settings")
  windows_settings=$("$wine_run" --prefix "$prefix" winepath.exe -w "$settings" | tr -d '\r')
  server_keys+="

[HKEY_CURRENT_USER\\Software\\A5Standin]
\"SettingsFile\"=\"${windows_settings//\\/\\\\}\""
fi
reg_file=$(mktemp --suffix=.reg)
trap 'rm -f "$reg_file"' EXIT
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

$server_keys

[HKEY_CLASSES_ROOT\\$progid.NoServer\\CLSID]
@="$no_server_clsid"

[HKEY_CLASSES_ROOT\\CLSID\\$no_server_clsid]
@="A class with no server, for the creation failure"
REG
windows_reg=$("$wine_run" --prefix "$prefix" winepath.exe -w "$reg_file" | tr -d '\r')
"$wine_run" --prefix "$prefix" regedit.exe /S "$windows_reg"
if [[ $dll == *.exe ]]; then
  "$wine_run" --prefix "$prefix" net.exe start RpcSs >/dev/null 2>&1 || true
fi
echo "registered $progid -> $windows_dll in $prefix"
