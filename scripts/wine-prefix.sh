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
# The server is registered as an installation of its own bitness (read from its PE header)
# registers it on 64-bit Windows: the class in that build's view of the registry only, and
# the ProgID in both views. A registration of the other bitness in the same prefix is
# removed. Every write names its view (/reg:32 or /reg:64): in a prefix with 32-bit Wine, a
# builtin program started by name is the 32-bit one, and would write the 32-bit view.
#
# Also registered, for the tests of a failed creation:
#   KestrumGroupWareSession.NoServer         a class with no server, in the server's view;
#   KestrumGroupWareSession.Only32 / .Only64 a class whose in-process server (a file that does
#                                            not exist) is in one view only, the ProgID in both;
#   KestrumGroupWareSession.Only32Apart / .Only64Apart  the same, the ProgID in that view only;
#   KestrumGroupWareSession.Both             such a class in both views.
#
# Safe to repeat. Runs Wine through cmake/wine-run.sh (a persistent wineserver of that prefix,
# if one is running, is used; else Wine starts and ends one by itself).
set -euo pipefail

if [[ $# -lt 2 || $# -gt 3 || ($# -eq 3 && $2 != *.exe) ]]; then
  echo "usage: $0 PREFIX STANDIN.dll | $0 PREFIX standin_server.exe [SETTINGS]" >&2
  exit 2
fi
prefix=$1
server=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
[[ -f $server ]] || { echo "$0: no such file: $server" >&2; exit 1; }
settings=${3:-}

wine_run=$(cd "$(dirname "$0")/../cmake" && pwd)/wine-run.sh
# The stand-in's class id; standin/standin_clsid.h holds the same value.
clsid='{766964C2-A6B9-4CAE-B849-7242F6E3474C}'
progid='KestrumGroupWareSession'
no_server_clsid='{766964C2-A6B9-4CAE-B849-7242F6E3474D}'
only32_clsid='{766964C2-A6B9-4CAE-B849-7242F6E34732}'
only64_clsid='{766964C2-A6B9-4CAE-B849-7242F6E34764}'
both_clsid='{766964C2-A6B9-4CAE-B849-7242F6E34796}'

# The PE header's machine field: 0x8664 is x86_64, 0x014c is i386.
pe_offset=$(od -An -tu4 -j60 -N4 "$server" | tr -d ' ')
machine=$(od -An -tx2 -j$((pe_offset + 4)) -N2 "$server" | tr -d ' ')
case $machine in
  8664) view=64 other=32 ;;
  014c) view=32 other=64 ;;
  *) echo "$0: $server is not an x86_64 or i386 Windows program (machine $machine)" >&2; exit 1 ;;
esac

windows_path() { "$wine_run" --prefix "$prefix" winepath.exe -w "$1" | tr -d '\r'; }
windows_server=$(windows_path "$server")

# One batch of reg commands: one Wine process, however many keys.
commands=()
add() { commands+=("reg add \"$1\" ${*:2} /f >nul" "if errorlevel 1 exit /b 1"); }
remove() { commands+=("reg delete \"$1\" /f $2 >nul 2>&1"); }

for v in 32 64; do
  add "HKCR\\$progid" /ve /d "\"Stand-in Solvane session\"" /reg:$v
  add "HKCR\\$progid\\CLSID" /ve /d "\"$clsid\"" /reg:$v
done
remove "HKCR\\CLSID\\$clsid" /reg:$other
add "HKCR\\CLSID\\$clsid" /ve /d "\"Stand-in Solvane session\"" /reg:$view
add "HKCR\\CLSID\\$clsid\\ProgID" /ve /d "\"$progid\"" /reg:$view
# A client asking for any context takes an in-process server first: only one kind is kept.
if [[ $server == *.exe ]]; then
  remove "HKCR\\CLSID\\$clsid\\InprocServer32" /reg:$view
  add "HKCR\\CLSID\\$clsid\\LocalServer32" /ve /d "\"\\\"$windows_server\\\"\"" /reg:$view
else
  remove "HKCR\\CLSID\\$clsid\\LocalServer32" /reg:$view
  add "HKCR\\CLSID\\$clsid\\InprocServer32" /ve /d "\"$windows_server\"" /reg:$view
  add "HKCR\\CLSID\\$clsid\\InprocServer32" /v ThreadingModel /d Apartment /reg:$view
fi
if [[ -n $settings ]]; then
  settings=$(cd "$(dirname "$settings")" && pwd)/$(basename "$settings")
  # HKCU\Software is one key for both views.
  add "HKCU\\Software\\A5Standin" /v SettingsFile /d "\"$(windows_path "$settings")\"" /reg:$view
fi

for v in 32 64; do
  add "HKCR\\$progid.NoServer\\CLSID" /ve /d "\"$no_server_clsid\"" /reg:$v
done
remove "HKCR\\CLSID\\$no_server_clsid" /reg:$other
add "HKCR\\CLSID\\$no_server_clsid" /ve /d "\"A class with no server\"" /reg:$view
for bits in 32 64; do
  only_clsid=only${bits}_clsid
  only_clsid=${!only_clsid}
  for v in 32 64; do
    add "HKCR\\$progid.Only$bits\\CLSID" /ve /d "\"$only_clsid\"" /reg:$v
  done
  add "HKCR\\$progid.Only${bits}Apart\\CLSID" /ve /d "\"$only_clsid\"" /reg:$bits
  add "HKCR\\CLSID\\$only_clsid\\InprocServer32" /ve \
    /d "\"C:\\no-such-folder\\server$bits.dll\"" /reg:$bits
done

for v in 32 64; do
  add "HKCR\\$progid.Both\\CLSID" /ve /d "\"$both_clsid\"" /reg:$v
  add "HKCR\\CLSID\\$both_clsid\\InprocServer32" /ve /d "\"C:\\no-such-folder\\server$v.dll\"" /reg:$v
done

batch=$(mktemp --suffix=.bat)
trap 'rm -f "$batch"' EXIT
{
  printf '%s\r\n' '@echo off' "${commands[@]}" 'exit /b 0'
} >"$batch"
"$wine_run" --prefix "$prefix" cmd.exe /c "$(windows_path "$batch")" >/dev/null
if [[ $server == *.exe ]]; then
  "$wine_run" --prefix "$prefix" net.exe start RpcSs >/dev/null 2>&1 || true
fi
echo "registered $progid -> $windows_server ($view-bit view) in $prefix"
