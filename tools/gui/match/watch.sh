#!/usr/bin/env bash
# Runs an engine for xboard and records how it ended, because xboard books a
# dead engine as a loss on time. SIGINT is passed on, not ignored here, so the
# engine's own handling of it is what gets tested.
# Usage: watch.sh EXIT_LOG COMMAND [ARGS...]
log=$1
shift
"$@" <&0 &
child=$!
trap 'kill -INT "$child" 2>/dev/null' INT
trap 'echo "signal TERM passed on $(date +%s.%N)" >>"$log"; kill -TERM "$child" 2>/dev/null' TERM HUP
while :; do
  wait "$child"
  status=$?
  kill -0 "$child" 2>/dev/null || break
done
echo "exit $status $(date +%s.%N)" >>"$log"
