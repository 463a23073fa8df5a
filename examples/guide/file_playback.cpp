// File playback: a recording with a window, so that the decoder keeps the
// played time; seek, one rate step each way, pause and resume.
// Usage: guide_file_playback rtsp://HOST:PORT/records/NAME
#include <StreamClient.h>

#include <stdio.h>

#include <chrono>
#include <thread>

namespace {

// The window handle comes from the host's toolkit and goes to the decoder
// library unchanged (the bundled stand-in decoder accepts any non-null value).
int g_window;

int OnMessage(int, int, int, int) { return 0; }

void Wait(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void ShowTime(int h)
{
    unsigned long t = 0;  // 1/64 s units
    if (StreamClient_GetCurTime(h, &t) == 0)
        printf("played %.2f s\n", t / 64.0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || InitStreamClientLib() != 0)
        return 2;
    int h = StreamClient_CreatePlayer(nullptr, &g_window, nullptr, OnMessage, 1);
    if (h < 0 || StreamClient_OpenURL(h, argv[1], 0) != 1 || StreamClient_Play(h) != 1) {
        StreamClient_Destroy(h);
        return 1;
    }
    int failures = 0;
    Wait(500);
    ShowTime(h);
    // Seek: PLAY from 30 s; allowed while playing or paused.
    failures += StreamClient_RandomPlay(h, 30) != 1;
    // Rate: PLAY with a Scale; the decoder moves one step per answer.
    failures += StreamClient_ChangeRate(h, 2) != 0;
    Wait(500);
    failures += StreamClient_ChangeRate(h, 0) != 0;
    failures += StreamClient_Pause(h) != 1;
    failures += StreamClient_Resume(h) != 1;
    ShowTime(h);
    StreamClient_Stop(h);
    Wait(300);
    printf("%d control(s) failed\n", failures);
    return failures == 0 ? 0 : 1;
}
