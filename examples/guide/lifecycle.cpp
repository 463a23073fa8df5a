// The states of a player and what each call does in them. Every refused call
// returns -1 and leaves the state as it was.
// Usage: guide_lifecycle rtsp://HOST:PORT/PATH/av_stream
#include <StreamClient.h>

#include <stdio.h>

static int OnMessage(int, int, int, int) { return 0; }

static void Show(const char* call, int result)
{
    printf("%-36s -> %d\n", call, result);
}

int main(int argc, char** argv)
{
    if (argc < 2 || InitStreamClientLib() != 0)
        return 2;
    int h = StreamClient_CreatePlayer(nullptr, nullptr, nullptr, OnMessage, 1);

    // closed
    Show("closed: Play", StreamClient_Play(h));            // -1: nothing open
    Show("closed: OpenURL", StreamClient_OpenURL(h, argv[1], 0));  // 1
    // opened
    Show("opened: Pause", StreamClient_Pause(h));          // -1: not playing
    Show("opened: OpenURL again", StreamClient_OpenURL(h, argv[1], 0));  // -1
    Show("opened: Play", StreamClient_Play(h));            // 1
    // playing
    Show("playing: Pause", StreamClient_Pause(h));         // 1
    // paused
    Show("paused: RandomPlay 10 s", StreamClient_RandomPlay(h, 10));  // 1, still paused
    Show("paused: Resume", StreamClient_Resume(h));        // 1
    // playing again; Stop sends TEARDOWN and frees the handle
    Show("playing: Stop", StreamClient_Stop(h));           // 0
    Show("after Stop: Play", StreamClient_Play(h));        // -1: no such player
    MF_Sleep(300);  // the stream's threads end on their own just after Stop
    return 0;
}
