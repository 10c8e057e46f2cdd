#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$root/build"
cd "$root/build"
# Widget tests run offscreen; the tests that need real OpenGL frames get a
# virtual X server of their own through xvfb-run (see tests/CMakeLists.txt).
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure --timeout 300
