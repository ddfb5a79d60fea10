#!/usr/bin/env bash
# Sets up, builds the sanitizer tree and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh" test
cd "$top/build/test"
ctest --output-on-failure -j "$(nproc)"
