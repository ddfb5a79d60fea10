#!/usr/bin/env bash
# Builds the release tree and runs every benchmark script of bench/ (or those named).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh" release >/dev/null
export ZV_BIN="$top/build/release/bin"
scripts=("$@")
if [ ${#scripts[@]} -eq 0 ]; then
  mapfile -t scripts < <(ls "$top"/bench/*.sh | grep -v '/run\.sh$')
fi
for s in "${scripts[@]}"; do
  echo "== $(basename "$s")"
  bash "$s"
done
