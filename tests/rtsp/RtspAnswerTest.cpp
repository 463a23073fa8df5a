// What answers change: video parameters, SET_PARAMETER bodies against the
// caller's buffer, and rate steps after a SETUP without "timestamp".
#include <gtest/gtest.h>

#include <string>

#include "RendoInspect.h"
#include "RtspTestFixture.h"
#include "StreamClient.h"
#include "player/ZorPlayer.h"
#include "player/ZorPlayerEngine.h"

using testsrv::Reply;
using testsrv::Rule;

namespace {

class AnswerTest : public rtsptest::RtspTest {
protected:
    int OpenAndPlay(const std::string& path, void* window = nullptr)
    {
        int h = StreamClient_CreatePlayer(&m_sink, window, rtsptest::OnData, rtsptest::OnMsg, 1);
        std::string url = Url(path);
        EXPECT_EQ(StreamClient_OpenURL(h, &url[0], 0), 1);
        EXPECT_EQ(StreamClient_Play(h), 1);
        return h;
    }
};

// A GET answer missing a value fails and leaves the caller's values alone.
TEST_F(AnswerTest, MissingVideoParameterFailsTheQuery)
{
    std::string partial = "RTSP/1.0 200 OK\r\nCSeq: 3\r\nbri: 50\r\ncon: 60\r\n\r\n";
    m_rules.push_back(Rule{"OPTIONS", 0, 1, 1, Reply::Raw(partial)});
    StartServer();
    int h = OpenAndPlay("/av_stream");
    int b = -1, c = -1, s = -1, u = -1;
    EXPECT_EQ(StreamClient_GetVideoParams(h, &b, &c, &s, &u), -1);
    EXPECT_EQ((std::vector<int>{b, c, s, u}), (std::vector<int>{-1, -1, -1, -1}));
    EXPECT_EQ(StreamClient_GetVideoParams(h, &b, &c, &s, &u), 0);
    EXPECT_EQ((std::vector<int>{b, c, s, u}), (std::vector<int>{50, 60, 70, 80}));
    EXPECT_EQ(StreamClient_Stop(h), 0);
}

// The answer body is copied only when it fits the caller's buffer; the
// exchange succeeds either way.
TEST_F(AnswerTest, ParameterReplyIsCopiedOnlyWhenItFits)
{
    testsrv::Config config;
    config.paramReply = "0123456789";
    StartServer(config);
    int h = OpenAndPlay("/av_stream");
    CZorPlayer* player = GetZorPlayerEngine()->GetPlayer(h);
    ASSERT_NE(player, nullptr);
    char body[] = "brightness: 5\r\n";
    char reply[10];
    int replyLen = -1;
    EXPECT_EQ(player->SetParameter(body, 15, reply, 9, &replyLen), 0);
    EXPECT_EQ(replyLen, -1);
    EXPECT_EQ(player->SetParameter(body, 15, reply, 10, &replyLen), 0);
    EXPECT_EQ(replyLen, 10);
    EXPECT_EQ(std::string(reply, 10), "0123456789");
    EXPECT_EQ(StreamClient_Stop(h), 0);
}

// Without a "timestamp" in the SETUP answer, rate answers step nothing.
TEST_F(AnswerTest, RateAnswersAfterSetupWithoutTimestampStepNothing)
{
    StartServer();
    int window = 0;
    int h = OpenAndPlay("/records/rec001.mp4", &window);
    EXPECT_EQ(StreamClient_ChangeRate(h, 8), 0);
    EXPECT_EQ(StreamClient_ChangeRate(h, -8), 0);
    int port = -1;
    RendoPortInfo info{};
    ASSERT_TRUE(StreamClient_GetPlayPort(h, &port));
    ASSERT_NE(RendoInspect_GetPortInfo(port, &info), 0);
    EXPECT_EQ(info.speedStep, 0);
    EXPECT_NE(m_server->WaitForMethod("PLAY", 3).value().text.find("\r\nScale:-8\r\n"), std::string::npos);
    EXPECT_EQ(StreamClient_Stop(h), 0);
}

}  // namespace
