#!/bin/sh
# Runs every example of the host guide against streamclient-server on
# 127.0.0.1, and the protocol example also against the standard RTSP server
# when one is given; each must end with exit code 0.
# Usage: guide_examples_run.sh <bin dir> <streamclient-server> [<streamclient-std-server>]
set -eu
bin=$1
server_bin=$2
std_bin=${3:-}
. "$(dirname "$0")/server.sh"
start_server "$server_bin"
live=rtsp://127.0.0.1:$rtsp_port/live/av_stream
recording=rtsp://127.0.0.1:$rtsp_port/records/rec001.mp4

failed=0
run() {  # run <example> <arguments...>
    name=$1; shift
    echo "== guide_$name $*"
    if ! STREAMCLIENT_LOG=error "$bin/guide_$name" "$@"; then
        echo "guide_$name FAILED"
        failed=$((failed + 1))
    fi
}
run init
run lifecycle "$live"
run live_play "$live" 2
run file_playback "$recording"
run download "$recording" "$work/recording.bin"
run grab "$live" "$work/picture.jpg"
run camera "$live"
run player_class "$live"
run management 127.0.0.1 "$mf_port"
run log_sink
run threading "$live"
run limits
run decoder "$live"
run transport "$live"
if [ -n "$std_bin" ]; then
    # A sanitized build's server would report GLib's lasting caches as leaks
    # and, under ThreadSanitizer, the locking inside GLib and GStreamer (not
    # instrumented) as races, and stop.
    ASAN_OPTIONS=detect_leaks=0 TSAN_OPTIONS=report_bugs=0 "$std_bin" --port 0 --with-parent >"$work/std.log" 2>&1 &
    std=$!
    i=0
    until grep -q '^ready' "$work/std.log"; do
        i=$((i + 1))
        [ $i -lt 200 ] || { echo "standard server did not start"; cat "$work/std.log"; kill "$std"; exit 1; }
        sleep 0.05
    done
    run transport "$(grep -o 'rtsp://[^ ]*/h264' "$work/std.log" | head -n 1)"
    kill -INT "$std" 2>/dev/null && wait "$std" || true
fi
# Every example of the folder is run above.
for exe in "$bin"/guide_*; do
    name=${exe##*/guide_}
    grep -q "^run $name\b" "$0" || { echo "guide_$name is not run"; failed=$((failed + 1)); }
done
[ "$failed" -eq 0 ]
