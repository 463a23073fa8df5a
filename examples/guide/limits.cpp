// Limits: 100 players at a time, handles 0..99, a freed handle handed out
// again after those freed before it. No server needed.
#include <StreamClient.h>

#include <stdio.h>

static int OnMessage(int, int, int, int) { return 0; }

int main()
{
    if (InitStreamClientLib() != 0)
        return 1;
    int handles[101];
    int made = 0;
    while (made < 101 && (handles[made] = StreamClient_CreatePlayer(nullptr, nullptr, nullptr, OnMessage, 1)) >= 0)
        ++made;
    printf("%d players, handles %d..%d\n", made, handles[0], handles[made - 1]);

    // Free 5, then 7: they come back in that order.
    StreamClient_Destroy(5);
    StreamClient_Destroy(7);
    int first = StreamClient_CreatePlayer(nullptr, nullptr, nullptr, OnMessage, 1);
    int second = StreamClient_CreatePlayer(nullptr, nullptr, nullptr, OnMessage, 1);
    printf("reused %d, then %d\n", first, second);

    for (int h = 0; h < 100; ++h)
        StreamClient_Destroy(h);
    return made == 100 && first == 5 && second == 7 ? 0 : 1;
}
