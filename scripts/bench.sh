#!/usr/bin/env bash
# Builds and runs every benchmark. The playing benchmarks need a display (a
# virtual one when there is none) and compare with the mpv command.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh" mpv
bash "$root/scripts/build.sh" "$root/build"
for b in "$root"/build/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb "$b"
  else
    "$b"
  fi
done
