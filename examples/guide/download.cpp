// Downloads with progress: through the exported player classes, since no
// flat function starts a download. The media goes over TCP (link mode 0).
// Usage: guide_download rtsp://HOST:PORT/records/NAME FILE
#include <StreamClient.h>
#include <player/ZorPlayer.h>
#include <player/ZorPlayerEngine.h>

#include <stdio.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Written by the receive thread; static, so that it outlives the player.
int g_percent = 0;
std::atomic<bool> g_finished{false};
std::atomic<bool> g_failed{false};

// The first report comes on the host's thread inside OpenDownload, the
// others on the receive thread. They never go backwards.
std::atomic<int> g_shown{-1};

int OnProgress(int, int percent, bool finished)
{
    if (percent / 25 != g_shown) {  // a line per quarter
        g_shown = percent / 25;
        printf("%3d%%\n", percent);
    }
    if (finished)
        g_finished = true;
    return 0;
}

// A download sends message 2 only (and 14 when the session is lost).
int OnMessage(int, int message, int param, int)
{
    if ((message == 2 && param == 0) || message == 14)
        g_failed = true;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || InitStreamClientLib() != 0)
        return 2;
    CZorPlayerEngine* engine = GetZorPlayerEngine();
    CZorPlayer* player = engine->CreatePlayer();
    if (player == nullptr)
        return 1;
    player->InitDownload(&g_percent, nullptr, OnMessage, OnProgress, 0, 0);
    bool running = player->OpenDownload(argv[1], argv[2], 0) == 0;
    for (int i = 0; running && i < 600 && !g_finished && !g_failed; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Reaching the size stops nothing: Stop ends it (TEARDOWN), then the
    // receive thread closes the file.
    player->Stop();
    engine->DestroyPlayer(player);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    printf("download %s at %d%%\n", g_finished ? "complete" : "incomplete", g_percent);
    return g_finished ? 0 : 1;
}
