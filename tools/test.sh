#!/usr/bin/env bash
# Builds kestrel and runs every test, installing first what the tests need
# and the machine lacks (GoogleTest; g++-multilib for the 32-bit build).
# Usage: tools/test.sh [build-dir] [cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
packages=(googletest libgtest-dev)
for option in "$@"; do
  [ "$option" = -DKESTREL_M32=ON ] && packages+=(g++-multilib)
done
if command -v dpkg-query >/dev/null; then
  tools/need.sh "${packages[@]}"
elif [ ! -f /usr/include/gtest/gtest.h ]; then
  echo "GoogleTest is missing: install it (Debian: googletest libgtest-dev) and run this again." >&2
  exit 1
fi
cmake -S . -B "$dir" "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)"
