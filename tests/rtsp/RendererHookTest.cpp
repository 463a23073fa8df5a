// The stream source's side of the renderer: play-rate steps held inside the
// step table, and an open that fails when the renderer refuses the stream.
#include <gtest/gtest.h>

#include <string>

#include "RendoInspect.h"
#include "RtspTestFixture.h"
#include "StreamClient.h"

using rtsptest::Recorder;

namespace {

class RendererHookTest : public rtsptest::RtspTest {
protected:
    void TearDown() override
    {
        RendoInspect_SetFailure(RENDO_FAIL_GET_PORT, 0);
        RtspTest::TearDown();
    }
    int m_window = 0;
};

int SpeedStep(int handle)
{
    int port = -1;
    RendoPortInfo info{};
    if (!StreamClient_GetPlayPort(handle, &port) || RendoInspect_GetPortInfo(port, &info) == 0)
        return 100;
    return info.speedStep;
}

// The server echoes each scale; the decoder moves one step per answer and
// never past the fastest (8) or slowest (-8) entry of the table.
TEST_F(RendererHookTest, RateStepsStayInsideTheTable)
{
    testsrv::Config config;
    config.timestamp = 5;
    StartServer(config);
    int h = StreamClient_CreatePlayer(&m_sink, &m_window, rtsptest::OnData, rtsptest::OnMsg, 1);
    std::string url = Url("/records/rec001.mp4");
    ASSERT_EQ(StreamClient_OpenURL(h, &url[0], 0), 1);
    ASSERT_EQ(StreamClient_Play(h), 1);
    ASSERT_EQ(SpeedStep(h), 0);
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(StreamClient_ChangeRate(h, 8), 0);
    EXPECT_EQ(SpeedStep(h), 3);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(StreamClient_ChangeRate(h, -8), 0);
    EXPECT_EQ(SpeedStep(h), -3);
    ASSERT_EQ(StreamClient_ChangeRate(h, 0), 0);
    EXPECT_EQ(SpeedStep(h), -2);
    EXPECT_EQ(StreamClient_Stop(h), 0);
}

TEST_F(RendererHookTest, RendererRefusingTheStreamFailsTheOpen)
{
    StartServer();
    RendoInspect_SetFailure(RENDO_FAIL_GET_PORT, 1);
    int h = StreamClient_CreatePlayer(&m_sink, &m_window, rtsptest::OnData, rtsptest::OnMsg, 1);
    std::string url = Url();
    EXPECT_EQ(StreamClient_OpenURL(h, &url[0], 0), -1);
    EXPECT_EQ(Recorder::Get().Events(), (std::vector<std::string>{"sink:open:0", "msg:2:0"}));
    EXPECT_EQ(StreamClient_Play(h), -1);
    EXPECT_EQ(StreamClient_Destroy(h), 0);
    m_server.reset();
    EXPECT_TRUE(BackToBaseline());
}

}  // namespace
