// Example host: initialises the library, creates a few players the way a
// video application does (advise sink, window, data and message callbacks),
// opens the live stream of the bundled RTSP server (started in-process on
// 127.0.0.1) on the first one, grabs a picture of it into a file, and
// destroys the players again.
// Usage: host_demo [picture.bmp]
#include <stdio.h>
#include <sys/stat.h>

#include <string>

#include "RtspTestServer.h"
#include "StreamClient.h"

namespace {

// The host's advise sink; the library calls only the open and disconnect
// reports.
class DemoSink : public IZorClientAdviseSink {
public:
    int OnSetupTimestamp(int timestamp) override { return printf("sink: setup timestamp %d\n", timestamp); }
    int OnOpenResult(int result) override { return printf("sink: open result %d\n", result); }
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

long FileSize(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// Opens and plays the server's live stream on `handle` (whose window makes
// the decoder show it), then grabs the next shown frame into `picture`.
bool GrabFromStream(int handle, unsigned short serverPort, const char* picture)
{
    std::string url = "rtsp://127.0.0.1:" + std::to_string(serverPort) + "/av_stream";
    printf("player %d: opening %s\n", handle, url.c_str());
    if (StreamClient_OpenURL(handle, &url[0], 0) != 1 || StreamClient_Play(handle) != 1) {
        printf("player %d: the stream did not open and play\n", handle);
        return false;
    }
    int port = -1;
    StreamClient_GetPlayPort(handle, &port);
    remove(picture);
    // Waits for the next shown frame (at most 20 s); 0 also when none came.
    int grab = StreamClient_GrabPic(handle, picture, 0);
    long size = FileSize(picture);
    if (grab != 0 || size <= 0) {
        printf("player %d: no picture grabbed (result %d)\n", handle, grab);
        return false;
    }
    printf("player %d: grabbed a picture of decoder port %d into %s (%ld bytes)\n", handle, port, picture, size);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* picture = argc > 1 ? argv[1] : "host_demo.bmp";
    DemoSink sink;
    int window = 0;  // stands for the host's display window

    testsrv::Config config;
    config.packetCount = 0;  // media until the stream stops
    config.packetIntervalMs = 5;
    testsrv::RtspTestServer server(config);
    if (!server.Start()) {
        fprintf(stderr, "cannot start the RTSP server\n");
        return 1;
    }
    if (InitStreamClientLib() != 0) {
        fprintf(stderr, "InitStreamClientLib failed\n");
        return 1;
    }
    int handles[kPlayers];
    for (int i = 0; i < kPlayers; ++i) {
        int linkMode = (i + 1) % 2;  // UDP, TCP, UDP
        handles[i] = StreamClient_CreatePlayer(&sink, &window, OnData, OnMessage, linkMode);
        printf("created player %d (link mode %d)\n", handles[i], linkMode);
        if (handles[i] < 0)
            return 1;
    }

    bool grabbed = GrabFromStream(handles[0], server.Port(), picture);

    int failed = grabbed ? 0 : 1;
    for (int i = 0; i < kPlayers; ++i) {
        int rc = ZORS_Destroy(handles[i]);
        printf("destroyed player %d: %d\n", handles[i], rc);
        failed |= rc != 0;
    }
    // A destroyed stream ends on its own control thread within about 200 ms.
    MF_Sleep(300);
    server.Stop();
    FiniStreamClientLib();
    return failed;
}
