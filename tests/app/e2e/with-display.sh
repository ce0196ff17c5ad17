#!/usr/bin/env bash
# Runs a command on the end-to-end tests' X display, when it is up (listing the tests needs
# none): with-display.sh STATE_FILE COMMAND [ARGS...]
state=$1
shift
if [[ -f $state ]]; then
  read -r display _ <"$state"
  export DISPLAY=$display
fi
exec "$@"
