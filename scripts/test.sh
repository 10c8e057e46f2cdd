#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test three ways:
#   build/       the normal build and its tests
#   build-asan/  the same tests built with AddressSanitizer and UBSan
#   build-fuzz/  the libFuzzer targets, each run for a bounded time
# Every stage runs even when an earlier one's tests fail; the script fails
# if any did. QS_FUZZ_SECONDS sets the time per fuzz target (default 60).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"

# Widget tests run offscreen; the tests that need real OpenGL frames get a
# virtual X server of their own through xvfb-run (see tests/CMakeLists.txt).
export QT_QPA_PLATFORM=offscreen

failed=()
started=$SECONDS
stage() {
  local name="$1"; shift
  local t0=$SECONDS
  echo "==== $name"
  if "$@"; then
    echo "==== $name: passed in $((SECONDS - t0)) s"
  else
    echo "==== $name: FAILED after $((SECONDS - t0)) s"
    failed+=("$name")
  fi
}

tests() {
  (cd "$1" && ctest --output-on-failure --timeout 300)
}

sanitized_tests() {
  (source "$root/tests/sanitizer/env.sh" && tests "$1")
}

# A build that does not compile ends the run: nothing after it means anything.
bash "$root/scripts/build.sh" "$root/build"
stage "tests" tests "$root/build"

bash "$root/scripts/build.sh" "$root/build-asan" -DQS_SANITIZE=ON -DQS_BUILD_BENCH=OFF
stage "tests under ASan and UBSan" sanitized_tests "$root/build-asan"

stage "fuzzing" bash "$root/scripts/fuzz.sh" "$root/build-fuzz" "${QS_FUZZ_SECONDS:-60}"

echo "==== all stages took $((SECONDS - started)) s"
if ((${#failed[@]})); then
  printf 'FAILED: %s\n' "${failed[@]}"
  exit 1
fi
