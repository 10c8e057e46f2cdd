#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Quick when everything is already there. Extra package names can be given
# as arguments (the benchmarks add the mpv command).
set -euo pipefail

PACKAGES=(
  "$@"
  cmake ninja-build g++ pkg-config
  qt6-base-dev libqt6opengl6-dev libgl-dev libgl1-mesa-dri
  libmpv-dev ffmpeg
  # the lyrics tests draw the karaoke script with libass, as mpv does
  libass-dev
  # listening for the singer: FFmpeg's libraries decode the sound
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
  # voices for the tests of that listening
  espeak-ng
  libxcb1-dev
  xvfb xauth
  # a sound server of the tests' own (a null sink, recorded from its monitor)
  pulseaudio pulseaudio-utils
  fonts-wqy-zenhei
  # the Debian package (cpack -G DEB finds library packages with
  # dpkg-shlibdeps and the files to look at with file) and its install test
  dpkg-dev file desktop-file-utils
  # the package's checks: lintian, AppStream's validator, man to read the
  # manual page (man-db brings groff)
  lintian appstream man-db
  # the fuzzers (clang's libFuzzer) and the symbolizer for sanitizer reports
  clang-14 libclang-rt-14-dev llvm-14
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
