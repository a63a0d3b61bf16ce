#!/usr/bin/env bash
# CI: a one-minute fuzz run of the protocol input (tools/fuzz.sh), with the
# clang 14 toolchain and its sanitizer and fuzzer runtimes.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang++-14 >/dev/null || ! dpkg -s libclang-rt-14-dev >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq --no-install-recommends clang-14 libclang-rt-14-dev >/dev/null
fi
# Half the cores, at most 4: an input is timed by the wall clock.
half=$(( $(nproc) / 2 ))
jobs=$(( half > 4 ? 4 : half < 1 ? 1 : half ))
tools/fuzz.sh 60 "$jobs" build/fuzz
