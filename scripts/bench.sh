#!/usr/bin/env bash
# Builds and runs every benchmark. The playing benchmarks need a display (a
# virtual one when there is none) and compare with the mpv command. A failing
# benchmark does not stop the others; the run fails at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh" mpv
bash "$root/scripts/build.sh" "$root/build"
failed=()
for b in "$root"/build/bench/bench_*; do
  # Only programs: the build also leaves bench_*_autogen folders here.
  [ -f "$b" ] && [ -x "$b" ] || continue
  echo "== $(basename "$b")   (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
  if [ -z "${DISPLAY:-}" ]; then
    run=(xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb "$b")
  else
    run=("$b")
  fi
  if ! "${run[@]}"; then
    echo "== $(basename "$b") FAILED"
    failed+=("$(basename "$b")")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed benchmarks: ${failed[*]}"
  exit 1
fi
echo "all benchmarks ran"
