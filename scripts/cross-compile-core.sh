#!/usr/bin/env bash
# Compiles and assembles every source of src/core with Debian's aarch64 cross
# compiler, without linking: the runtime's core must build on Arm64 as well as on x86-64.
# Third-party headers the core uses (zlib, utf8proc, json-c) hold no machine code and
# are taken from the host's include folder, after the cross compiler's own.
# Usage: scripts/cross-compile-core.sh [compiler]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cxx=${1:-aarch64-linux-gnu-g++}

if ! command -v "$cxx" >/dev/null; then
  echo "cross-compile-core: $cxx not found (scripts/setup-deps.sh installs it)" >&2
  exit 1
fi

flags=(-std=c++20 -Wall -Wextra -Werror -c -o /dev/null -I"$top/src" -isystem /usr/include/json-c
       -idirafter /usr/include)
export cxx
printf '%s\0' "$top"/src/core/*.cpp |
  xargs -0 -n 1 -P 2 sh -c '"$cxx" "$@"' cross "${flags[@]}"
echo "cross-compile-core: src/core compiles for aarch64"
