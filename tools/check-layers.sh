#!/usr/bin/env bash
# Fails when a header of a higher layer is included from a lower one. The
# layers, from the bottom: board/, search/, game/, protocol/; bench/, tools/
# and tests/ sit on top and may include any of them.
# Usage: tools/check-layers.sh [project-dir]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
layers=(board search game protocol)
status=0
for i in "${!layers[@]}"; do
  above=("${layers[@]:$((i + 1))}" bench tools tests web)
  pattern=$(IFS='|' && echo "${above[*]}")
  while IFS= read -r hit; do
    echo "${layers[$i]}/ reaches up: $hit"
    status=1
  done < <(grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($pattern)/" "${layers[$i]}"/*.h "${layers[$i]}"/*.cpp 2>/dev/null || true)
done
[ "$status" = 0 ] && echo "layers: every include points down"
exit "$status"
