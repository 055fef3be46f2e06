#!/usr/bin/env bash
# Builds the sanitizer test configuration and runs every suite, then builds the release
# configuration (benchmarks and suites) and runs the suites again there, with the
# memory manager's own buckets and full optimisation. A failing suite of the first
# configuration does not stop the second: both are reported, and either fails the run.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/setup-deps.sh"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/tests/lsan.supp}
failed=()
"$top/scripts/build.sh" test
ctest --test-dir "$top/build/test" --output-on-failure -j"$(nproc)" || failed+=(sanitizer)
"$top/scripts/build.sh" release
ctest --test-dir "$top/build/release" --output-on-failure -j"$(nproc)" || failed+=(release)
if [ ${#failed[@]} -ne 0 ]; then
  echo "test.sh: suites failed in the ${failed[*]} configuration(s)" >&2
  exit 1
fi
