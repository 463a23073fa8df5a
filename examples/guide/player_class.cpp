// The exported player class for what has no flat function: the data
// callback with the file size, the start-up buffer time and the draw callback.
// Usage: guide_player_class rtsp://HOST:PORT/PATH/av_stream
#include <StreamClient.h>
#include <player/ZorPlayer.h>
#include <player/ZorPlayerEngine.h>

#include <stdio.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

int g_window;  // the host's window handle (see the decoder library)
std::atomic<long> g_blocks{0};
std::atomic<long> g_draws{0};

// As DataCallBack, with the "filesize" of the SETUP answer (0 for none).
int OnData(int, int, int dataType, char*, int length, unsigned long fileSize)
{
    if (dataType == 0)
        printf("header %d bytes, file size %lu\n", length, fileSize);
    else
        ++g_blocks;
    return 0;
}

// Called by the decoder library on its own thread for the frames it shows.
void OnDraw(int, void*, int) { ++g_draws; }

int OnMessage(int, int, int, int) { return 0; }

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || InitStreamClientLib() != 0)
        return 2;
    CZorPlayerEngine* engine = GetZorPlayerEngine();
    CZorPlayer* player = engine->CreatePlayer();  // a closed player on a new handle
    if (player == nullptr)
        return 1;
    player->InitPlayerNW(&g_window, nullptr, OnData, OnMessage, 1);
    int failures = 0;
    if (player->OpenURL(argv[1], 0) == 0) {  // the class returns 0 for success
        failures += player->SetBufferSize(1) != 0;  // the picture starts 1 s after the first block
        failures += player->RegisterDrawFun(OnDraw, 0) != 0;
        failures += player->Begin() != 0;
        std::this_thread::sleep_for(std::chrono::seconds(2));
        player->Stop();
    } else {
        ++failures;
    }
    engine->DestroyPlayer(player);  // after Stop or Destroy of the player
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    printf("%ld blocks, %ld frames drawn\n", g_blocks.load(), g_draws.load());
    return failures == 0 && g_blocks > 0 ? 0 : 1;
}
