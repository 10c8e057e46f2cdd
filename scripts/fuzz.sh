#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time:
#   fuzz.sh <build-dir> [seconds per target, default 60] [target...]
# Each run starts from a copy of the target's seed corpus (fuzz/corpus/<t>)
# plus the kept fault inputs (fuzz/regressions/<t>); what it finds on the way
# stays in <build-dir>/corpus/<t>. A crash, hang or memory blow-up fails the
# run; the input is left in <build-dir>/artifacts/<t>/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$(mkdir -p "$1" && cd "$1" && pwd)"
seconds="${2:-60}"
shift $(($# >= 2 ? 2 : 1))
targets=("$@")
((${#targets[@]})) || targets=(listfile getname wildcard lrc)

CXX=clang++-14 cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQS_FUZZ=ON -DQS_BUILD_TESTS=OFF -DQS_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" --target "${targets[@]/#/fuzz_}"

source "$root/tests/sanitizer/env.sh"

failed=()
summary=()
for t in "${targets[@]}"; do
  corpus="$dir/corpus/$t"
  artifacts="$dir/artifacts/$t"
  log="$dir/fuzz_$t.log"
  rm -rf "$artifacts"
  mkdir -p "$corpus" "$artifacts" "$root/fuzz/regressions/$t"
  cp -n "$root/fuzz/corpus/$t"/* "$corpus"/
  dict=()
  [ -f "$root/fuzz/$t.dict" ] && dict=(-dict="$root/fuzz/$t.dict")
  echo "== fuzz_$t for ${seconds}s"
  # -timeout: one input taking 10 s is a hang; the outer timeout only stops
  # a fuzzer that ignores its own limits.
  status=0
  timeout --kill-after=30 $((seconds + 120)) \
    "$dir/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "${dict[@]}" \
    "$corpus" "$root/fuzz/regressions/$t" >"$log" 2>&1 || status=$?
  grep -E '^(Done|stat::)' "$log" || true
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
  if ((status != 0)); then
    failed+=("$t")
    summary+=("fuzz_$t: FAILED (exit $status), ${runs:-?} executions")
    echo "---- last lines of $log"
    tail -n 60 "$log"
    for a in "$artifacts"/*; do
      [ -e "$a" ] || continue
      echo "Input kept: $a"
      echo "  once fixed, keep it: cp '$a' '$root/fuzz/regressions/$t/'"
    done
  else
    summary+=("fuzz_$t: ${runs:-?} executions in ${seconds}s, no fault")
  fi
done

echo "== fuzzing"
printf '%s\n' "${summary[@]}"
((${#failed[@]} == 0))
