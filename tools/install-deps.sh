#!/usr/bin/env bash
# Installs the Debian 12 packages Tavora builds, tests and runs with.
# Skips apt-get entirely when everything is already there, so repeated runs are fast.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev libgl-dev qt6-multimedia-dev
  libjpeg62-turbo-dev libgif-dev nettle-dev libhunspell-dev
  # The spelling dictionary of the default language (English); any other
  # hunspell-* package adds its language.
  hunspell-en-us
  # What Qt Multimedia (its GStreamer back end on Debian 12) plays sound and
  # video with: without them no media back end can start.
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav gstreamer1.0-alsa
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-dejavu-core fonts-liberation2
  clang libclang-rt-14-dev lld clang-format
  xdg-utils unrtf adwaita-icon-theme
  tidy libxml2-utils poppler-utils
  chromium xvfb openbox xdotool
  python3-pyftpdlib lftp
  imagemagick
  qtkeychain-qt6-dev
  libgnutls28-dev python3-aiosmtpd python3-cryptography
  curl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
