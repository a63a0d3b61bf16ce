#!/usr/bin/env bash
# Writes a transcript (see tests/transcript.h) of the engine's answers to the
# protocol lines in INPUT: tests/record_transcript.sh BINARY INPUT [ARGS...]
# Review the output before committing it: it records what the engine does.
set -euo pipefail
binary=$1 input=$2
shift 2
[ $# -gt 0 ] && echo "@args $*"
sed 's/^/> /; s/^> $/>/' "$input"
"$binary" "$@" < "$input" | sed 's/^/< /; s/^< $/</'
