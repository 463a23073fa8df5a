// Live play: an advise sink, a data callback and a message callback; the
// media comes over UDP until the time is up or the session is lost.
// Usage: guide_live_play rtsp://HOST:PORT/PATH/av_stream [seconds]
#include <StreamClient.h>

#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<long> g_blocks{0};
std::atomic<bool> g_lost{false};

// Reports of the open come on the host's thread, before OpenURL returns;
// the session-lost report on the stream's control thread.
class Sink : public IZorClientAdviseSink {
public:
    int OnSetupTimestamp(int timestamp) override { return printf("setup timestamp %d\n", timestamp); }
    int OnOpenResult(int result) override { return printf("open result %d\n", result); }
    int OnDisconnected() override
    {
        g_lost = true;  // the player stays open: the host decides
        return 0;
    }
};

// Data type 0 is the stream header (host thread, inside OpenURL); 1 is a
// media block (the receive thread). Keep it short: no media is read meanwhile.
int OnData(int, int, int dataType, char*, int length)
{
    if (dataType == 0)
        printf("stream header, %d bytes\n", length);
    else
        ++g_blocks;
    return 0;
}

int OnMessage(int handle, int message, int param, int)
{
    printf("player %d: message %d (%d)\n", handle, message, param);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || InitStreamClientLib() != 0)
        return 2;
    int seconds = argc > 2 ? atoi(argv[2]) : 3;
    Sink sink;
    int h = StreamClient_CreatePlayer(&sink, nullptr, OnData, OnMessage, 1);
    if (h < 0 || StreamClient_OpenURL(h, argv[1], 0) != 1) {
        StreamClient_Destroy(h);
        return 1;
    }
    if (StreamClient_Play(h) == 1) {
        for (int i = 0; i < seconds * 10 && !g_lost; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    StreamClient_Stop(h);
    // Callbacks already under way may finish just after Stop: let them.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    printf("%ld media blocks%s\n", g_blocks.load(), g_lost ? ", session lost" : "");
    return g_blocks > 0 && !g_lost ? 0 : 1;
}
