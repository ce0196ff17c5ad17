#!/usr/bin/env bash
# A folder that nobody may write to, with an export in it, for the end-to-end tests:
#   read-only-folder.sh make FOLDER EXPORT   FOLDER/export.txt a copy of EXPORT, then no writing
#   read-only-folder.sh remove FOLDER        writable again, and gone
# Taking away write permission does not stop root (CI runs as root); the immutable attribute
# does, where the file system and the process's capabilities allow it.
set -euo pipefail
action=$1
folder=$2

remove() {
  [[ -e $folder ]] || return 0
  chattr -i "$folder" 2>/dev/null || true
  chmod u+w "$folder"
  rm -rf "$folder"
}

case $action in
  make)
    remove
    mkdir -p "$folder"
    cp "$3" "$folder/export.txt"
    chmod a-w "$folder"
    if touch "$folder/probe" 2>/dev/null; then
      rm -f "$folder/probe"
      chattr +i "$folder" 2>/dev/null || echo "$0: $folder stays writable here" >&2
    fi
    ;;
  remove) remove ;;
  *)
    echo "usage: $0 make FOLDER EXPORT | remove FOLDER" >&2
    exit 2
    ;;
esac
