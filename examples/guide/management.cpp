// The management client: state, configuration and log of a media forwarding
// server over one connection. No threads of its own: every call runs, and
// calls back, on this thread.
// Usage: guide_management IP PORT
#include <StreamClient.h>

#include <stdio.h>
#include <stdlib.h>

static int OnLogRecord(MF_LOG_ITEM* item, int, void* user)
{
    ++*static_cast<int*>(user);
    // The text is not NUL-terminated and lives only during the call.
    printf("%08d %06d type %u: %.*s\n", item->date, item->time, item->type, item->textLength, item->text);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    MF_CLIENT* client = MF_ClientInit(argv[1], (unsigned short)atoi(argv[2]));
    if (client == nullptr)
        return 1;
    int failures = 0;
    int error = 0;
    unsigned int clients = 0, channels = 0;
    unsigned short low = 0, high = 0, listen = 0;
    if (MF_StateQuery(client, &clients, &channels, &low, &high, &listen, &error) == 0)
        printf("clients %u, channels %u, pool %u-%u, listen %u\n", clients, channels, low, high, listen);
    else
        failures += printf("state query failed, error %d\n", error) > 0;

    // Listen port, event port, pool high, pool low.
    if (MF_ClientRemoteConfig(client, 8000, 8001, 9100, 9000, &error) != 0)
        failures += printf("configuration refused, error %d\n", error) > 0;

    int records = 0;
    MF_SET_LOGQUERY_CB(client, OnLogRecord, &records);
    const char* from[2] = {"20240101", "000000"};  // date, time
    const char* to[2] = {"20991231", "235959"};
    if (MF_ClientQueryLog(client, 1, from, to, &error) == 0)
        printf("%d log records\n", records);
    else
        failures += printf("log query failed, error %d\n", error) > 0;

    MF_ClientDestroy(client);
    return failures == 0 ? 0 : 1;
}
