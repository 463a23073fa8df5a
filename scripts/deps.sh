#!/usr/bin/env bash
# Installs what the build, the tests and the fuzz targets need (Debian packages).
set -euo pipefail
pkgs=(cmake make g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev libjpeg62-turbo-dev
  libcli11-dev pkg-config file python3)
# The standard RTSP test server (GStreamer's RTSP server with the test
# sources, x264 and JPEG encoders and RTP payloaders) and FFmpeg as its peer;
# scripts/bench.sh measures ffmpeg and gst-launch-1.0's rtspsrc beside the
# library.
pkgs+=(libgstrtspserver-1.0-dev gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-ugly ffmpeg)
# The decoder stand-in decodes with libavcodec and libswscale; its tests
# check pictures against the ffmpeg program.
pkgs+=(libavcodec-dev libavutil-dev libswscale-dev)
# streamclient's play window (SDL2), and a virtual display to test it on.
pkgs+=(libsdl2-dev xvfb xauth)
# The API reference (scripts/docs.sh).
pkgs+=(doxygen)
missing=()
for p in "${pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}"
fi
