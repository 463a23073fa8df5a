// Stop and the stream's own threads: once StreamClient_Stop has returned, no
// callback of the stream runs any more, so a host may free what its
// callbacks use; and a callback that stops its own stream does not wait for
// itself.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "RtspTestFixture.h"
#include "StreamClient.h"
#include "TestUtil.h"

namespace {

// What the data callback does and saw; one test at a time.
struct SlowHost {
    std::atomic<int> blocks{0};
    std::atomic<bool> inside{false};
    std::atomic<bool> stopOwn{false};
    std::atomic<int> ownStop{-99};  // result of the stop made from the callback
};
SlowHost g_slow;

// Takes 50 ms over every block, long enough for a stop to land inside it.
int SlowData(int handle, int, int type, char*, int)
{
    if (type == 0)
        return 0;
    g_slow.inside = true;
    g_slow.blocks++;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (g_slow.stopOwn.exchange(false))
        g_slow.ownStop = StreamClient_Stop(handle);
    g_slow.inside = false;
    return 0;
}

class StopTest : public rtsptest::RtspTest, public ::testing::WithParamInterface<int> {
protected:
    int PlayingSlowly()
    {
        g_slow.blocks = 0;
        StartServer();
        int h = StreamClient_CreatePlayer(&m_sink, nullptr, SlowData, rtsptest::OnMsg, GetParam());
        std::string url = Url();
        EXPECT_EQ(StreamClient_OpenURL(h, &url[0], 0), 1);
        EXPECT_EQ(StreamClient_Play(h), 1);
        EXPECT_TRUE(testutil::WaitUntil([] { return g_slow.blocks.load() >= 2; }));
        return h;
    }
};

TEST_P(StopTest, NoCallbackRunsOnceStopHasReturned)
{
    int h = PlayingSlowly();
    ASSERT_TRUE(testutil::WaitUntil([] { return g_slow.inside.load(); }));
    EXPECT_EQ(StreamClient_Stop(h), 0);
    EXPECT_FALSE(g_slow.inside.load());
    const int seen = g_slow.blocks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(g_slow.blocks.load(), seen);
    m_server.reset();
    EXPECT_TRUE(BackToBaseline());
}

TEST_P(StopTest, ACallbackStopsItsOwnStream)
{
    int h = PlayingSlowly();
    g_slow.stopOwn = true;
    ASSERT_TRUE(testutil::WaitUntil([] { return g_slow.ownStop.load() != -99; }));
    EXPECT_EQ(g_slow.ownStop.exchange(-99), 0);
    EXPECT_EQ(StreamClient_Stop(h), -1);  // the handle is gone already
    m_server.reset();
    EXPECT_TRUE(BackToBaseline());
}

INSTANTIATE_TEST_SUITE_P(LinkModes, StopTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) { return info.param == 0 ? "Tcp" : "Udp"; });

}  // namespace
