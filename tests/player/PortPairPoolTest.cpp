/*
 * Runs the same checks on CTcpPortPool and CUdpPortPool through a typed test suite. Both pools
 * expose CreatePortPairs, GetPortPair and ResusePortPair, and their m_low, m_high and m_created
 * fields are read directly. Drain empties a pool by calling GetPortPair until it returns 0, the
 * empty signal. The tests show the pools start empty, are filled once with bases two apart
 * starting at the low end and stopping short of the high end, and put returned pairs at the back
 * of a first-in-first-out queue.
 */
#include <gtest/gtest.h>

#include <vector>

#include "player/TcpPortPool.h"
#include "player/UdpPortPool.h"

namespace {

// 0 ends the loop, so a pool that handed out port 0 would look empty at that point.
template <class Pool>
std::vector<unsigned short> Drain(Pool& pool)
{
    std::vector<unsigned short> ports;
    for (unsigned short p = pool.GetPortPair(); p != 0; p = pool.GetPortPair())
        ports.push_back(p);
    return ports;
}

template <class Pool>
class PortPoolTest : public testing::Test {
protected:
    Pool pool;
};

using PoolTypes = testing::Types<CTcpPortPool, CUdpPortPool>;
TYPED_TEST_SUITE(PortPoolTest, PoolTypes);

TYPED_TEST(PortPoolTest, EmptyUntilCreatedThenHandsOutEvenBasesInOrder)
{
    EXPECT_EQ(this->pool.GetPortPair(), 0);
    // 10000 to 10200 gives 100 bases, 10000 through 10198; the high end itself is excluded.
    ASSERT_EQ(this->pool.CreatePortPairs(10000, 10200), 0);
    std::vector<unsigned short> ports = Drain(this->pool);
    ASSERT_EQ(ports.size(), 100u);
    for (size_t i = 0; i < ports.size(); ++i)
        EXPECT_EQ(ports[i], 10000 + 2 * i);
    EXPECT_EQ(this->pool.GetPortPair(), 0);
}

TYPED_TEST(PortPoolTest, ReturnedPairsGoToTheBack)
{
    this->pool.CreatePortPairs(10000, 10006);  // 10000, 10002, 10004
    unsigned short a = this->pool.GetPortPair();
    unsigned short b = this->pool.GetPortPair();
    // After 10004, the returned b (10002) comes out before a (10000) because it went back first.
    this->pool.ResusePortPair(b);
    this->pool.ResusePortPair(a);
    EXPECT_EQ(Drain(this->pool), (std::vector<unsigned short>{10004, 10002, 10000}));
}

TYPED_TEST(PortPoolTest, FilledOnlyOnce)
{
    this->pool.CreatePortPairs(10000, 10004);
    // The second fill is ignored, so the first range and its pairs stay.
    this->pool.CreatePortPairs(20000, 20010);
    EXPECT_EQ(this->pool.m_low, 10000);
    EXPECT_EQ(this->pool.m_high, 10004);
    EXPECT_EQ(Drain(this->pool), (std::vector<unsigned short>{10000, 10002}));
}

TYPED_TEST(PortPoolTest, OddRangeEndAndEmptyRange)
{
    this->pool.CreatePortPairs(10001, 10006);  // the bases follow the start
    EXPECT_EQ(Drain(this->pool), (std::vector<unsigned short>{10001, 10003, 10005}));
    TypeParam wrapped;
    // 65500 to 164 leaves the high end below the low end. The pool counts as created but holds no
    // pairs.
    wrapped.CreatePortPairs(65500, 164);
    EXPECT_TRUE(wrapped.m_created);
    EXPECT_EQ(wrapped.GetPortPair(), 0);
}

}  // namespace
