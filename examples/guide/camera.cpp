// PTZ and video parameters on a live stream, and a free-form SET_PARAMETER
// request through the exported player class. Each is one request and its
// answer on this thread, allowed while playing.
// Usage: guide_camera rtsp://HOST:PORT/PATH/av_stream
#include <StreamClient.h>
#include <player/ZorPlayer.h>
#include <player/ZorPlayerEngine.h>

#include <stdio.h>
#include <string.h>

static int OnMessage(int, int, int, int) { return 0; }

int main(int argc, char** argv)
{
    if (argc < 2 || InitStreamClientLib() != 0)
        return 2;
    int h = StreamClient_CreatePlayer(nullptr, nullptr, nullptr, OnMessage, 1);
    if (h < 0 || StreamClient_OpenURL(h, argv[1], 0) != 1 || StreamClient_Play(h) != 1) {
        StreamClient_Destroy(h);
        return 1;
    }
    int failures = 0;
    // Command codes and their parameters are the camera's own.
    failures += StreamClient_PTZControl(h, 21, 5, 0, 0, 0) != 0;
    int rect[4] = {10, 10, 200, 150};
    failures += !StreamClient_PTZSelZoomIn(h, rect);  // command 71 with the rectangle

    // Brightness, contrast, saturation, hue: 0..255 each.
    failures += StreamClient_SetVideoParams(h, 128, 64, 200, 10) != 0;
    int b = 0, c = 0, s = 0, hue = 0;
    if (StreamClient_GetVideoParams(h, &b, &c, &s, &hue) == 0)
        printf("video parameters %d %d %d %d\n", b, c, s, hue);
    else
        ++failures;

    // SET_PARAMETER has no flat function: the player behind the handle has it.
    CZorPlayer* player = GetZorPlayerEngine()->GetPlayer(h);
    char body[] = "mode=night";
    char reply[256];
    int replyLength = 0;
    if (player != nullptr && player->SetParameter(body, (int)strlen(body), reply, sizeof reply, &replyLength) == 0)
        printf("SET_PARAMETER answered with %d bytes\n", replyLength);
    else
        ++failures;

    StreamClient_Stop(h);
    MF_Sleep(300);  // the stream's threads end on their own just after Stop
    printf("%d request(s) failed\n", failures);
    return failures == 0 ? 0 : 1;
}
