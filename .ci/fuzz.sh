#!/usr/bin/env bash
# CI: a one-minute fuzz run of the protocol input (tools/fuzz.sh), with the
# clang 14 toolchain and its sanitizer and fuzzer runtimes, its last third
# with helper threads.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/need.sh clang-14 libclang-rt-14-dev
# Half the cores, at most 4: an input is timed by the wall clock.
half=$(( $(nproc) / 2 ))
jobs=$(( half > 4 ? 4 : half < 1 ? 1 : half ))
tools/fuzz.sh 40 "$jobs" build/fuzz
# The rest with four threads in every search, one input at a time.
KESTREL_FUZZ_THREADS=4 tools/fuzz.sh 20 1 build/fuzz
