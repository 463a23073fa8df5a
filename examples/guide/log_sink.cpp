// The log sink: the library's diagnostic lines go to the host's own log
// instead of standard output, filtered by level. Here a failed open (nothing
// listens on 127.0.0.1 port 1) shows the failure lines.
#include <StreamClient.h>

#include <stdio.h>

#include <atomic>

namespace {

std::atomic<int> g_lines{0};

// Any thread may call it, also while the library holds its own locks: it
// must not call the library, except to change the sink or the level.
void OnLine(int level, const char* line, void* user)
{
    ++g_lines;
    fprintf(stderr, "[%s] level %d: %s\n", static_cast<const char*>(user), level, line);
}

int OnMessage(int, int, int, int) { return 0; }

}  // namespace

int main()
{
    // Both work before InitStreamClientLib too. STREAMCLIENT_LOG=off|error|info|all
    // in the environment sets the starting level; the default is all.
    static char name[] = "streamclient";
    StreamClient_SetLogCallback(OnLine, name);
    StreamClient_SetLogLevel(STREAMCLIENT_LOG_ERROR);  // failures only
    if (InitStreamClientLib() != 0)
        return 1;

    int h = StreamClient_CreatePlayer(nullptr, nullptr, nullptr, OnMessage, 1);
    char url[] = "rtsp://127.0.0.1:1/live/av_stream";
    int opened = StreamClient_OpenURL(h, url, 0);
    StreamClient_Destroy(h);
    MF_Sleep(300);  // the stream's control thread ends on its own just after

    // Quiet, then back to the standard streams.
    StreamClient_SetLogLevel(STREAMCLIENT_LOG_OFF);
    StreamClient_SetLogCallback(nullptr, nullptr);
    printf("open returned %d; %d failure lines reached the sink\n", opened, g_lines.load());
    return opened == -1 && g_lines > 0 ? 0 : 1;
}
