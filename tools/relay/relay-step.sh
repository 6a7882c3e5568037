#!/bin/bash
# relay-step.sh CONTROL_PORT STEP...
# Sends each STEP to a test relay's control port on 127.0.0.1 and prints each reply line.
# Exits 1 if any reply is an error.
set -u
if [ $# -lt 2 ]; then
  echo "usage: $0 CONTROL_PORT STEP..." >&2
  exit 2
fi
port=$1
shift
exec 3<>"/dev/tcp/127.0.0.1/$port" || exit 2
status=0
for step in "$@"; do
  printf '%s\n' "$step" >&3
  IFS= read -r reply <&3 || { echo "relay-step.sh: the relay closed the connection" >&2; exit 2; }
  printf '%s\n' "$reply"
  case $reply in error*) status=1 ;; esac
done
exec 3>&-
exit $status
