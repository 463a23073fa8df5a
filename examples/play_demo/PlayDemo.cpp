// Example host: starts the bundled RTSP server on 127.0.0.1, opens its live
// stream through the flat player API, plays it for a few seconds with the
// decoder stand-in drawing into a pretend window, prints what arrived, then
// downloads a recording into a file through the exported player classes.
// Usage: play_demo [recording-file] [play-seconds]
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "RtspTestServer.h"
#include "StreamClient.h"
#include "player/ZorPlayer.h"
#include "player/ZorPlayerEngine.h"

namespace {

// Prints each of the three reports; the value returned is printf's character count. PlayLive and
// Download each keep their own static instance.
class DemoSink : public IZorClientAdviseSink {
public:
    int OnSetupTimestamp(int timestamp) override { return printf("sink: setup timestamp %d\n", timestamp); }
    int OnOpenResult(int result) override { return printf("sink: open result %d\n", result); }
    int OnDisconnected() override { return printf("sink: session lost\n"); }
};

// The receive thread updates g_blocks and g_bytes in OnData; main reads them after Stop. g_percent
// starts at -1, so -1 in the download line means no progress report came.
std::atomic<long> g_blocks{0};
std::atomic<long long> g_bytes{0};
std::atomic<int> g_percent{-1};
std::atomic<bool> g_finished{false};

// A header (type 0) is printed as its first 16 bytes in hex, followed by " ..." when it is longer.
// For example, a 40-byte header prints 16 bytes and then " ...". Any other type only adds to the
// block and byte counts.
int OnData(int handle, int, int dataType, char* data, int length)
{
    if (dataType == 0) {
        printf("player %d: stream header, %d bytes:", handle, length);
        for (int i = 0; i < length && i < 16; ++i)
            printf(" %02x", static_cast<unsigned char>(data[i]));
        printf("%s\n", length > 16 ? " ..." : "");
        return 0;
    }
    ++g_blocks;
    g_bytes += length;
    return 0;
}

int OnMessage(int handle, int message, int param, int)
{
    printf("player %d: message %d (%d)\n", handle, message, param);
    return 0;
}

// Each report overwrites both values, so g_finished always holds the latest report.
int OnProgress(int, int percent, bool finished)
{
    g_percent = percent;
    g_finished = finished;
    return 0;
}

// Polls every 20 ms until the flag is set or the deadline passes. It returns the flag as read
// last, so a flag set just before the deadline still counts.
bool WaitFor(const std::atomic<bool>& flag, int seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!flag && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return flag;
}

bool PlayLive(testsrv::RtspTestServer& server, int seconds)
{
    // Both are static so that they outlive the player. The non-null window makes the decoder show
    // the stream; link mode 1 is UDP.
    static DemoSink sink;
    static int window = 0;  // stands for the host's display window
    std::string url = "rtsp://127.0.0.1:" + std::to_string(server.Port()) + "/av_stream";
    int h = StreamClient_CreatePlayer(&sink, &window, OnData, OnMessage, 1);
    printf("opening %s on player %d\n", url.c_str(), h);
    if (h < 0 || StreamClient_OpenURL(h, &url[0], 0) != 1) {
        printf("open failed\n");
        // A failed create gives no handle to destroy.
        if (h >= 0)
            StreamClient_Destroy(h);
        return false;
    }
    bool ok = StreamClient_Play(h) == 1;
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    // Because of short-circuiting, Pause and Resume are tried only when Play succeeded.
    ok = ok && StreamClient_Pause(h) == 1 && StreamClient_Resume(h) == 1;
    // Stop sends TEARDOWN and frees the handle, so no Destroy follows.
    StreamClient_Stop(h);
    printf("played %d s: %ld media blocks, %lld bytes (server sent %llu bytes)\n", seconds, g_blocks.load(),
           g_bytes.load(), static_cast<unsigned long long>(server.MediaBytes()));
    return ok && g_blocks > 0;
}

bool Download(testsrv::RtspTestServer& server, const char* path)
{
    static DemoSink sink;
    int percent = 0;
    CZorPlayerEngine* engine = GetZorPlayerEngine();
    CZorPlayer* player = engine->CreatePlayer();
    if (player == nullptr)
        return false;
    std::string url = "rtsp://127.0.0.1:" + std::to_string(server.Port()) + "/records/rec001.mp4";
    player->InitDownload(&percent, &sink, OnMessage, OnProgress, 3, 0);
    printf("downloading %s to %s\n", url.c_str(), path);
    // OpenDownload returns 0 on success; the code then waits up to 20 s for a report that marks
    // the download finished.
    bool ok = player->OpenDownload(url.c_str(), path, 0) == 0 && WaitFor(g_finished, 20);
    // Reaching the full size stops nothing; Stop ends the download.
    player->Stop();
    engine->DestroyPlayer(player);
    printf("download %s at %d%%\n", ok ? "finished" : "failed", g_percent.load());
    return ok;
}

// Returns -1 when the file cannot be opened; otherwise it takes the size from the end offset.
long FileSize(const char* path)
{
    FILE* f = fopen(path, "rb");
    if (f == nullptr)
        return -1;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fclose(f);
    return size;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* recording = argc > 1 ? argv[1] : "play_demo_recording.bin";
    int seconds = argc > 2 ? atoi(argv[2]) : 3;
    if (InitStreamClientLib() != 0)
        return 1;
    testsrv::Config config;
    config.packetCount = 0;   // media until paused or torn down
    config.packetIntervalMs = 4;
    config.timestamp = 1;
    // 2 << 20 is 2,097,152 bytes.
    config.downloadSize = 2 << 20;
    testsrv::RtspTestServer server(config);
    if (!server.Start()) {
        printf("cannot start the RTSP server\n");
        return 1;
    }
    printf("RTSP server on 127.0.0.1:%u\n", server.Port());
    // A zero or non-numeric seconds argument (atoi gives 0) falls back to 3.
    bool played = PlayLive(server, seconds > 0 ? seconds : 3);
    bool downloaded = Download(server, recording);
    // The stopped streams end on their own threads; give them a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    long size = FileSize(recording);
    // The file counts as complete only when its size equals the recording the server builds from
    // the same config. A missing file (-1) never matches.
    bool same = size == static_cast<long>(testsrv::RtspTestServer::Recording(config).size());
    printf("recording file: %ld bytes (%s)\n", size, same ? "complete" : "incomplete");
    server.Stop();
    printf("requests served: %zu\n", server.Requests().size());
    return played && downloaded && same ? 0 : 1;
}
