#!/usr/bin/env bash
# Runs the benchmarks side by side with FFmpeg, GStreamer and plain socket
# loops and writes BENCHMARKS.md: the date, the machine and its load, the
# commands, and every figure with its ratio to a baseline of the same run
# (3 repeats: median and range). On demand only; CI builds the targets.
#   scripts/bench.sh [bench_stream options and parts]   e.g. --seconds 20 stream
# BENCH_REPEATS (3) and BENCH_SECONDS (10) set the repeats and the seconds a
# stream run is measured.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh  # the build, GStreamer's RTSP server, ffmpeg and gst-launch-1.0 with rtspsrc
# shellcheck source=scripts/common.sh
. scripts/common.sh
BUILD="$OUT/release"
RESULTS="$OUT/bench"
REPEATS=${BENCH_REPEATS:-3}
SECS=${BENCH_SECONDS:-10}
mkdir -p "$RESULTS"

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSC_WERROR=ON >/dev/null
cmake --build "$BUILD" -j"$JOBS" --target bench_stream bench_rtspmsg bench_mgmt bench_rendo streamclient-std-server

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
started=$(date -u '+%Y-%m-%d %H:%M UTC')
stream_cmd=("$BUILD/bin/bench_stream" --repeats "$REPEATS" --seconds "$SECS" "$@")
echo "== ${stream_cmd[*]}"
"${stream_cmd[@]}" >"$RESULTS/stream.md" 2> >(tee "$RESULTS/stream.log" >&2)
# The 4K-class stream: this machine's encoder makes about 15 pictures a second
# of 3840x2160 noise on both cores, so that is the rate asked for. BENCH_4K=0
# leaves it out.
big_cmd=("$BUILD/bin/bench_stream" --repeats "$REPEATS" --seconds "$SECS" --size 3840x2160 --fps 15 --bitrate 60000 stream)
if [ "${BENCH_4K:-1}" != 0 ]; then
  echo "== ${big_cmd[*]}"
  "${big_cmd[@]}" | sed 's/^### Goals$/### Goals on the 4K-class stream/' >"$RESULTS/stream4k.md" \
    2> >(tee "$RESULTS/stream4k.log" >&2)
fi
micro_args=(--benchmark_repetitions="$REPEATS" --benchmark_format=json --benchmark_min_time=0.5)
for b in bench_rtspmsg bench_mgmt; do
  echo "== $b ${micro_args[*]}"
  "$BUILD/bin/$b" "${micro_args[@]}" >"$RESULTS/$b.json" 2>"$RESULTS/$b.log"
done
echo "== bench_rendo"
"$BUILD/bin/bench_rendo" >"$RESULTS/rendo.txt" 2>"$RESULTS/rendo.log"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# Parser, reassembly and codec per message against the plain scan of the
# same bytes: CPU time, median and range of the repetitions.
micro_table() {
  python3 - "$RESULTS/bench_rtspmsg.json" "$RESULTS/bench_mgmt.json" <<'PY'
import json, statistics, sys
pairs = [
    ("RTSP answer parser: SETUP answer parsed and freed", "BM_ParseSetupAnswer", "BM_ScanHeaderEnd"),
    ("management frame reassembly and dispatch: state answer", "BM_ReassembleStateAnswer", "BM_ScanStateAnswer"),
    ("management frame reassembly: log query stream (5 frames, 30 records)", "BM_ReassembleLogStream", "BM_ScanLogStream"),
    ("XML codec: state request packed", "BM_PackStateRequest", "BM_ScanStateRequest"),
    ("XML codec: state request unpacked", "BM_UnpackStateRequest", "BM_ScanStateRequest"),
]
runs = {}
for path in sys.argv[1:]:
    for b in json.load(open(path))["benchmarks"]:
        if b.get("run_type") == "iteration":
            runs.setdefault(b["run_name"], []).append(b["cpu_time"])
def spread(v, f="%.0f"):
    return (f + " (" + f + "-" + f + ")") % (statistics.median(v), min(v), max(v))
print("| per message | library, ns CPU | plain scan of the same bytes, ns CPU | ratio |")
print("|---|---|---|---|")
for name, lib, scan in pairs:
    if lib not in runs or scan not in runs:
        print("| %s | - | - | - |" % name)
        continue
    ratios = [a / b for a, b in zip(runs[lib], runs[scan])]
    print("| %s | %s | %s | %s |" % (name, spread(runs[lib]), spread(runs[scan]), spread(ratios, "%.1f")))
PY
}

{
  echo "# Benchmarks"
  echo
  echo "Written by \`scripts/bench.sh\` on $started. Every ratio is taken within one run: each repeat of"
  echo "a figure is divided by the baseline's figure of the same repeat; the tables show the median and,"
  echo "in brackets, the range over $REPEATS repeats."
  echo
  echo "## Machine"
  echo
  echo "- $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2/1048576}' /proc/meminfo), Linux $(uname -r)"
  echo "- load average (1, 5, 15 min) before: $load_before; after: $load_after. Other work ran on the machine"
  echo "  during the run; its share shows in the \"machine busy\" lines below the stream tables."
  echo "- net.core.rmem_max $(cat /proc/sys/net/core/rmem_max) bytes; run as $( [ "$(id -u)" -eq 0 ] && echo root || echo "an ordinary user")"
  echo "- $(ffmpeg -version | head -n1 | cut -d' ' -f1-3); $(gst-launch-1.0 --version | sed -n 2p)"
  echo
  echo "## Commands"
  echo
  echo "    ${stream_cmd[*]#"$PWD/"}"
  [ "${BENCH_4K:-1}" = 0 ] || echo "    ${big_cmd[*]#"$PWD/"}"
  echo "    $BUILD/bin/bench_rtspmsg ${micro_args[*]}"
  echo "    $BUILD/bin/bench_mgmt ${micro_args[*]}"
  echo "    $BUILD/bin/bench_rendo"
  echo
  echo "Each receiver runs in its own process; its CPU is the time on a CPU of all its threads over the"
  echo "measured window (/proc/PID/task/*/schedstat, nanoseconds; utime + stime count 10 ms ticks), divided"
  echo "by the packets it received. The peers are"
  echo "\`ffmpeg -rtsp_transport udp|tcp -i URL -c copy -f null -\` and"
  echo "\`gst-launch-1.0 rtspsrc location=URL protocols=udp|tcp ! fakesink\`. Lost packets are the drops the"
  echo "kernel counted on the receiver's UDP sockets (/proc/net/udp) over the whole run."
  echo
  echo "## Results"
  cat "$RESULTS/stream.md"
  [ "${BENCH_4K:-1}" = 0 ] || cat "$RESULTS/stream4k.md"
  echo
  echo "### Parsers and codecs per message"
  echo
  micro_table
  echo
  echo "### Decoding at 1280x720: the decoder stand-in against the ffmpeg program"
  echo
  echo "CPU per frame of the stand-in's thread (RTP packets through its depacketiser and libavcodec, and"
  echo "the conversion its display callback gets) against \`ffmpeg -threads 1\` decoding the same stream"
  echo "(the CPU of a run that decodes one frame taken off); ratio in the same run."
  echo
  echo '```'
  cat "$RESULTS/rendo.txt"
  echo '```'
  echo
  cat bench/NOTES.md
} >BENCHMARKS.md
echo "BENCHMARKS.md written"
