// Initialising: once per process, before any player. A player needs an
// advise sink or a message callback; here it is a message callback only.
#include <StreamClient.h>

#include <stdio.h>

static int OnMessage(int handle, int message, int param, int)
{
    printf("player %d: message %d, param %d\n", handle, message, param);
    return 0;
}

int main()
{
    // The first call sets up 100 players and the media port pools; later
    // calls return 0 and change nothing.
    if (InitStreamClientLib() != 0)
        return 1;

    // No window, no data callback, media over UDP (link mode 1).
    int handle = StreamClient_CreatePlayer(nullptr, nullptr, nullptr, OnMessage, 1);
    if (handle < 0) {
        fprintf(stderr, "no player: all 100 exist\n");
        return 1;
    }
    printf("player %d created (closed: nothing is open yet)\n", handle);

    // Destroy frees the handle in every state; nothing goes to a server.
    StreamClient_Destroy(handle);
    FiniStreamClientLib();  // does nothing; kept for symmetry
    return 0;
}
