#!/usr/bin/env bash
# Fails when a folder includes a header of a folder above it, when the two
# protocol drivers include each other, or when the search or the game record
# writes output of its own. The layers, from the bottom: board/, search/,
# game/, control/, then the drivers xboard/ and uci/ side by side, then
# app/; bench/, tools/, tests/ and web/ sit on top and may include any of
# them.
# Usage: tools/check-layers.sh [project-dir]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
status=0
# check FOLDER FORBIDDEN...: FOLDER includes no header of the FORBIDDEN folders.
check() {
  local folder=$1 pattern
  shift
  pattern=$(IFS='|' && echo "$*")
  while IFS= read -r hit; do
    echo "$folder/ reaches up or across: $hit"
    status=1
  done < <(grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($pattern)/" "$folder"/*.h "$folder"/*.cpp 2>/dev/null || true)
}
on_top=(bench tools tests web)
check board search game control xboard uci app "${on_top[@]}"
check search game control xboard uci app "${on_top[@]}"
check game control xboard uci app "${on_top[@]}"
check control xboard uci app "${on_top[@]}"
check xboard uci app "${on_top[@]}"
check uci xboard app "${on_top[@]}"
check app "${on_top[@]}"
# The search and the record report through their callers; only the drivers write.
while IFS= read -r hit; do
  echo "writes output of its own: $hit"
  status=1
done < <(grep -nE '\b(printf|fprintf|fputs|puts|putchar|fwrite|fflush|std::cout|std::cerr|output)\b' \
  search/*.h search/*.cpp game/*.h game/*.cpp 2>/dev/null || true)
[ "$status" = 0 ] && echo "layers: every include points down, the drivers stand apart, the search and the record write nothing"
exit "$status"
