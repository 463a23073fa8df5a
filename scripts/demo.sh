#!/usr/bin/env bash
# The main job, end to end on 127.0.0.1: builds streamclient and
# streamclient-server, starts the server, plays its live stream over UDP and
# over TCP, runs the control tour, downloads a recording with its progress
# bar, queries the management server, and prints a summary of what happened.
# Build folder and files: out/demo. Finishes by itself (about 10 s once built).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
OUT=${OUT:-out}
JOBS=${JOBS:-2}
DEMO=$OUT/demo
SECONDS_EACH=${PLAY_SECONDS:-3}

echo "== building streamclient and streamclient-server in $DEMO"
cmake -S . -B "$DEMO" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSC_TESTS=OFF -DSC_BENCH=OFF >/dev/null
cmake --build "$DEMO" -j"$JOBS" --target streamclient streamclient-server >/dev/null
BIN=$DEMO/bin
rm -f "$DEMO"/*.bmp "$DEMO"/*.jpg "$DEMO"/*.bin

echo "== starting streamclient-server on 127.0.0.1"
"$BIN/streamclient-server" --rtsp-port 0 --mf-port 0 >"$DEMO/server.log" 2>&1 &
server=$!
trap 'kill -INT $server 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  grep -q 'Ctrl-C stops' "$DEMO/server.log" 2>/dev/null && break
  sleep 0.1
done
head -n 3 "$DEMO/server.log"
rtsp=$(sed -n 's/.*RTSP on 127\.0\.0\.1:\([0-9]*\),.*/\1/p' "$DEMO/server.log")
mf=$(sed -n 's/.*management on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$DEMO/server.log")
live=rtsp://127.0.0.1:$rtsp/live/av_stream
recording=rtsp://127.0.0.1:$rtsp/records/rec001.mp4

steps=()
results=()
failed=0
step() {  # step <title> <key line pattern> <streamclient args...>
  local title=$1 pattern=$2; shift 2
  echo
  echo "== $title"
  echo "\$ streamclient $*"
  local log=$DEMO/step${#steps[@]}.log rc=0
  "$BIN/streamclient" "$@" 2> >(tee "$log.err" >&2) | tee "$log" || rc=$?
  local key
  key=$(grep -E "$pattern" "$log" | tail -n 1 || true)
  [ "$rc" -eq 0 ] || failed=$((failed + 1))
  steps+=("$title")
  results+=("$(printf 'exit %d  %s' "$rc" "${key:-$(tail -n 1 "$log.err" 2>/dev/null)}")")
}

start=$(date +%s)
step "play the live stream over UDP, grab a picture" '^summary:' \
  play "$live" --udp --seconds "$SECONDS_EACH" --grab "$DEMO/live.bmp"
step "play the live stream over TCP, write it to a file" '^summary:' \
  play "$live" --tcp --seconds "$SECONDS_EACH" --out "$DEMO/live.bin"
step "control tour: video, seek, rate, PTZ, SET_PARAMETER, grab" '^controls:' \
  control "$live" --video 128,64,200,10 --seek 30 --rate up --rate down --ptz 21,5 \
  --set-parameter "demo=1" --grab "$DEMO/control.jpg"
step "download a recording" '^download: .*(finished|incomplete)' \
  download "$recording" "$DEMO/recording.bin"
step "management: state" '^listen port' mf "127.0.0.1:$mf" state
step "management: configuration" '^result' mf "127.0.0.1:$mf" config 8000 8001 9000 9100
step "management: log records" 'log records$' mf "127.0.0.1:$mf" log 1
elapsed=$(( $(date +%s) - start ))

kill -INT "$server"
wait "$server" || true
trap - EXIT
requests=$(grep -c -E '^(rtsp|mf) ' "$DEMO/server.log" || true)

echo
echo "== summary"
for i in "${!steps[@]}"; do
  printf '  %-58s %s\n' "${steps[$i]}" "${results[$i]}"
done
echo "  streamclient-server answered $requests requests; files in $DEMO: live.bmp, live.bin, control.jpg, recording.bin"
echo "  $(( ${#steps[@]} - failed )) of ${#steps[@]} steps succeeded in ${elapsed} s"
exit $(( failed > 0 ))
