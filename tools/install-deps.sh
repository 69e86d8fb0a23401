#!/usr/bin/env bash
# Installs from Debian 12 (bookworm) whatever Fieldloom needs to build, run and test and is missing.
# Safe to run again: it installs nothing that is already there.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config glslang-tools
  # libraries and fonts
  libimgui-dev libstb-dev libcli11-dev libglfw3-dev libvulkan-dev nlohmann-json3-dev zlib1g-dev
  fonts-roboto-unhinted fonts-dejavu-core
  # the built-in core's video file source
  libffms2-dev
  # the Vulkan driver: Mesa's (lavapipe is the software device where no GPU is present)
  mesa-vulkan-drivers
  # tests and benchmarks
  libgtest-dev libbenchmark-dev xvfb xdotool x11-utils libx11-dev imagemagick python3
  # the installed desktop entry and MIME type are checked with their own tools
  desktop-file-utils shared-mime-info
  # video files for the source tests
  ffmpeg
  # the accuracy corpus (bench/accuracy): numpy for Debian's Python, and natural photographs to pan over
  python3-numpy mate-backgrounds
  # the sanitizer and fuzzing build (tools/sanitize.sh, tools/fuzz.sh): clang 14 with its sanitizer
  # and libFuzzer run-time libraries
  clang libclang-rt-14-dev
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
echo "install-deps: installing ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
