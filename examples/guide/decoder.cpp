// The decoder library: with a window the player hands the stream to
// libRendoCtl, which it looks for in ../PlugIns beside the executable, then
// on the normal library path. A decoder port shows that it was found.
// Usage: guide_decoder rtsp://HOST:PORT/PATH/av_stream
#include <StreamClient.h>

#include <stdio.h>

static int g_window;  // the host's window handle, passed to the decoder unchanged

static int OnMessage(int, int, int, int) { return 0; }

int main(int argc, char** argv)
{
    if (argc < 2 || InitStreamClientLib() != 0)
        return 2;
    int h = StreamClient_CreatePlayer(nullptr, &g_window, nullptr, OnMessage, 1);
    // With a window, an open fails when the decoder library is missing or
    // refuses the stream header.
    if (StreamClient_OpenURL(h, argv[1], 0) != 1) {
        printf("no decoder: open again without a window to take the data only\n");
        StreamClient_Destroy(h);
        return 1;
    }
    int port = -1;
    if (StreamClient_GetPlayPort(h, &port))
        printf("decoder port %d\n", port);
    StreamClient_Play(h);
    StreamClient_SetVolume(h, 0x7fff);  // sound, volume, time and grabs need the decoder
    StreamClient_Stop(h);
    MF_Sleep(300);  // the stream's threads end on their own just after Stop
    return port >= 0 ? 0 : 1;
}
