#!/usr/bin/env bash
# Builds the library, the bundled RTSP server and the example hosts, then,
# with the server started in-process on 127.0.0.1: grabs a picture of its
# live stream into a file, plays a live stream through the flat player API,
# and downloads a recording into a file.
# Build folder: out/demo. The library's own diagnostic lines ("kqv...")
# are counted rather than shown.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
OUT=${OUT:-out}
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$OUT/demo" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSC_TESTS=OFF -DSC_BENCH=OFF >/dev/null
cmake --build "$OUT/demo" -j"$JOBS" --target host_demo play_demo
status=0
run() {  # run <log> <program> <args...>: shows its lines but the library's, which it counts
  local log=$1; shift
  "$@" >"$log" 2>&1 || status=$?
  grep -v '^kqv' "$log" || true
  echo "library diagnostic lines: $(grep -c '^kqv' "$log" || true)"
}
run "$OUT/demo/host_demo.log" "$OUT/demo/bin/host_demo" "$OUT/demo/host_demo.bmp"
run "$OUT/demo/play_demo.log" "$OUT/demo/bin/play_demo" "$OUT/demo/recording.bin" "${PLAY_SECONDS:-3}"
exit "$status"
