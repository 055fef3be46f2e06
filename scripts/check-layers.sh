#!/usr/bin/env bash
# Checks that the runtime's libraries keep their order: scripts/check-layers.sh [BUILD_DIR]
#
# src/LAYERS lists the libraries lowest first; a library may use only those on the lines
# above its own. From nm of every libtw_<name>.a under BUILD_DIR (build/release by
# default), each symbol a library takes from another is matched to the library that
# defines it, and every use of a library on the same line or below is listed. Uses named
# in scripts/layers-known-upward.txt ("from -> to symbol", the ones still to be removed)
# are allowed; the check fails on any other, and on a line of that list that no longer
# happens, so the list only shrinks. TW_LAYERS and TW_LAYERS_KNOWN name other files.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/release}
exec python3 -P "$top/scripts/check_layers.py" "$build" "${TW_LAYERS:-$top/src/LAYERS}" \
    "${TW_LAYERS_KNOWN:-$top/scripts/layers-known-upward.txt}"
