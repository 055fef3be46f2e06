#!/usr/bin/env bash
# Builds the release runner and runs the game.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/setup-deps.sh"
"$top/scripts/build.sh" release
exec "$top/build/release/bin/pelmont" "$@"
