#!/usr/bin/env bash
# CI: the searches with helper threads under ThreadSanitizer: the threads
# tests (the real binary and in-process), the soak with four threads in every
# search and the UCI sessions. Any data race it reports fails the step.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/need.sh g++ cmake make googletest libgtest-dev
cmake -S . -B build/tsan -DKESTREL_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/tsan -j"$(nproc)"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
ctest --test-dir build/tsan --output-on-failure -j"$(nproc)" -R '^(Threads\.|soak_threads$|Uci\.)'
