// The standard profile through the flat API against GStreamer's RTSP server
// on 127.0.0.1: play over UDP and interleaved TCP across several keep-alive
// periods, pause, resume and teardown, authentication, the automatic
// choice, the session-lost notice, and a grabbed picture of the stream.
//
// The play runs for about 15 s against a 4 s session timeout; with
// STREAMCLIENT_STD_LONG=1 it runs for 60 s against a 10 s timeout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "RendoInspect.h"
#include "StdHost.h"
#include "StdRtspServer.h"
#include "StreamClient.h"
#include "player/ZorPlayer.h"
#include "player/ZorPlayerEngine.h"

namespace {

const int kH264 = 96;
int g_window;

struct play_timing {
    int timeoutSeconds;
    int playSeconds;
};

play_timing Timing()
{
    const char* longRun = getenv("STREAMCLIENT_STD_LONG");
    if (longRun != nullptr && *longRun != '\0' && *longRun != '0')
        return {10, 60};
    return {4, 15};
}

class StdProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitStreamClientLib();
        StdHost::Get().Reset();
        StreamClient_SetLogLevel(STREAMCLIENT_LOG_INFO);
        StreamClient_SetLogCallback(StdHost::OnLog, nullptr);
    }
    void TearDown() override { StreamClient_SetLogCallback(nullptr, nullptr); }

    void Start(std::vector<std::string> options)
    {
        m_server.reset(new testutil::StdRtspServer(std::move(options)));
        ASSERT_TRUE(m_server->Start()) << m_server->Error();
    }

    // A player of `profile` over `linkMode` (0 TCP, 1 UDP), with a window
    // when `window`.
    static int Player(int profile, int linkMode, bool window = false)
    {
        int h = StreamClient_CreatePlayer(&StdHost::Get(), window ? &g_window : nullptr, StdHost::OnData, StdHost::OnMsg,
                                          linkMode);
        EXPECT_GE(h, 0);
        EXPECT_EQ(StreamClient_SetProtocol(h, profile), 0);
        return h;
    }

    static int Open(int h, std::string url) { return StreamClient_OpenURL(h, &url[0], 0); }

    static bool MorePackets(uint64_t than)
    {
        return StdHost::Get().WaitFor([than] { return StdHost::Get().Packets(kH264) > than; });
    }

    std::unique_ptr<testutil::StdRtspServer> m_server;
};

class StdPlayTest : public StdProfileTest, public ::testing::WithParamInterface<int> {};

// The session outlives several of its timeouts on the keep-alives alone;
// the media keeps coming without a gap; the controls are answered 200 (a
// refused or unanswered request would have printed a failure line).
TEST_P(StdPlayTest, PlaysAcrossKeepAlivesAndControlsAreAnswered)
{
    const int linkMode = GetParam();
    const play_timing timing = Timing();
    Start({"--timeout", std::to_string(timing.timeoutSeconds), "--transport", linkMode == 0 ? "tcp" : "udp"});
    const int h = Player(1, linkMode);
    ASSERT_EQ(Open(h, m_server->Url("/h264")), 1);
    EXPECT_EQ(StdHost::Get().Header().compare(0, 4, "v=0\r"), 0) << StdHost::Get().Header();
    EXPECT_NE(StdHost::Get().Header().find("a=rtpmap:96 H264/90000"), std::string::npos);
    char header[16384];
    EXPECT_EQ(StreamClient_GetHeader(h, header, sizeof(header)), static_cast<int>(StdHost::Get().Header().size()));
    EXPECT_EQ(StdHost::Get().Events(), (std::vector<std::string>{"open:1", "msg:1:-1", "msg:2:1"}));

    ASSERT_EQ(StreamClient_Play(h), 1);
    ASSERT_TRUE(MorePackets(0));
    std::this_thread::sleep_for(std::chrono::seconds(timing.playSeconds));
    // Still flowing after several timeouts.
    ASSERT_TRUE(MorePackets(StdHost::Get().Packets(kH264)));
    EXPECT_EQ(StdHost::Get().Gaps(), 0u);
    EXPECT_EQ(StdHost::Get().SessionLost(), 0);

    EXPECT_EQ(StreamClient_Pause(h), 1);
    EXPECT_EQ(StreamClient_Resume(h), 1);
    ASSERT_TRUE(MorePackets(StdHost::Get().Packets(kH264)));
    // A live presentation offers neither seeking nor rates; nothing is sent.
    EXPECT_EQ(StreamClient_RandomPlay(h, 5), -1);
    EXPECT_EQ(StreamClient_PTZControl(h, 21, 1, 0, 0, 0), -1);
    EXPECT_EQ(StreamClient_Stop(h), 0);
    EXPECT_EQ(StdHost::Get().SessionLost(), 0);
    EXPECT_EQ(StdHost::Get().FailureLines(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(LinkModes, StdPlayTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) { return info.param == 0 ? "Tcp" : "Udp"; });

// A wrong password gives the open-failed report and -1; the right one
// plays. The password is in no line of the library's.
TEST_F(StdProfileTest, BasicAndDigestAuthentication)
{
    StreamClient_SetLogLevel(STREAMCLIENT_LOG_ALL);
    for (const char* scheme : {"basic", "digest"}) {
        SCOPED_TRACE(scheme);
        Start({"--auth", scheme, "--user", "viewer", "--password", "s3cret"});
        StdHost::Get().Reset();
        int h = Player(1, 0);
        EXPECT_EQ(Open(h, m_server->Url("/h264", "viewer:wrongpass")), -1);
        EXPECT_EQ(StdHost::Get().Events(), (std::vector<std::string>{"open:0", "msg:2:0"}));
        EXPECT_EQ(StreamClient_Destroy(h), 0);

        StdHost::Get().Reset();
        h = Player(1, 1);
        ASSERT_EQ(Open(h, m_server->Url("/h264", "viewer:s3cret")), 1);
        ASSERT_EQ(StreamClient_Play(h), 1);
        EXPECT_TRUE(MorePackets(10));
        EXPECT_EQ(StreamClient_Stop(h), 0);
        EXPECT_EQ(StdHost::Get().FailureLines(), std::vector<std::string>{});
    }
}

// The automatic profile finds the standard server by its DESCRIBE answer.
TEST_F(StdProfileTest, AutoPicksStandardForAStandardServer)
{
    Start({"--transport", "tcp"});
    const int h = Player(2, 0);
    ASSERT_EQ(Open(h, m_server->Url("/mjpeg")), 1);
    EXPECT_NE(StdHost::Get().Header().find("JPEG/90000"), std::string::npos);
    ASSERT_EQ(StreamClient_Play(h), 1);
    EXPECT_TRUE(StdHost::Get().WaitFor([] { return StdHost::Get().Packets(26) > 10; }));
    EXPECT_EQ(StreamClient_Stop(h), 0);
}

// The first audio track comes too when the host asks, on its own port pair
// or channels; otherwise only the video.
TEST_F(StdProfileTest, AudioTrackWhenAsked)
{
    Start({"--audio"});
    const int kPcmu = 0;
    for (int linkMode : {0, 1}) {
        for (bool audio : {false, true}) {
            SCOPED_TRACE(std::to_string(linkMode) + (audio ? " with audio" : ""));
            StdHost::Get().Reset();
            const int h = Player(1, linkMode);
            ASSERT_EQ(GetZorPlayerEngine()->GetPlayer(h)->SetAudio(audio), 0);
            ASSERT_EQ(Open(h, m_server->Url("/h264")), 1);
            ASSERT_EQ(StreamClient_Play(h), 1);
            EXPECT_TRUE(MorePackets(50));
            if (audio)
                EXPECT_TRUE(StdHost::Get().WaitFor([] { return StdHost::Get().Packets(kPcmu) > 10; }));
            else
                EXPECT_EQ(StdHost::Get().Packets(kPcmu), 0u);
            EXPECT_EQ(StdHost::Get().Gaps(), 0u);
            EXPECT_EQ(StreamClient_Stop(h), 0);
        }
    }
}

// The server going away is a lost session, reported once.
TEST_F(StdProfileTest, ServerGoneIsReportedAsSessionLost)
{
    Start({"--timeout", "4", "--transport", "udp"});
    const int h = Player(1, 1);
    ASSERT_EQ(Open(h, m_server->Url("/h264")), 1);
    ASSERT_EQ(StreamClient_Play(h), 1);
    ASSERT_TRUE(MorePackets(10));
    m_server->Stop();
    EXPECT_TRUE(StdHost::Get().WaitFor([] { return StdHost::Get().SessionLost() == 2; }, std::chrono::seconds(30)));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(StdHost::Get().SessionLost(), 2);
    EXPECT_EQ(StreamClient_Stop(h), 0);
}

struct picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgr;  // top row first
};

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | b[at + static_cast<size_t>(i)];
    return v;
}

// An uncompressed 24- or 32-bit BMP, either row order.
bool ReadBmp(const std::string& path, picture& out)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || Le(b, 30, 4) != 0)
        return false;
    const int bits = static_cast<int>(Le(b, 28, 2));
    const int32_t height = static_cast<int32_t>(Le(b, 22, 4));
    out.width = static_cast<int>(Le(b, 18, 4));
    out.height = std::abs(height);
    const size_t step = static_cast<size_t>(bits / 8);
    const size_t row = (static_cast<size_t>(out.width) * step + 3) & ~size_t(3);
    const size_t offset = Le(b, 10, 4);
    if ((bits != 24 && bits != 32) || b.size() < offset + row * static_cast<size_t>(out.height))
        return false;
    out.bgr.clear();
    for (int y = 0; y < out.height; ++y) {
        const size_t line = offset + row * static_cast<size_t>(height > 0 ? out.height - 1 - y : y);
        for (int x = 0; x < out.width; ++x)
            out.bgr.insert(out.bgr.end(), b.begin() + static_cast<long>(line + step * static_cast<size_t>(x)),
                           b.begin() + static_cast<long>(line + step * static_cast<size_t>(x) + 3));
    }
    return true;
}

double Psnr(const picture& a, const picture& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.bgr.size(); ++i) {
        const double d = static_cast<double>(a.bgr[i]) - b.bgr[i];
        sum += d * d;
    }
    const double mse = sum / static_cast<double>(a.bgr.size());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// A picture grabbed through the flat API from a standard H.264 stream is the
// stream's own: it matches what FFmpeg decodes from the same URL.
TEST_F(StdProfileTest, GrabbedPictureMatchesAReferenceDecoder)
{
    if (system("command -v ffmpeg >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    Start({"--pattern", "still", "--transport", "tcp"});
    char dir[] = "/tmp/sc_std_grab_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string grabbed = std::string(dir) + "/grab.bmp";
    const std::string reference = std::string(dir) + "/ref.bmp";
    const int h = Player(1, 0, true);
    ASSERT_EQ(Open(h, m_server->Url("/h264")), 1);
    ASSERT_EQ(StreamClient_Play(h), 1);
    int port = -1;
    ASSERT_TRUE(StreamClient_GetPlayPort(h, &port));
    ASSERT_EQ(RendoInspect_WaitFrames(port, 5, 20000), 1);
    EXPECT_EQ(StreamClient_GrabPic(h, grabbed.c_str(), 0), 0);
    EXPECT_EQ(StreamClient_Stop(h), 0);
    const std::string command = "timeout 60 ffmpeg -v error -rtsp_transport tcp -i '" + m_server->Url("/h264") +
                                "' -frames:v 1 -y '" + reference + "'";
    ASSERT_EQ(system(command.c_str()), 0);
    picture mine;
    picture theirs;
    ASSERT_TRUE(ReadBmp(grabbed, mine));
    ASSERT_TRUE(ReadBmp(reference, theirs));
    EXPECT_EQ(mine.width, 320);
    ASSERT_EQ(mine.width, theirs.width);
    ASSERT_EQ(mine.height, theirs.height);
    EXPECT_GE(Psnr(mine, theirs), 35.0);
    EXPECT_EQ(system((std::string("rm -rf '") + dir + "'").c_str()), 0);
}

}  // namespace
