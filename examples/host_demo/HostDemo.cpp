// Example host: initialises the library, creates a few players the way a
// video application does (advise sink, window, data and message callbacks),
// tries a picture grab into a file, and destroys the players again.
// Usage: host_demo [picture.bmp]
#include <stdio.h>

#include "StreamClient.h"

namespace {

// The host's advise sink; the library calls only the open and disconnect
// reports.
class DemoSink : public IZorClientAdviseSink {
public:
    int OnSetupTimestamp(int timestamp) override { return printf("sink: setup timestamp %d\n", timestamp); }
    int OnOpenResult(int result) override { return printf("sink: open result %d\n", result); }
    int OnPlayResult(int) override { return 0; }
    int OnPauseResult(int) override { return 0; }
    int OnResumeResult(int) override { return 0; }
    int OnStopResult(int) override { return 0; }
    int OnSeekResult(int) override { return 0; }
    int OnRateResult(int) override { return 0; }
    int OnPlayEnd() override { return 0; }
    int OnBuffering(int) override { return 0; }
    int OnPTZResult(int) override { return 0; }
    int OnVideoParams(int, int, int, int) override { return 0; }
    int OnServerMessage(int, int) override { return 0; }
    int OnDisconnected() override { return printf("sink: disconnected\n"); }
};

int OnData(int handle, int, int dataType, char*, int length)
{
    if (dataType == 0)
        printf("player %d: stream header of %d bytes\n", handle, length);
    return 0;
}

int OnMessage(int handle, int message, int param, int)
{
    printf("player %d: message %d (%d)\n", handle, message, param);
    return 0;
}

const int kPlayers = 3;

}  // namespace

int main(int argc, char** argv)
{
    const char* picture = argc > 1 ? argv[1] : "host_demo.bmp";
    DemoSink sink;
    int window = 0;  // stands for the host's display window

    if (InitStreamClientLib() != 0) {
        fprintf(stderr, "InitStreamClientLib failed\n");
        return 1;
    }
    int handles[kPlayers];
    for (int i = 0; i < kPlayers; ++i) {
        handles[i] = StreamClient_CreatePlayer(&sink, &window, OnData, OnMessage, i % 2);
        printf("created player %d (link mode %d)\n", handles[i], i % 2);
        if (handles[i] < 0)
            return 1;
    }

    int port = -1;
    bool hasPort = StreamClient_GetPlayPort(handles[0], &port);
    int grab = StreamClient_GrabPic(handles[0], picture, 0);
    if (grab == 0)
        printf("grabbed a picture of decoder port %d into %s\n", port, picture);
    else
        printf("no picture grabbed (result %d): player %d has %s\n", grab, handles[0],
               hasPort ? "a decoder port but gave no frame" : "no stream open, so no decoder port");

    int failed = 0;
    for (int i = 0; i < kPlayers; ++i) {
        int rc = ZORS_Destroy(handles[i]);
        printf("destroyed player %d: %d\n", handles[i], rc);
        failed |= rc != 0;
    }
    FiniStreamClientLib();
    return failed;
}
