#!/usr/bin/env bash
# Runs an engine that never ponders although the GUI asks it to: xboard's
# pondering is one setting for both engines and sends "hard" to each, so the
# engine this wraps gets "easy" instead. Every other line passes through at
# once, unbuffered. The engine replaces this script, so signals reach it and
# its exit status is the one its watcher records.
# Usage: easy.sh COMMAND [ARGS...]
exec "$@" < <(exec sed -u 's/^hard$/easy/')
