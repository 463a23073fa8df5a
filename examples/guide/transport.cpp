// Choosing the protocol profile and how the media travels. The profile is set
// while the player is closed: automatic here, so that a standard server or
// camera gets standard RTSP and the library's media server its dialect. The
// link mode given at creation picks TCP (0) or UDP (any other value).
// Usage: guide_transport rtsp://HOST:PORT/PATH
#include <StreamClient.h>

#include <stdio.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<long> g_blocks{0};

int OnData(int, int, int dataType, char*, int)
{
    if (dataType == 1)
        ++g_blocks;
    return 0;
}

int OnMessage(int, int, int, int) { return 0; }

long PlayOnce(char* url, int linkMode)
{
    g_blocks = 0;
    int h = StreamClient_CreatePlayer(nullptr, nullptr, OnData, OnMessage, linkMode);
    StreamClient_SetProtocol(h, 2);  // 0 dialect (the default), 1 standard, 2 automatic
    if (StreamClient_OpenURL(h, url, 0) == 1 && StreamClient_Play(h) == 1)
        std::this_thread::sleep_for(std::chrono::seconds(1));
    StreamClient_Stop(h);
    MF_Sleep(300);  // the stream's threads end on their own just after Stop
    return g_blocks.load();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || InitStreamClientLib() != 0)
        return 2;
    long tcp = PlayOnce(argv[1], 0);
    long udp = PlayOnce(argv[1], 1);
    printf("TCP: %ld blocks, UDP: %ld blocks\n", tcp, udp);
    return tcp > 0 && udp > 0 ? 0 : 1;
}
