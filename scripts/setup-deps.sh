#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Does nothing (and prints nothing) when all of them are present.
set -euo pipefail

packages=(
  g++ cmake ninja-build ccache pkg-config
  libsdl2-dev libgl1-mesa-dev libegl-dev libgl1-mesa-dri libx11-dev
  zlib1g-dev libutf8proc-dev libpng-dev libjson-c-dev
  python3 python3-pil python3-numpy python3-freetype python3-fonttools fonts-dejavu-core
  libfreetype-dev
  libgtest-dev libgmock-dev libbenchmark-dev clang libabsl-dev libmimalloc2.0
  libjpeg62-turbo-dev libgif-dev libbz2-dev
  imagemagick libjpeg-turbo-progs giflib-tools
  libvorbisidec-dev libogg-dev libmpg123-dev sox vorbis-tools
  libclang-rt-14-dev
  libboost-dev
  libluajit-5.1-dev
  libepoxy-dev xvfb x11-utils xdotool matchbox-window-manager apitrace
  libglm-dev
  libcurl4-openssl-dev
  tiled
  python3-shapely
  python3-cairo
  libzip-dev libavformat-dev libavcodec-dev libswscale-dev libswresample-dev zenity
  ffmpeg
  glslang-tools
  libbox2d-dev
  libssl-dev openssl python3-websockets
  python3-scipy nodejs
  chromium
  libimgui-dev
  g++-aarch64-linux-gnu
  python3-matplotlib
  desktop-file-utils appstream
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup-deps: installing ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
