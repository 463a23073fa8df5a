// Failures of the dialogue: what the host is told, what is returned, and the
// lines printed, for a server that refuses, stays silent, errs, closes,
// splits or oversizes its answers.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "RtspTestFixture.h"
#include "StreamClient.h"
#include "player/ZorPlayer.h"
#include "player/ZorPlayerEngine.h"
#include "rtsp/RtspSource.h"

using rtsptest::Recorder;
using testsrv::Reply;
using testsrv::Rule;

namespace {

const std::vector<std::string> kOpenFailed = {"sink:open:0", "msg:2:0"};

class FailureTest : public rtsptest::RtspTest {
protected:
    int NewPlayer(int linkMode = 1)
    {
        return StreamClient_CreatePlayer(&m_sink, nullptr, rtsptest::OnData, rtsptest::OnMsg, linkMode);
    }
    // Opens the server's stream while capturing what is printed.
    int OpenCaptured(int h, std::string& printed)
    {
        std::string url = Url();
        testing::internal::CaptureStdout();
        int rc = StreamClient_OpenURL(h, &url[0], 0);
        printed = testing::internal::GetCapturedStdout();
        return rc;
    }
};

TEST_F(FailureTest, ConnectionRefusedPrintsNumberedStepAndReportsFailure)
{
    unsigned short port = testutil::FreePort();
    int h = NewPlayer();
    std::string url = "rtsp://127.0.0.1:" + std::to_string(port) + "/av_stream";
    testing::internal::CaptureStdout();
    EXPECT_EQ(StreamClient_OpenURL(h, &url[0], 0), -1);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("kqv--------client CRtspSource InitNetworks failed 7\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("kqv--------client CRtspSource Setup failed 1\n"), std::string::npos);
    EXPECT_EQ(Recorder::Get().Events(), kOpenFailed);
    EXPECT_EQ(StreamClient_Play(h), -1);
    EXPECT_EQ(StreamClient_Destroy(h), 0);
}

struct SetupFailure {
    const char* name;
    Reply reply;
    const char* line;
};

class SetupFailureTest : public FailureTest, public ::testing::WithParamInterface<SetupFailure> {};

// Every SETUP that does not end in a 200 answer fails the open: the
// open-failed report, -1, and the player stays closed.
TEST_P(SetupFailureTest, FailsTheOpen)
{
    m_rules.push_back(Rule{"SETUP", 0, 1, -1, GetParam().reply});
    StartServer();
    int h = NewPlayer();
    std::string printed;
    EXPECT_EQ(OpenCaptured(h, printed), -1);
    EXPECT_NE(printed.find(GetParam().line), std::string::npos) << printed;
    EXPECT_EQ(Recorder::Get().Events(), kOpenFailed);
    EXPECT_EQ(StreamClient_Play(h), -1);
    EXPECT_EQ(StreamClient_Destroy(h), 0);
    m_server.reset();
    EXPECT_TRUE(BackToBaseline());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SetupFailureTest,
    ::testing::Values(
        SetupFailure{"ErrorStatus", Reply::Status(454), "kqv--------client CRtspClient RecvRtspResponse receive error report!"},
        SetupFailure{"ClosedMidAnswer", Reply::CloseAfter(20), "kqv--------client CRtspClient RecvRtspResponse failed 3"},
        SetupFailure{"Redirect", Reply::Status(302), "setup not accepted"},
        SetupFailure{"UnknownCode", Reply::Status(299), "setup not accepted"},
        SetupFailure{"Oversized", Reply::Oversize(2000), "kqv--------client CRtspClient RecvRtspResponse failed 3"}),
    [](const ::testing::TestParamInfo<SetupFailure>& info) { return std::string(info.param.name); });

// Another SETUP attempt on the same source makes a new connection and
// client; the earlier client goes with its socket.
TEST_F(FailureTest, RepeatedSetupReplacesTheClient)
{
    m_rules.push_back(Rule{"SETUP", 0, 1, -1, Reply::Status(454)});
    StartServer();
    CRtspSource* source = new CRtspSource();
    ASSERT_EQ(source->Init(0, 0, nullptr, &m_sink, nullptr, nullptr, 1), 0);
    std::string url = Url();
    EXPECT_EQ(source->Open(url.c_str()), -1);
    EXPECT_EQ(source->Setup(), -1);
    EXPECT_EQ(m_server->CountMethod("SETUP"), 2);
    EXPECT_TRUE(testutil::WaitUntil([this] { return m_server->OpenConnections() == 1; }));
    EXPECT_EQ(source->Destroy(), 0);
    EXPECT_TRUE(testutil::WaitUntil([this] { return m_server->OpenConnections() == 0; }));
    m_server.reset();
    EXPECT_TRUE(BackToBaseline());
}

TEST_F(FailureTest, SilentSetupTimesOutAfterEightSeconds)
{
    m_rules.push_back(Rule{"SETUP", 0, 1, -1, Reply::Silent()});
    StartServer();
    int h = NewPlayer();
    std::string printed;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(OpenCaptured(h, printed), -1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(7900));
    EXPECT_NE(printed.find("kqv--------client CRtspClient RecvRtspResponse failed 1\n"), std::string::npos);
    EXPECT_EQ(Recorder::Get().Events(), kOpenFailed);
    EXPECT_EQ(StreamClient_Destroy(h), 0);
}

// An answer cut into segments is gathered and acted upon once, after the
// last segment.
TEST_F(FailureTest, SplitAndTrickledAnswersAreHandledOnce)
{
    m_rules.push_back(Rule{"SETUP", 0, 1, 1, Reply::Split({10, 60, 150}, 50)});
    m_rules.push_back(Rule{"PLAY", 0, 1, 1, Reply::Trickle(1)});
    StartServer();
    int h = NewPlayer();
    std::string printed;
    ASSERT_EQ(OpenCaptured(h, printed), 1) << printed;
    EXPECT_NE(printed.find("kqv--------client CRtspClient get error packet!\n"), std::string::npos);
    EXPECT_EQ(Recorder::Get().Events(), (std::vector<std::string>{"data:0:40", "sink:ts:-1", "sink:open:1", "msg:1:-1", "msg:2:1"}));
    EXPECT_EQ(Recorder::Get().Header(), testsrv::Config::DefaultHeader());
    EXPECT_EQ(StreamClient_Play(h), 1);
    EXPECT_EQ(StreamClient_Pause(h), 1);
    EXPECT_EQ(StreamClient_Stop(h), 0);
}

TEST_F(FailureTest, ErrorToPlayFailsWithoutReport)
{
    m_rules.push_back(Rule{"PLAY", 0, 1, 1, Reply::Status(454)});
    m_rules.push_back(Rule{"PLAY", 0, 2, 1, Reply::Status(302)});
    StartServer();
    int h = NewPlayer();
    std::string printed;
    ASSERT_EQ(OpenCaptured(h, printed), 1) << printed;
    Recorder::Get().Reset();
    EXPECT_EQ(StreamClient_Play(h), -1);
    // A 3xx answer is taken without acting on it.
    EXPECT_EQ(StreamClient_Play(h), 1);
    EXPECT_EQ(StreamClient_Play(h), -1);  // playing already
    EXPECT_TRUE(Recorder::Get().Events().empty());
    EXPECT_EQ(StreamClient_Stop(h), 0);
}

TEST_F(FailureTest, ServerClosingDuringPauseFailsThePauseOnly)
{
    m_rules.push_back(Rule{"PAUSE", 0, 1, 1, Reply::CloseAfter(0)});
    StartServer();
    int h = NewPlayer(0);
    std::string printed;
    ASSERT_EQ(OpenCaptured(h, printed), 1) << printed;
    ASSERT_EQ(StreamClient_Play(h), 1);
    Recorder::Get().Reset();
    testing::internal::CaptureStdout();
    EXPECT_EQ(StreamClient_Pause(h), -1);
    printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("kqv--------client CRtspClient RecvRtspResponse failed 3\n"), std::string::npos);
    EXPECT_TRUE(Recorder::Get().EventsWith("msg:").empty());
    EXPECT_TRUE(Recorder::Get().EventsWith("sink:").empty());
    EXPECT_EQ(StreamClient_Stop(h), 0);
    m_server.reset();
    EXPECT_TRUE(BackToBaseline());
}

// A request of the server's own, arriving where an answer is awaited, is
// dropped and the real answer is still taken.
TEST_F(FailureTest, ServerRequestInPlaceOfAnswerIsDropped)
{
    StartServer();
    int h = NewPlayer();
    std::string printed;
    ASSERT_EQ(OpenCaptured(h, printed), 1) << printed;
    const std::string request = "SET_PARAMETER * RTSP/1.0\r\nCSeq: 99\r\n\r\n";
    ASSERT_TRUE(m_server->SendToClient(request));
    EXPECT_EQ(StreamClient_Play(h), 1);
    EXPECT_EQ(StreamClient_Pause(h), 1);
    // A flood of them does not hold the caller: the request fails.
    std::string flood;
    for (int i = 0; i < 9; ++i)
        flood += request;
    ASSERT_TRUE(m_server->SendToClient(flood));
    testing::internal::CaptureStdout();
    EXPECT_EQ(StreamClient_Resume(h), -1);
    printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("too many server requests"), std::string::npos) << printed;
    EXPECT_TRUE(Recorder::Get().EventsWith("msg:2:0").empty());
    EXPECT_EQ(StreamClient_Stop(h), 0);
}

TEST_F(FailureTest, RequestsTooLongForTheBufferAreNotSent)
{
    StartServer();
    int h = NewPlayer();
    std::string url = Url("/" + std::string(1000, 'a'));
    EXPECT_EQ(StreamClient_OpenURL(h, &url[0], 0), -1);
    EXPECT_TRUE(m_server->Requests().empty());
    EXPECT_EQ(StreamClient_Destroy(h), 0);

    h = NewPlayer();
    url = Url();
    ASSERT_EQ(StreamClient_OpenURL(h, &url[0], 0), 1);
    ASSERT_EQ(StreamClient_Play(h), 1);
    CZorPlayer* player = GetZorPlayerEngine()->GetPlayer(h);
    std::string body(2000, 'x');
    char reply[16];
    int replyLen = -7;
    EXPECT_EQ(player->SetParameter(&body[0], 2000, reply, sizeof(reply), &replyLen), -1);
    EXPECT_EQ(replyLen, -7);
    EXPECT_EQ(m_server->CountMethod("SET_PARAMETER"), 0);
    EXPECT_EQ(StreamClient_Stop(h), 0);
}

// A URL holding a line break would put extra lines, or a whole extra
// request, on the wire: the open is refused and nothing is sent.
TEST_F(FailureTest, UrlWithLineBreakIsRefusedUnsent)
{
    StartServer();
    const std::string tails[] = {
        "\r\nX-Injected: 1",
        "\r\n\r\nTEARDOWN " + Url() + " RTSP/1.0\r\nCSeq: 9",
        "\nX-Injected: 1",
        "\rX-Injected: 1",
    };
    for (const std::string& tail : tails) {
        SCOPED_TRACE(tail);
        int h = NewPlayer();
        std::string url = Url() + tail;
        EXPECT_EQ(StreamClient_OpenURL(h, &url[0], 0), -1);
        EXPECT_EQ(StreamClient_Destroy(h), 0);
    }
    EXPECT_TRUE(m_server->Requests().empty());
    EXPECT_TRUE(m_server->Malformed().empty());
    m_server.reset();
    EXPECT_TRUE(BackToBaseline());
}

// Session identifiers from the server that no request may carry: a long one
// fits its SETUP answer but not the PLAY and TEARDOWN that carry it with a
// long URL; one holding a line break (a folded header keeps its CR LF) would
// put extra lines on the wire. Both requests are refused unsent, and the stop
// goes on.
TEST_F(FailureTest, SessionIdentifierRequestsAreRefusedUnsent)
{
    const struct {
        std::string session;
        std::string path;
    } cases[] = {
        {std::string(800, 's'), "/" + std::string(150, 'a') + "/av_stream"},
        {"20251212\r\n X-Injected: 1", "/av_stream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.session.substr(0, 20));
        testsrv::Config config;
        config.session = c.session;
        StartServer(config);
        int h = NewPlayer();
        std::string url = Url(c.path);
        ASSERT_EQ(StreamClient_OpenURL(h, &url[0], 0), 1);
        EXPECT_EQ(StreamClient_Play(h), -1);
        EXPECT_EQ(StreamClient_Stop(h), 0);
        m_server->Stop();
        EXPECT_EQ(m_server->Requests().size(), 1u);  // the SETUP alone
        EXPECT_TRUE(m_server->Malformed().empty());
        m_server.reset();
        EXPECT_TRUE(BackToBaseline());
    }
}

}  // namespace

namespace {

// Opens `url` on a new player on another thread; -2 when the open has not
// returned within `limit` (the thread is then left to finish on its own).
int BoundedOpen(int h, const std::string& url, std::chrono::seconds limit)
{
    auto open = std::async(std::launch::async, [h, url] {
        std::string text = url;
        return StreamClient_OpenURL(h, &text[0], 0);
    });
    if (open.wait_for(limit) != std::future_status::ready) {
        new std::future<int>(std::move(open));  // never joined: the test has failed
        return -2;
    }
    return open.get();
}

// A server that trickles bytes that never make an answer holds the request
// no longer than its overall deadline (three answer waits, 24 s), although
// each byte comes well within one wait. A valid answer cut into pieces that
// together take longer than one wait still opens the stream.
TEST_F(FailureTest, TrickledAnswerIsBoundedAsAWhole)
{
    Reply garbage = Reply::Raw(std::string(1000, 'x'));
    garbage.trickle = true;
    garbage.gapMs = 50;  // the buffer would fill only after 50 s
    m_rules.push_back(Rule{"SETUP", 0, 1, 1, garbage});
    StartServer();
    testsrv::RtspTestServer slow;
    slow.AddRule(Rule{"SETUP", 0, 1, 1, Reply::Split({20, 60}, 5000)});
    ASSERT_TRUE(slow.Start());
    int trickled = NewPlayer();
    int pieces = NewPlayer();
    auto valid = std::async(std::launch::async, [&] {
        return BoundedOpen(pieces, "rtsp://127.0.0.1:" + std::to_string(slow.Port()) + "/av_stream",
                           std::chrono::seconds(40));
    });
    EXPECT_EQ(BoundedOpen(trickled, Url(), std::chrono::seconds(40)), -1);
    EXPECT_EQ(valid.get(), 1);
    EXPECT_EQ(StreamClient_Destroy(trickled), 0);
    EXPECT_EQ(StreamClient_Stop(pieces), 0);
}

}  // namespace
