/*
 * Tests CZorPlayerEngine directly, on a fresh local instance per test rather than the global one.
 * Init(count, firstPort) fills a first-in-first-out queue of free indices from 0 to count − 1 and
 * sets up independent UDP and TCP port pools over the same range. CreatePlayer takes the front
 * index and registers the player under it, DestroyPlayer puts the index back at the end, and
 * GetPlayer looks a player up by index. The destructor destroys whatever is registered at indices
 * 0 to 99.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "player/ZorPlayer.h"
#include "player/ZorPlayerEngine.h"

namespace {

class EngineTest : public testing::Test {
protected:
    ~EngineTest() override
    {
        // Empty slots give nullptr, which DestroyPlayer refuses with -1 and otherwise ignores.
        for (int i = 0; i < 100; ++i)
            engine.DestroyPlayer(engine.GetPlayer(i));
    }

    CZorPlayerEngine engine;
};

TEST_F(EngineTest, NothingBeforeInit)
{
    // Before Init there are no indices to hand out, and both port pools are empty.
    EXPECT_EQ(engine.AcquireIndex(), -1);
    EXPECT_EQ(engine.CreatePlayer(), nullptr);
    EXPECT_EQ(engine.GetTcpPort(), 0);
    EXPECT_EQ(engine.GetUdpPort(), 0);
    EXPECT_EQ(engine.GetPlayerNum(), 0);
}

TEST_F(EngineTest, IndicesInOrderThenFreedOnesFirstInFirstOut)
{
    engine.Init(100, 10000);
    for (int i = 0; i < 100; ++i) {
        CZorPlayer* p = engine.CreatePlayer();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->m_index, i);
        EXPECT_EQ(p->m_state, PLAYER_CLOSED);
        EXPECT_EQ(engine.GetPlayer(i), p);
    }
    EXPECT_EQ(engine.CreatePlayer(), nullptr);
    EXPECT_EQ(engine.GetPlayerNum(), 100);

    // 5 is freed before 7, so the next two creates return 5 and then 7.
    EXPECT_EQ(engine.DestroyPlayer(engine.GetPlayer(5)), 0);
    EXPECT_EQ(engine.DestroyPlayer(engine.GetPlayer(7)), 0);
    EXPECT_EQ(engine.GetPlayer(5), nullptr);
    EXPECT_EQ(engine.GetPlayerNum(), 98);
    EXPECT_EQ(engine.CreatePlayer()->m_index, 5);
    EXPECT_EQ(engine.CreatePlayer()->m_index, 7);
    EXPECT_EQ(engine.DestroyPlayer(nullptr), -1);
}

TEST_F(EngineTest, LookupsAndIndexReleaseOutOfRange)
{
    engine.Init(3, 10000);
    EXPECT_EQ(engine.GetPlayer(2), nullptr);  // never created
    EXPECT_EQ(engine.GetPlayer(-1), nullptr);
    // Releasing an index outside the range is ignored, which leaves the queue at 0, 1, 2.
    engine.ReleaseIndex(100);
    engine.ReleaseIndex(-1);
    EXPECT_EQ(engine.m_freeIndex, (std::deque<int>{0, 1, 2}));
    EXPECT_EQ(engine.GetPlayerNum(), 0);

    CZorPlayer other(1);
    CZorPlayer* p = engine.CreatePlayer();
    // RemovePlayer clears a slot only when the given pointer is the player registered there.
    engine.RemovePlayer(0, &other);  // not the registered player: kept
    EXPECT_EQ(engine.GetPlayer(0), p);
}

TEST_F(EngineTest, PoolsCoverTheSameRangeIndependently)
{
    engine.Init(100, 10000);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(engine.GetUdpPort(), 10000 + 2 * i);
        EXPECT_EQ(engine.GetTcpPort(), 10000 + 2 * i);
    }
    EXPECT_EQ(engine.GetUdpPort(), 0);
    EXPECT_EQ(engine.GetTcpPort(), 0);
    // Released UDP ports go back to the UDP pool only, so the TCP pool stays empty.
    engine.ReleaseUdpPort(10002);
    engine.ReleaseUdpPort(10000);
    EXPECT_EQ(engine.GetTcpPort(), 0);
    EXPECT_EQ(engine.GetUdpPort(), 10002);
    EXPECT_EQ(engine.GetUdpPort(), 10000);
}

TEST_F(EngineTest, HighEndWrapsInSixteenBits)
{
    engine.Init(100, 65500);
    // The high end is firstPort + 2 × count in 16 bits: 65500 + 200 = 65700, and 65700 − 65536 =
    // 164. That is below the low end, so both pools start empty.
    EXPECT_EQ(engine.m_udpPorts.m_high, 164);
    EXPECT_EQ(engine.m_tcpPorts.m_high, 164);
    EXPECT_EQ(engine.GetUdpPort(), 0);
    EXPECT_EQ(engine.GetTcpPort(), 0);
    EXPECT_NE(engine.CreatePlayer(), nullptr);  // the indices do not depend on the ports
}

TEST_F(EngineTest, ConcurrentCreatesGetDistinctIndices)
{
    engine.Init(100, 10000);
    std::vector<std::vector<int>> got(4);
    std::vector<std::thread> threads;
    for (auto& mine : got) {
        // Each thread appends only to its own vector. After sorting, the indices must be exactly 0
        // to 99, which shows none was duplicated or lost.
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i)
                mine.push_back(engine.CreatePlayer()->m_index);
        });
    }
    for (auto& t : threads)
        t.join();
    std::vector<int> all;
    for (auto& mine : got)
        all.insert(all.end(), mine.begin(), mine.end());
    std::sort(all.begin(), all.end());
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(all[i], i);
}

}  // namespace
