// Example host of the StreamClient library, as an application uses it once
// installed: it routes the library's diagnostic lines to its own log sink,
// implements the advise sink, receives the stream through the data and
// message callbacks, plays a live stream for a while, runs the controls,
// and stops.
//
// Usage: example_host rtsp://HOST:PORT/PATH/av_stream [seconds]
// Build: c++ -std=c++17 ExampleHost.cpp $(pkg-config --cflags --libs StreamClient)
//    or: find_package(StreamClient) and target_link_libraries(app StreamClient::StreamClient)
#include <StreamClient.h>

#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

// The host's log sink: counts the library's lines by level and shows the
// failures. It may be called on any of the library's threads.
std::atomic<int> g_lines[4];

void OnLibraryLine(int level, const char* line, void*)
{
    if (level >= 0 && level <= 3)
        ++g_lines[level];
    if (level == STREAMCLIENT_LOG_ERROR)
        fprintf(stderr, "library: %s\n", line);
}

// The host's advise sink: the library reports the open and a lost session.
class HostSink : public IZorClientAdviseSink {
public:
    int OnSetupTimestamp(int timestamp) override
    {
        printf("sink: setup timestamp %d\n", timestamp);
        return 0;
    }
    int OnOpenResult(int result) override
    {
        printf("sink: open result %d\n", result);
        return 0;
    }
    int OnDisconnected() override
    {
        printf("sink: session lost\n");
        m_lost = true;
        return 0;
    }
    std::atomic<bool> m_lost{false};
};

std::atomic<long> g_blocks{0};
std::atomic<long long> g_bytes{0};

// Data callback: data type 0 is the stream header, 1 a media block.
int OnData(int handle, int, int dataType, char*, int length)
{
    if (dataType == 0) {
        printf("player %d: stream header of %d bytes\n", handle, length);
        return 0;
    }
    ++g_blocks;
    g_bytes += length;
    return 0;
}

// Message callback: 1 setup timestamp, 2 open result, 14 session lost.
int OnMessage(int handle, int message, int param, int)
{
    printf("player %d: message %d (%d)\n", handle, message, param);
    return 0;
}

int g_failures = 0;

void Check(const char* what, bool ok)
{
    printf("%-28s %s\n", what, ok ? "ok" : "FAILED");
    if (!ok)
        ++g_failures;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s rtsp://HOST:PORT/PATH/av_stream [seconds]\n", argv[0]);
        return 2;
    }
    std::string url = argv[1];
    int seconds = argc > 2 ? atoi(argv[2]) : 2;

    // Session events and failures to the host's sink; the per-packet line stays off.
    StreamClient_SetLogCallback(OnLibraryLine, nullptr);
    StreamClient_SetLogLevel(STREAMCLIENT_LOG_INFO);
    if (InitStreamClientLib() != 0)
        return 1;

    HostSink sink;
    // No window: the host takes the media through the data callback only.
    int handle = StreamClient_CreatePlayer(&sink, nullptr, OnData, OnMessage, 1);
    Check("create a player", handle >= 0);
    if (handle < 0)
        return 1;
    bool open = StreamClient_OpenURL(handle, &url[0], 0) == 1;
    Check("open the stream", open);
    if (open) {
        Check("play", StreamClient_Play(handle) == 1);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        Check("pause", StreamClient_Pause(handle) == 1);
        Check("resume", StreamClient_Resume(handle) == 1);
        Check("seek to 10 s", StreamClient_RandomPlay(handle, 10) == 1);
        Check("play rate one step up", StreamClient_ChangeRate(handle, 2) == 0);
        Check("PTZ command 21, 5", StreamClient_PTZControl(handle, 21, 5, 0, 0, 0) == 0);
        Check("set video parameters", StreamClient_SetVideoParams(handle, 100, 110, 120, 130) == 0);
        int b = 0, c = 0, s = 0, h = 0;
        Check("read them back", StreamClient_GetVideoParams(handle, &b, &c, &s, &h) == 0 && b == 100 && h == 130);
        Check("stop", StreamClient_Stop(handle) == 0);
    } else {
        StreamClient_Destroy(handle);
    }
    // A stopped stream ends on its own threads within about 200 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    StreamClient_SetLogLevel(STREAMCLIENT_LOG_OFF);
    StreamClient_SetLogCallback(nullptr, nullptr);
    FiniStreamClientLib();

    printf("received %ld blocks, %lld bytes; library lines: %d failures, %d session events\n", g_blocks.load(),
           g_bytes.load(), g_lines[1].load(), g_lines[2].load());
    if (g_blocks == 0 || sink.m_lost)
        ++g_failures;
    printf("example host: %s\n", g_failures == 0 ? "all ok" : "failures");
    return g_failures == 0 ? 0 : 1;
}
