#!/usr/bin/env bash
# Builds the fuzz targets with clang in their own build folder and runs each for a short while
# (default 30 s) from its committed seed corpus with its dictionary. A mismatch, crash, leak,
# hang or undocumented exception fails the script and leaves the input in <build>/fuzz-findings/;
# copy it into fuzz/regressions/<target>/ so that the ordinary test suite replays it.
#
#   fuzz/smoke.sh [seconds] [build-folder]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-30}"
build="${2:-$root/build/fuzz}"
jobs="${VELA_FUZZ_JOBS:-$(nproc)}"
targets=(realm_id secure_port archive)

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVELA_BUILD_FUZZ=ON -DVELA_BUILD_TESTS=OFF -DVELA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}"

findings="$build/fuzz-findings"
mkdir -p "$findings"
status=0
for target in "${targets[@]}"; do
  # New inputs go to a scratch folder; the committed corpus is only read.
  scratch="$(mktemp -d)"
  dict=()
  if [ -f "$root/fuzz/dict/$target.dict" ]; then
    dict=(-dict="$root/fuzz/dict/$target.dict")
  fi
  echo "== fuzz_$target for ${seconds}s" >&2
  if ! ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}" \
       UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}" \
       "$build/bin/fuzz_$target" "${dict[@]}" \
         -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
         -print_final_stats=1 -artifact_prefix="$findings/$target-" \
         "$scratch" "$root/fuzz/corpus/$target" > "$findings/$target.log" 2>&1; then
    echo "fuzz_$target FAILED; see $findings/$target.log and the input(s) below:" >&2
    ls -1 "$findings/$target-"* >&2 2>/dev/null || true
    tail -n 40 "$findings/$target.log" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units|DONE' "$findings/$target.log" | tail -n 2 >&2 || true
  fi
  rm -rf "$scratch"
done
exit "$status"
