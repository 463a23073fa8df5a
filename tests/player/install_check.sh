#!/bin/sh
# Installs the build into a temporary prefix and builds a small host against
# it twice: with pkg-config and with find_package. Each host creates and
# destroys a player through the installed library, by the flat functions and
# by the exported classes. The pkg-config file names the configured prefix,
# so its location is taken as the prefix here.
# Usage: install_check.sh <build dir>
set -eu
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

cat >"$work/host.cpp" <<'SRC'
#include <StreamClient.h>
#include <player/ZorPlayer.h>
#include <player/ZorPlayerEngine.h>
#include <stdio.h>
static int Msg(int, int, int, int) { return 0; }
int main()
{
    if (InitStreamClientLib() != 0)
        return 1;
    int h = StreamClient_CreatePlayer(nullptr, nullptr, nullptr, Msg, 0);
    if (h != 0 || StreamClient_Destroy(h) != 0)
        return 2;
    // The exported classes, as a host that downloads uses them.
    int progress = 0;
    CZorPlayerEngine* engine = GetZorPlayerEngine();
    CZorPlayer* player = engine->CreatePlayer();
    if (player == nullptr || player->InitDownload(&progress, nullptr, Msg, nullptr, 0, 0) != 0 ||
        player->OpenDownload("file:///x", "/dev/null", 0) != -1 || engine->DestroyPlayer(player) != 0)
        return 3;
    puts("host ok");
    return 0;
}
SRC

libdir=$(dirname "$(find "$prefix" -name 'libStreamClient.so' | head -n 1)")
pcdir=$(dirname "$(find "$prefix" -name 'StreamClient.pc' | head -n 1)")
PKG_CONFIG_PATH=$pcdir pkg-config --define-prefix --exists StreamClient
flags=$(PKG_CONFIG_PATH=$pcdir pkg-config --define-prefix --cflags --libs StreamClient)
c++ -std=c++17 "$work/host.cpp" $flags -o "$work/host_pc"
LD_LIBRARY_PATH=$libdir "$work/host_pc"

mkdir "$work/cm"
cat >"$work/cm/CMakeLists.txt" <<'SRC'
cmake_minimum_required(VERSION 3.16)
project(host CXX)
find_package(StreamClient REQUIRED)
add_executable(host ../host.cpp)
target_link_libraries(host StreamClient::StreamClient)
SRC
cmake -S "$work/cm" -B "$work/cm/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cm/build" >/dev/null
"$work/cm/build/host"
