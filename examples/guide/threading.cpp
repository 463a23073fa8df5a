// Threading: callbacks may call the library, for their own handle or another,
// because the library holds none of its locks when it reports. Here the open
// report starts playback itself, and the session-lost report hands the stop
// to a host thread.
// Usage: guide_threading rtsp://HOST:PORT/PATH/av_stream
#include <StreamClient.h>

#include <stdio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

std::mutex g_lock;
std::condition_variable g_changed;
bool g_playing = false;
bool g_lost = false;
std::atomic<long> g_blocks{0};

// On the host's thread, inside OpenURL, after the open's work is done.
int OnMessage(int handle, int message, int param, int)
{
    if (message == 2 && param == 1) {
        bool playing = StreamClient_Play(handle) == 1;  // a whole call of its own
        std::lock_guard<std::mutex> guard(g_lock);
        g_playing = playing;
    } else if (message == 14) {  // on the stream's control thread
        std::lock_guard<std::mutex> guard(g_lock);
        g_lost = true;  // the host's thread decides what to do
    }
    g_changed.notify_all();
    return 0;
}

// On the receive thread: count and leave; heavy work belongs elsewhere.
int OnData(int, int, int dataType, char*, int)
{
    if (dataType == 1)
        ++g_blocks;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || InitStreamClientLib() != 0)
        return 2;
    int h = StreamClient_CreatePlayer(nullptr, nullptr, OnData, OnMessage, 1);
    // By the time OpenURL returns, the callback has already started playback.
    StreamClient_OpenURL(h, argv[1], 0);
    std::unique_lock<std::mutex> lock(g_lock);
    bool playing = g_playing;
    g_changed.wait_for(lock, std::chrono::seconds(2), [] { return g_lost; });
    lock.unlock();
    StreamClient_Stop(h);
    MF_Sleep(300);  // the stream's threads end on their own just after Stop
    printf("played: %s, %ld blocks%s\n", playing ? "yes" : "no", g_blocks.load(), g_lost ? ", session lost" : "");
    return playing && g_blocks > 0 ? 0 : 1;
}
