#!/usr/bin/env bash
# Installs what is missing, builds and starts Quillsong.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$root/build"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting under Xvfb."
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$root/build/src/quillsong"
fi
exec "$root/build/src/quillsong"
