// The control thread's heartbeat and session-lost notice, and the command
// queue.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <string>

#include "RtspTestFixture.h"
#include "StreamClient.h"
#include "rtsp/IntQueue.h"

using rtsptest::Recorder;
using testsrv::Reply;
using testsrv::Rule;
using Clock = std::chrono::steady_clock;

namespace {

using HeartbeatTest = rtsptest::RtspTest;

// Heartbeats flow about every 4 s once the connection exists: before PLAY
// and while paused.
TEST_F(HeartbeatTest, BeatsEveryFourSecondsBeforePlayAndWhilePaused)
{
    // The first ANNOUNCE heartbeat is waited for up to 8 s and must come at least 3.8 s after the
    // open began, which leaves 200 ms of slack under the 4 s period.
    StartServer();
    int h = StreamClient_CreatePlayer(&m_sink, nullptr, rtsptest::OnData, rtsptest::OnMsg, 1);
    std::string url = Url();
    auto opened = Clock::now();
    ASSERT_EQ(StreamClient_OpenURL(h, &url[0], 0), 1);
    auto first = m_server->WaitForMethod("ANNOUNCE", 1, std::chrono::seconds(8));
    auto firstAt = Clock::now();
    ASSERT_TRUE(first.has_value());
    EXPECT_GE(firstAt - opened, std::chrono::milliseconds(3800));
    // No PLAY has been sent yet, so this beat shows that heartbeats start with the connection.
    EXPECT_EQ(m_server->CountMethod("PLAY"), 0);
    EXPECT_NE(first->text.find("\r\nAccept: application/sdp\r\nUser-agent: Zorplayer\r\n\r\n"), std::string::npos);
    ASSERT_EQ(StreamClient_Play(h), 1);
    ASSERT_EQ(StreamClient_Pause(h), 1);
    // While paused, the second ANNOUNCE must again come at least 3.8 s after the first, and no
    // lost-session notice may have fired.
    ASSERT_TRUE(m_server->WaitForMethod("ANNOUNCE", 2, std::chrono::seconds(8)).has_value());
    EXPECT_GE(Clock::now() - firstAt, std::chrono::milliseconds(3800));
    EXPECT_TRUE(Recorder::Get().EventsWith("sink:lost").empty());
    EXPECT_EQ(StreamClient_Stop(h), 0);
}

// Six heartbeats in a row without a 200 answer tell the host the session is
// lost, once; the heartbeats go on.
TEST_F(HeartbeatTest, SixthUnansweredBeatReportsLostSessionAndBeatsGoOn)
{
    // The rule makes the server answer ANNOUNCE heartbeats with status 500, so none of them counts
    // as answered.
    m_rules.push_back(Rule{"ANNOUNCE", 0, 1, -1, Reply::Status(500)});
    StartServer();
    int h = StreamClient_CreatePlayer(&m_sink, nullptr, rtsptest::OnData, rtsptest::OnMsg, 1);
    std::string url = Url();
    ASSERT_EQ(StreamClient_OpenURL(h, &url[0], 0), 1);
    // Events from the open are dropped so only what the heartbeats cause is counted, and stdout is
    // captured to catch the printed disconnect line.
    Recorder::Get().Reset();
    testing::internal::CaptureStdout();
    // Five unanswered beats must raise nothing. The sixth must yield exactly the sink's lost
    // notice and then message 14 with 0.
    ASSERT_TRUE(m_server->WaitForMethod("ANNOUNCE", 5, std::chrono::seconds(30)).has_value());
    EXPECT_TRUE(Recorder::Get().Events().empty());
    ASSERT_TRUE(Recorder::Get().WaitFor([] { return Recorder::Get().Events().size() >= 2; }, std::chrono::seconds(8)));
    EXPECT_EQ(Recorder::Get().Events(), (std::vector<std::string>{"sink:lost", "msg:14:0"}));
    // A seventh beat shows the heartbeats go on, and the count still at two shows the notice fired
    // only once.
    EXPECT_TRUE(m_server->WaitForMethod("ANNOUNCE", 7, std::chrono::seconds(8)).has_value());
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("kqv--------client try to disconnect!\n"), std::string::npos);
    EXPECT_EQ(Recorder::Get().Events().size(), 2u);
    EXPECT_EQ(StreamClient_Stop(h), 0);
}

TEST(IntQueueTest, FifoWithCapacity499)
{
    CIntQueue q;
    EXPECT_EQ(q.size(), 0u);
    // On an empty queue, front and pop_front give 0 and the size stays 0.
    EXPECT_EQ(q.front(), 0);
    EXPECT_EQ(q.pop_front(), 0);
    EXPECT_EQ(q.size(), 0u);
    EXPECT_TRUE(q.push_back(7));
    EXPECT_EQ(q.size(), 1u);
    EXPECT_EQ(q.front(), 7);
    q.pop_front();
    EXPECT_EQ(q.size(), 0u);

    // 499 pushes fill the queue, and the 500th is refused without changing its size or head.
    for (int i = 0; i < 499; ++i)
        ASSERT_TRUE(q.push_back(i));
    EXPECT_FALSE(q.push_back(1000));
    EXPECT_EQ(q.size(), 499u);
    EXPECT_EQ(q.front(), 0);
    q.pop_front();
    // One pop frees a slot, so the push succeeds and the head becomes 1, the oldest value left.
    EXPECT_TRUE(q.push_back(499));
    EXPECT_EQ(q.front(), 1);
    q.clear();
    EXPECT_EQ(q.size(), 0u);
    EXPECT_TRUE(q.push_back(42));
    EXPECT_EQ(q.front(), 42);
}

// Two pushes and one pop per round walk the indices around the ring many
// times; a reference deque gives the expected order.
TEST(IntQueueTest, IndicesWrapInOrder)
{
    CIntQueue q;
    std::deque<int> model;
    for (int i = 0; i < 1500; ++i) {
        // A push must succeed exactly when the model holds fewer than 499. Round 0 pushes 0 and 1
        // and pops both, round 1 leaves 3, round 2 leaves 4 and 5, and round 3 leaves 6 and 7. The
        // size thus grows by two every three rounds and reaches 499 at round 748.
        ASSERT_EQ(q.push_back(2 * i), model.size() < 499);
        if (model.size() < 499)
            model.push_back(2 * i);
        ASSERT_EQ(q.push_back(2 * i + 1), model.size() < 499);
        if (model.size() < 499)
            model.push_back(2 * i + 1);
        ASSERT_EQ(q.front(), model.front());
        q.pop_front();
        model.pop_front();
        if (i % 3 == 0 && !model.empty()) {
            q.pop_front();
            model.pop_front();
        }
        ASSERT_EQ(q.size(), model.size());
    }
}

}  // namespace
