#!/usr/bin/env bash
# Installs the Debian packages that Pixveil needs and are missing.
#
#   scripts/install-deps.sh          everything: building, running and every test
#   scripts/install-deps.sh --run    only what building and running the program needs
#
# Idempotent: packages already present are left alone. Uses sudo when not root.
set -euo pipefail

# Building the two programs and running them.
run_packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config
  # GUI: Dear ImGui (with its backend sources), GLFW, OpenGL and its Mesa drivers, GTK 3
  # dialogs, fontconfig and a font that covers Japanese
  libimgui-dev libglfw3-dev libgl-dev libgl1-mesa-dri libgtk-3-dev libx11-dev libfontconfig-dev
  fonts-ipafont-gothic
  # codecs
  libspng-dev libjpeg62-turbo-dev libwebp-dev libtiff-dev libgif-dev libstb-dev libqoi-dev
  libheif-dev libjxl-dev zlib1g-dev
  # face and text detection: dlib, Tesseract with English and Japanese language data, and the
  # model for vertical Japanese
  libdlib-dev libtesseract-dev tesseract-ocr-eng tesseract-ocr-jpn tesseract-ocr-jpn-vert
  # the batch tool's region files
  nlohmann-json3-dev
  # the icon's PNG sizes and the manual pages, made at build time
  librsvg2-bin help2man
)

# Everything the test command adds.
test_packages=(
  # sanitizers and fuzzers (clang, libFuzzer), formatting
  clang clang-format libclang-rt-14-dev libfuzzer-14-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev valgrind
  # reference codecs the tests compare against and make fixtures with
  libpng-dev libavif-dev libnetpbm-dev
  # the guessing attack on mosaicked numbers renders them with FreeType in DejaVu Sans
  libfreetype-dev fonts-dejavu-core
  # the real window under a virtual display, driven from outside
  xvfb xauth xdotool x11-utils imagemagick mesa-utils dbus-x11 at-spi2-core libxdamage-dev
  # checking the menu entry, the AppStream file and the package, and a clean Debian root for
  # the package test
  desktop-file-utils appstream lintian debootstrap
  # reading saved files' metadata back in the tests with a reader of its own
  libimage-exiftool-perl
  # the batch tool on many machines, tested on this one: GNU parallel over an sshd of the
  # test's own, and a one-node Slurm cluster (the tests make their small pictures with Python)
  parallel openssh-server openssh-client python3 slurmctld slurmd slurm-client munge
)

case "${1:-}" in
  --run) packages=("${run_packages[@]}") ;;
  "") packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: install-deps.sh [--run]" >&2
    exit 2
    ;;
esac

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
