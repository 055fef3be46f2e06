#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang in build/fuzz and runs them:
#   scripts/fuzz.sh [reader] [seconds]    (every harness, 60 s each, by default)
# FUZZ_JOBS=N runs up to N harnesses at once (1 by default), each at nice 10, so a
# shared machine keeps its other work going.
#
# Each run works on a copy of fuzz/corpus/<reader> under build/fuzz/work, so the
# committed corpus only grows by hand. A run stops at its first finding: a crash, a
# hang of 5 s, more than 1 GB resident, one allocation over 512 MB, or a failed
# harness check (a refusal without a report, state changed by a refused input, an
# input that costs more memory or CPU time than its budget, memory a load and unload
# leaves behind, inputs that keep memory between them: more than 4 MB over a window of
# 10,000 inputs). The input is then minimised into
# build/fuzz/artifacts/<reader>/, and becomes a regression file in the corpus once
# the fault is fixed. The closing lines give each harness's executions and coverage.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
only=${1:-}
seconds=${2:-60}
jobs=${FUZZ_JOBS:-1}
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

# A smaller quarantine keeps four runs at once well below the resident limit.
export ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_may_return_null=1:detect_leaks=1:quarantine_size_mb=64}
# Leaks are looked for after each input. The check at exit is off: the harnesses that
# boot the game leave blocks behind in system libraries that are unloaded by then and
# so beyond any suppression, which would make every run of theirs a finding.
export LSAN_OPTIONS=${LSAN_OPTIONS:-leak_check_at_exit=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
limits=(-timeout=5 -rss_limit_mb=1024 -malloc_limit_mb=512 -max_len=16384)

# One harness: fuzz, then on a finding minimise it. Status 1 on a finding.
run_one() {
  local reader=$1 work="$dir/work/$1" art="$dir/artifacts/$1" log="$dir/work/$1.log"
  local own=()
  # Over the booted game, what an input leaves is the collector's to free at a later
  # step, and the leak scan libFuzzer makes after such an input covers the game's whole
  # heap: it cost ten times the input. So it does where an input's work runs on the job
  # workers, whose allocations never balance within the input (zip_async: 73 inputs a
  # second with the scan, 488 without). The check of what inputs keep between them
  # (fuzz/support/entry.cpp) stands in for it there.
  grep -qE 'support/game_harness.h|core/job_manager.h' "$top/fuzz/$reader.cpp" && own=(-detect_leaks=0)
  mkdir -p "$work" "$art"
  cp -n "$top/fuzz/corpus/$reader"/* "$work"/ 2>/dev/null || true
  if nice -n 10 "$dir/bin/fuzz_$reader" "$work" -max_total_time="$seconds" "${limits[@]}" "${own[@]}" \
      -print_final_stats=1 -artifact_prefix="$art/" >"$log" 2>&1; then
    return 0
  fi
  local found
  for found in "$art"/crash-* "$art"/timeout-* "$art"/oom-* "$art"/leak-*; do
    [ -f "$found" ] || continue
    case "$found" in *.min) continue ;; esac
    nice -n 10 "$dir/bin/fuzz_$reader" "$found" -minimize_crash=1 -max_total_time=60 "${limits[@]}" \
      -exact_artifact_path="$found.min" >>"$log.min" 2>&1 || true
  done
  return 1
}

# A harness that runs fewer than 100 inputs a second searches too little to find anything.
report() {
  local reader=$1 log="$dir/work/$1.log"
  local execs rate cov slow=""
  execs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}' || true)
  rate=$(grep -E '^stat::average_exec_per_sec' "$log" | awk '{print $2}' || true)
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1 || true)
  [ -n "$rate" ] && [ "$rate" -lt 100 ] && slow="  below 100 a second"
  printf '%-22s execs %-10s %6s/s  %s%s\n' "$reader" "${execs:-?}" "${rate:-?}" "${cov:-}" "$slow"
}

status=0
pids=() names=()
for reader in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  echo "== $reader ($seconds s)"
  run_one "$reader" &
  pids+=($!) names+=("$reader")
done
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "   ${names[$i]}: finding, see $dir/artifacts/${names[$i]} and $dir/work/${names[$i]}.log"
    status=1
  fi
done
for reader in "${targets[@]}"; do report "$reader"; done
exit $status
