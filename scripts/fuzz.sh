#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang in build/fuzz and runs them:
#   scripts/fuzz.sh [reader] [seconds]    (every harness, 60 s each, by default)
# Each run works on a copy of fuzz/corpus/<reader> under build/fuzz/work, so the
# committed corpus only grows by hand: a crash leaves a minimised reproducer in
# build/fuzz/artifacts/<reader>/, which becomes a regression file in the corpus
# once the fault is fixed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
only=${1:-}
seconds=${2:-60}
dir="${TW_BUILD_DIR:-$top/build/fuzz}"

"$top/scripts/setup-deps.sh"
export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=1
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DTW_FUZZ=ON -DTW_SANITIZE=ON -DTW_SYSTEM_ALLOC=ON >/dev/null
fi
targets=()
for src in "$top"/fuzz/*.cpp; do
  reader=$(basename "$src" .cpp)
  [ -z "$only" ] || [ "$only" = "$reader" ] && targets+=("$reader")
done
[ ${#targets[@]} -gt 0 ] || { echo "no harness named '$only'" >&2; exit 2; }
cmake --build "$dir" --target "${targets[@]/#/fuzz_}" -- -j"$(nproc)"

export ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_may_return_null=1:detect_leaks=1}
status=0
for reader in "${targets[@]}"; do
  work="$dir/work/$reader" art="$dir/artifacts/$reader"
  mkdir -p "$work" "$art"
  cp -n "$top/fuzz/corpus/$reader"/* "$work"/ 2>/dev/null || true
  echo "== $reader ($seconds s)"
  if ! "$dir/bin/fuzz_$reader" "$work" -max_total_time="$seconds" -timeout=5 \
      -rss_limit_mb=1024 -malloc_limit_mb=512 -print_final_stats=1 \
      -artifact_prefix="$art/" 2>"$dir/work/$reader.log"; then
    echo "   finding: see $art and $dir/work/$reader.log"
    status=1
  fi
  grep -E '^stat::number_of_executed_units|cov:' "$dir/work/$reader.log" | tail -n 2 || true
done
exit $status
