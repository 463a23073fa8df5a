#!/bin/sh
# Installs the build into a temporary prefix, builds the example host against
# it twice (find_package and pkg-config), and runs both against
# streamclient-server on 127.0.0.1; then plays with the installed streamclient,
# which finds the installed library by itself.
# Usage: example_host_check.sh <build dir> <example source dir> <streamclient-server>
set -eu
build=$1
example=$2
server_bin=$3
. "$(dirname "$0")/server.sh"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

cmake -S "$example" -B "$work/cm" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cm" >/dev/null
libdir=$(dirname "$(find "$prefix" -name 'libStreamClient.so' | head -n 1)")
pcdir=$(dirname "$(find "$prefix" -name 'StreamClient.pc' | head -n 1)")
flags=$(PKG_CONFIG_PATH=$pcdir pkg-config --define-prefix --cflags --libs StreamClient)
c++ -std=c++17 "$example/ExampleHost.cpp" $flags -o "$work/host_pc"

start_server "$server_bin"
url=rtsp://127.0.0.1:$rtsp_port/live/av_stream
for host in "$work/cm/example_host" "$work/host_pc"; do
    echo "== $host"
    LD_LIBRARY_PATH=$libdir "$host" "$url" 1 | tee "$work/host.log"
    grep -q 'example host: all ok' "$work/host.log"
done
echo "== installed streamclient"
"$prefix/bin/streamclient" play "$url" --seconds 1 | tee "$work/play.log"
grep -q '^summary: played' "$work/play.log"
