// A host that plays a short live stream of the bundled server and exits. Its
// own lines go to standard error, so that standard output holds only what the
// library writes there.
// Usage: log_stream_host <link mode 0 tcp | 1 udp> [callback]
// With "callback" a log callback is set and each line it receives is written
// to standard error as "cb <level> <line>".
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "RtspTestServer.h"
#include "StreamClient.h"

namespace {

const int kPackets = 20;
const int kPacketBytes = 1012;
std::atomic<int> g_bytes{0};

int OnData(int, int, int dataType, char*, int length)
{
    if (dataType == 1)
        g_bytes += length;
    return 0;
}

int OnMessage(int, int, int, int)
{
    return 0;
}

void OnLine(int level, const char* line, void*)
{
    fprintf(stderr, "cb %d %s\n", level, line);
}

// Over TCP several packets may arrive as one block: the bytes are counted.
bool WaitForMedia()
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (g_bytes < kPackets * kPacketBytes && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return g_bytes >= kPackets * kPacketBytes;
}

}  // namespace

int main(int argc, char** argv)
{
    int linkMode = argc > 1 ? atoi(argv[1]) : 1;
    if (argc > 2 && strcmp(argv[2], "callback") == 0)
        StreamClient_SetLogCallback(OnLine, nullptr);
    testsrv::Config config;
    config.packetCount = kPackets;
    testsrv::RtspTestServer server(config);
    if (InitStreamClientLib() != 0 || !server.Start())
        return 2;
    std::string url = "rtsp://127.0.0.1:" + std::to_string(server.Port()) + "/av_stream";
    int h = StreamClient_CreatePlayer(nullptr, nullptr, OnData, OnMessage, linkMode);
    bool ok = h >= 0 && StreamClient_OpenURL(h, &url[0], 0) == 1 && StreamClient_Play(h) == 1 && WaitForMedia();
    if (h >= 0)
        StreamClient_Stop(h);
    // The stopped stream ends on its own threads, which may still write a line.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    server.Stop();
    fprintf(stderr, "media bytes %d\n", g_bytes.load());
    return ok ? 0 : 1;
}
