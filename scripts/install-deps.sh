#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests use.
# Idempotent: installs only what is missing, and refreshes the package lists
# only when something is missing.
set -euo pipefail

packages=(
  # Qt 5.15
  qtbase5-dev qtbase5-dev-tools qtbase5-private-dev libqt5sql5-sqlite libqt5svg5-dev
  qtwebengine5-dev libqt5webchannel5-dev qttranslations5-l10n qttools5-dev-tools
  # FFmpeg 5.1
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
  # OpenCV 4.6
  libopencv-dev
  # libVLC 3.0
  libvlc-dev libvlccore-dev vlc-plugin-base vlc-plugin-video-output
  # The player's sound output (PulseAudio, PipeWire's server too)
  libpulse-dev
  # Fonts: CJK text in the UI; the Simplified Chinese face of the program's font
  fonts-noto-cjk fonts-wqy-microhei
  # Build, tests and tools
  cmake g++ make pkg-config xvfb xauth clang
  # Benchmarks: fake services, reference writers and the transfer peer
  python3 curl
  # Tests and benchmarks: the program's sound, heard through a null sink of a
  # private PulseAudio server
  pulseaudio pulseaudio-utils
  # Benchmarks: libass beside our cue render
  libass-dev
  libfreetype-dev # the subtitle painter's glyph rasteriser and stroker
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

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
