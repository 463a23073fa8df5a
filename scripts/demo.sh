#!/usr/bin/env bash
# Builds the library and the example host program, then runs the host
# against the decoder stand-in. Build folder: out/demo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
OUT=${OUT:-out}
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$OUT/demo" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSC_TESTS=OFF -DSC_BENCH=OFF >/dev/null
cmake --build "$OUT/demo" -j"$JOBS" --target host_demo
"$OUT/demo/bin/host_demo" "$OUT/demo/host_demo.bmp"
