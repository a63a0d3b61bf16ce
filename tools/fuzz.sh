#!/usr/bin/env bash
# Builds the libFuzzer target with clang 14 (ASan + UBSan) and fuzzes the
# protocol input for a number of seconds, starting from the committed seed
# corpus. Reports executions, coverage and any crash reproducer; exits 1 when
# the fuzzer found a crash, a leak, a timeout or a failed check.
# Usage: tools/fuzz.sh [seconds=60] [jobs=1] [build-dir=build/fuzz] [--lines]
# KESTREL_FUZZ_THREADS=N runs every search with N threads.
# --lines also reports the engine's line coverage by the whole corpus (needs
# llvm-cov-14 and llvm-profdata-14, and a second build without sanitizers).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${2:-1}
dir=${3:-build/fuzz}
lines=${4:-}
root=$PWD

build() {  # build-dir flags
  echo "fuzz: building the fuzzer with clang 14 in $1"
  cmake -S . -B "$1" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS="$2" -DKESTREL_FUZZ=ON >/dev/null
  cmake --build "$1" -j"$(nproc)" --target kestrel_fuzz >/dev/null
}
build "$dir" "-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g"
fuzzer=$(cd "$dir" && pwd)/tests/fuzz/kestrel_fuzz

# The fuzzer grows a corpus of its own, kept between runs in the build folder
# (one for runs with helper threads, whose inputs run slower); the committed
# seeds stay as they are.
run=$(cd "$dir" && pwd)/fuzz-run${KESTREL_FUZZ_THREADS:+-threads}
mkdir -p "$run/corpus" "$run/artifacts"
rm -rf "$run/logs" && mkdir -p "$run/logs"
options=(-max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -max_len=4096 -print_final_stats=1
  -dict="$root/tests/fuzz/protocol.dict" -artifact_prefix="$run/artifacts/")
ls "$run/artifacts" >"$run/before.txt"
status=0
echo "fuzz: $jobs job(s) for $seconds s"
(cd "$run/logs" && exec "$fuzzer" "${options[@]}" -jobs="$jobs" -workers="$jobs" \
  "$run/corpus" "$root/tests/fuzz/corpus" >"$run/logs/main.log" 2>&1) &
pid=$!
trap 'kill "$pid" 2>/dev/null' EXIT
every=$((seconds <= 120 ? 15 : 60))
started=$SECONDS
while kill -0 "$pid" 2>/dev/null; do
  sleep 1
  elapsed=$((SECONDS - started))
  [ $((elapsed % every)) = 0 ] && [ "$elapsed" -lt "$seconds" ] && echo "fuzz: $((seconds - elapsed)) s left"
done
wait "$pid" || status=$?
trap - EXIT
echo "fuzz: measuring the coverage of the whole corpus"
[ "$jobs" = 1 ] && cp "$run/logs/main.log" "$run/logs/fuzz-0.log"

executions=$(cat "$run"/logs/fuzz-*.log | sed -n 's/^stat::number_of_executed_units: *//p' |
  awk '{n += $1} END {print n + 0}')
# Coverage of everything found so far: load the whole corpus without mutating
# (a slow input it meets goes with the others, not into the working folder).
coverage=$("$fuzzer" -runs=0 -max_len=4096 -artifact_prefix="$run/artifacts/" "$run/corpus" "$root/tests/fuzz/corpus" 2>&1 |
  sed -n 's/.*INITED \(cov: [0-9]* ft: [0-9]* corp: [^ ]*\).*/\1/p' | tail -1)
echo "fuzz: $jobs job(s) x ${seconds} s, $executions executions, $coverage (edges and features, harness included)"

if [ "$lines" = --lines ]; then
  build "$dir-lines" "-fsanitize=fuzzer-no-link -fprofile-instr-generate -fcoverage-mapping"
  rm -f "$run"/lines-*.profraw
  LLVM_PROFILE_FILE="$run/lines-%p.profraw" "$dir-lines/tests/fuzz/kestrel_fuzz" -runs=0 -max_len=4096 \
    "$run/corpus" "$root/tests/fuzz/corpus" >/dev/null 2>&1
  llvm-profdata-14 merge -sparse "$run"/lines-*.profraw -o "$run/lines.profdata"
  llvm-cov-14 report "$dir-lines/tests/fuzz/kestrel_fuzz" -instr-profile="$run/lines.profdata" \
    board protocol game search | sed "s|$root/||"
fi

# Slow inputs are only reported; crashes, leaks, timeouts, running out of
# memory and failed checks fail the run.
new=$(comm -13 "$run/before.txt" <(ls "$run/artifacts"))
slow=$(echo "$new" | grep '^slow-unit-' || true)
failed=$(echo "$new" | grep -v -e '^slow-unit-' -e '^$' || true)
for f in $slow; do echo "fuzz: slow input $run/artifacts/$f"; done
if [ -n "$failed" ] || [ "$status" != 0 ]; then
  echo "fuzz: the fuzzer failed (status $status); reproduce with: $fuzzer FILE"
  for f in $failed; do echo "  $run/artifacts/$f"; done
  grep -h -A12 -E '^==[0-9]+==ERROR|runtime error|fuzz check failed|ALARM' "$run"/logs/fuzz-*.log | head -60 || true
  exit 1
fi
