#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Pixveil needs.
# Idempotent: packages already present are left alone. Uses sudo when not root.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev
  # GUI: Dear ImGui (with its backend sources), GLFW, OpenGL, GTK 3 dialogs, fonts
  libimgui-dev libglfw3-dev libgl-dev libgtk-3-dev libfontconfig-dev fonts-ipafont-gothic
  # the guessing attack on mosaicked numbers renders them with FreeType in DejaVu Sans
  libfreetype-dev fonts-dejavu-core
  # codecs
  libspng-dev libpng-dev libjpeg62-turbo-dev libwebp-dev libtiff-dev libgif-dev libstb-dev libqoi-dev
  libnetpbm-dev libheif-dev libjxl-dev libavif-dev zlib1g-dev
  # face and text detection: dlib, Tesseract with English and Japanese language data, and the
  # model for vertical Japanese
  libdlib-dev libtesseract-dev tesseract-ocr-eng tesseract-ocr-jpn tesseract-ocr-jpn-vert
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libfuzzer-14-dev
  # the real window under a virtual display, driven from outside
  xvfb xauth xdotool x11-utils imagemagick libgl1-mesa-dri mesa-utils dbus-x11 at-spi2-core
  libx11-dev libxdamage-dev
  # installing: the icon's PNG sizes, checking the menu entry and the AppStream file, and a
  # clean Debian root for the package test
  librsvg2-bin desktop-file-utils appstream debootstrap
  # the batch tool's region files
  nlohmann-json3-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
