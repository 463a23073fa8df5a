// Picture grabs: the next frame the decoder shows, into a .bmp or .jpg file.
// A grab needs a window, so that the decoder is fed and shows frames.
// Usage: guide_grab rtsp://HOST:PORT/PATH/av_stream FILE.bmp|FILE.jpg
#include <StreamClient.h>

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

namespace {

int g_window;  // the host's window handle (see the decoder library)

int OnMessage(int, int, int, int) { return 0; }

// 0 BMP, 1 JPEG.
unsigned short PictureType(const char* path)
{
    const char* dot = strrchr(path, '.');
    return dot != nullptr && strcmp(dot, ".jpg") == 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || InitStreamClientLib() != 0)
        return 2;
    int h = StreamClient_CreatePlayer(nullptr, &g_window, nullptr, OnMessage, 1);
    if (h < 0 || StreamClient_OpenURL(h, argv[1], 0) != 1 || StreamClient_Play(h) != 1) {
        StreamClient_Destroy(h);
        return 1;
    }
    remove(argv[2]);
    // Waits for the next shown frame, up to 20 s, holding the handle.
    // 0 also when no frame came in time: the file tells.
    int rc = StreamClient_GrabPic(h, argv[2], PictureType(argv[2]));
    StreamClient_Stop(h);
    MF_Sleep(300);  // the stream's threads end on their own just after Stop
    struct stat st;
    bool written = rc == 0 && stat(argv[2], &st) == 0 && st.st_size > 0;
    printf("%s: %s\n", argv[2], written ? "written" : "no picture");
    return written ? 0 : 1;
}
