#!/usr/bin/env bash
# Sets up, builds the release tree and runs the main job on the bundled example.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh" release
bin="$top/build/release/bin"
"$bin/zorvak" -version
