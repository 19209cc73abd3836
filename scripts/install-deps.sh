#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need. Idempotent: when all
# packages are present it prints nothing and touches nothing.
set -euo pipefail

# One clang, Debian bookworm's 14, named whole: the compilers (scripts/build.sh calls clang-14 and
# clang++-14), the sanitizer runtimes of the same version and its formatter. Commands besides the
# build's: curl (the download bench's yardstick), zip (archives the tests make), ffmpeg (the sample
# site packer; ffprobe in the tests), python3 (the folder-rule check the build runs), git (the
# format check lists the tracked sources), locales (the source data from which a test generates a
# locale with a decimal comma), xvfb and xdotool (the window test runs the app on a virtual X
# display and presses its keys and buttons there). libdbus-1-dev: the desktop portal's share and
# open-with and its file chooser over the session D-Bus; dbus-daemon: the picker tests run a private
# session bus with a small portal of their own. fonts-dejavu-core also gives the sample site's font server its
# fonts (DejaVu Serif, Serif Bold, Sans Mono: a free licence that allows redistribution, whose text
# /usr/share/doc/fonts-dejavu-core/copyright travels inside each font package).
PACKAGES=(
  clang-14 libclang-rt-14-dev clang-format-14 cmake ninja-build pkg-config curl python3 git locales
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libcpp-httplib-dev
  libcli11-dev libspdlog-dev libfmt-dev libtomlplusplus-dev libsdl2-dev
  libzip-dev zip zlib1g-dev libpng-dev libjpeg62-turbo-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev libfftw3-dev ffmpeg
  libgtest-dev
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  libfreetype-dev libharfbuzz-dev libfontconfig-dev fonts-dejavu-core
  libdbus-1-dev dbus-daemon xvfb xdotool
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
