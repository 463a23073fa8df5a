// The exported management functions, reached through the shared library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MgmtTestServer.h"
#include "StreamClient.h"

namespace {

// Records each item's type into the vector passed as user data and returns 0, so the exported log
// query goes on to the next item.
int Collect(MF_LOG_ITEM* item, int, void* user)
{
    static_cast<std::vector<int>*>(user)->push_back(item->type);
    return 0;
}

TEST(MgmtShared, QueriesThroughExportedFunctions)
{
    CMgmtTestServer server;
    ASSERT_TRUE(server.Start());
    MF_CLIENT* client = MF_ClientInit("127.0.0.1", server.Port());
    ASSERT_NE(client, nullptr);

    unsigned int id = 0, channel = 0;
    unsigned short low = 0, high = 0, listen = 0;
    int error = 0;
    // The state query fills the five outputs from the test server's reply; only the listen port is
    // checked.
    EXPECT_EQ(MF_StateQuery(client, &id, &channel, &low, &high, &listen, &error), 0);
    EXPECT_EQ(listen, 554);
    EXPECT_EQ(MF_ClientRemoteConfig(client, 1, 2, 3, 4, &error), 0);

    std::vector<int> types;
    // The callback has to be in place before the log query, which hands it each record; the
    // server's answer should give types 1, 2 and 3.
    ASSERT_EQ(MF_SET_LOGQUERY_CB(client, Collect, &types), 0);
    EXPECT_EQ(MF_ClientQueryLog(client, 0, nullptr, nullptr, &error), 0);
    EXPECT_EQ(types, (std::vector<int>{1, 2, 3}));
    MF_ClientDestroy(client);
    server.Stop();

    // The log helpers and the config info call need no client, so they run after the client is
    // destroyed and the server stopped.
    LOG_st log;
    EXPECT_EQ(GenerateLog(&log, 1, "x", 1), 0);
    char date[12], time[10];
    EXPECT_EQ(GetLogTime(date, sizeof date, time, sizeof time), 0);
    EXPECT_EQ(MF_ClientConfigInfo(), 0);
}

}  // namespace
