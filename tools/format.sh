#!/usr/bin/env bash
# Formats every C++ file in git with the committed .clang-format style;
# --check only reports the files that differ and fails if any does.
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
  echo "clang-format not found; as root: apt-get install --no-install-recommends clang-format" >&2
  exit 2
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --check ]; then
  "$format" --dry-run -Werror "${files[@]}"
  echo "clang-format: ${#files[@]} files in the committed style"
else
  "$format" -i "${files[@]}"
fi
