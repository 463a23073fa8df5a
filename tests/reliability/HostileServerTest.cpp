// Servers that answer as an attacker would, at every step of the dialogue,
// and media senders that are not the server. Each case has its documented
// result: the call that met the hostile answer fails (-1), the host is told
// what the Parts say, the player can still be stopped, and every thread and
// descriptor goes away.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "MgmtTestServer.h"
#include "RtspTestFixture.h"
#include "StreamClient.h"
#include "TransportTestUtil.h"

using rtsptest::Recorder;
using testsrv::Reply;
using testsrv::Rule;

namespace {

// An answer that ends with the server closing the connection.
Reply RawThenClose(const std::string& bytes)
{
    Reply r = Reply::Raw(bytes);
    r.closeAfter = static_cast<long>(bytes.size());
    return r;
}

struct Hostile {
    const char* name;
    const char* method;  // the request that meets the hostile answer
    Reply reply;
};

void PrintTo(const Hostile& h, std::ostream* out)
{
    *out << h.name;
}

class HostileAnswerTest : public rtsptest::RtspTest, public ::testing::WithParamInterface<Hostile> {};

// The dialogue open, play, get parameters, pause, stop on a live UDP stream;
// the hostile answer meets one of its requests. Calls before it succeed, the
// call it meets fails, later calls of a broken dialogue fail or are refused,
// and the stop always frees the handle.
TEST_P(HostileAnswerTest, FailsTheCallItMeetsAndNothingElse)
{
    const Hostile& c = GetParam();
    m_rules.push_back(Rule{c.method, 0, 1, 1, c.reply});
    testsrv::Config config;
    config.packetCount = 0;
    StartServer(config);
    int h = StreamClient_CreatePlayer(&m_sink, nullptr, rtsptest::OnData, rtsptest::OnMsg, 1);
    std::string url = Url();
    const std::string hit = c.method;
    bool broken = false;
    auto expect = [&](const char* method, int result, int ok) {
        if (hit == method) {
            EXPECT_EQ(result, -1) << method;
            broken = true;
        } else if (!broken) {
            EXPECT_EQ(result, ok) << method;
        }
    };
    expect("SETUP", StreamClient_OpenURL(h, &url[0], 0), 1);
    if (hit == "SETUP") {
        EXPECT_EQ(Recorder::Get().EventsWith("sink:"), std::vector<std::string>{"sink:open:0"});
    }
    expect("PLAY", StreamClient_Play(h), 1);
    int bri = 0, con = 0, sat = 0, hue = 0;
    expect("OPTIONS", StreamClient_GetVideoParams(h, &bri, &con, &sat, &hue), 0);
    expect("PAUSE", StreamClient_Pause(h), 1);
    StreamClient_Stop(h);
    EXPECT_EQ(StreamClient_Play(h), -1);  // the handle is gone
    m_server.reset();
    EXPECT_TRUE(BackToBaseline());
}

const std::string kNegativeLength = "RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: -5\r\n\r\n";
const std::string kHugeLength = "RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: 99999999999\r\n\r\nxx";
const std::string kGarbage = std::string("\x00\xff\x7fRTSP/9 ok\r\n\r\n\r\n", 17);
const std::string kNotAnAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    Answers, HostileAnswerTest,
    ::testing::Values(
        Hostile{"SetupReset", "SETUP", Reply::ResetAfter(0)},
        Hostile{"SetupResetMidAnswer", "SETUP", Reply::ResetAfter(30)},
        Hostile{"SetupGarbage", "SETUP", RawThenClose(kGarbage)},
        Hostile{"SetupNegativeLength", "SETUP", RawThenClose(kNegativeLength)},
        Hostile{"SetupHugeLength", "SETUP", RawThenClose(kHugeLength)},
        Hostile{"SetupNotRtsp", "SETUP", RawThenClose(kNotAnAnswer)},
        Hostile{"PlayReset", "PLAY", Reply::ResetAfter(0)},
        Hostile{"PlayOversize", "PLAY", Reply::Oversize(4000)},
        Hostile{"PlayGarbage", "PLAY", RawThenClose(kGarbage)},
        Hostile{"PlayError", "PLAY", Reply::Status(500)},
        Hostile{"OptionsReset", "OPTIONS", Reply::ResetAfter(10)},
        Hostile{"OptionsWithoutFields", "OPTIONS", RawThenClose("RTSP/1.0 200 OK\r\nCSeq: 3\r\n\r\n")},
        Hostile{"PauseReset", "PAUSE", Reply::ResetAfter(0)},
        Hostile{"PauseNegativeLength", "PAUSE", RawThenClose(kNegativeLength)},
        Hostile{"TeardownReset", "TEARDOWN", Reply::ResetAfter(0)},
        Hostile{"PlaySilent", "PLAY", Reply::Silent()}),
    [](const ::testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

class HostileLongTest : public rtsptest::RtspTest {};

// Answers that never become whole while the connection stays open: a
// declared body that never comes, and bytes that never make an answer. Each
// open fails once nothing more came for one answer wait (8 s). Long: runs
// only in the long reliability run.
TEST_F(HostileLongTest, AnswersThatNeverEndFailAtTheDeadline)
{
    if (getenv("SC_RELIABILITY_LONG") == nullptr)
        GTEST_SKIP() << "long run only (SC_RELIABILITY_LONG=1)";
    m_rules.push_back(Rule{"SETUP", 0, 1, 1, Reply::Raw(kHugeLength)});
    m_rules.push_back(Rule{"SETUP", 0, 2, 1, Reply::Raw(kGarbage)});
    StartServer();
    for (int i = 0; i < 2; ++i) {
        int h = StreamClient_CreatePlayer(&m_sink, nullptr, rtsptest::OnData, rtsptest::OnMsg, 1);
        std::string url = Url();
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(StreamClient_OpenURL(h, &url[0], 0), -1);
        auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, std::chrono::milliseconds(7900));
        EXPECT_LE(took, std::chrono::seconds(20));
        EXPECT_EQ(StreamClient_Destroy(h), 0);
    }
    m_server.reset();
    EXPECT_TRUE(BackToBaseline());
}

class HostileMediaTest : public rtsptest::RtspTest {};

// Datagrams to the player's media port from other addresses are dropped,
// empty ones skipped, and a datagram of the largest size is delivered whole
// among the server's media.
TEST_F(HostileMediaTest, StrangersEmptyAndLargestDatagrams)
{
    testsrv::Config config;
    config.packetCount = 0;
    config.packetIntervalMs = 5;
    StartServer(config);
    int h = StreamClient_CreatePlayer(&m_sink, nullptr, rtsptest::OnData, rtsptest::OnMsg, 1);
    std::string url = Url();
    ASSERT_EQ(StreamClient_OpenURL(h, &url[0], 0), 1);
    ASSERT_EQ(StreamClient_Play(h), 1);
    ASSERT_TRUE(Recorder::Get().WaitFor([] { return Recorder::Get().Blocks() >= 3; }));
    {
        unsigned short port = m_server->ClientPorts().at(0);
        transtest::UdpSender stranger(port, "127.0.0.2"), local(port);
        std::vector<char> largest(65507, 'L');
        for (int i = 0; i < 50; ++i) {
            ASSERT_TRUE(stranger.Send(std::vector<char>(100, 'S')));
            ASSERT_TRUE(local.Send({}));
        }
        ASSERT_TRUE(local.Send(largest));
        ASSERT_TRUE(Recorder::Get().WaitFor([] { return Recorder::Get().Media().find(std::string(65507, 'L')) != std::string::npos; }));
        int before = Recorder::Get().Blocks();
        EXPECT_TRUE(Recorder::Get().WaitFor([&] { return Recorder::Get().Blocks() >= before + 5; }));  // media goes on
        EXPECT_EQ(Recorder::Get().Media().find(std::string(100, 'S')), std::string::npos);
    }
    EXPECT_EQ(StreamClient_Stop(h), 0);
    m_server.reset();
    EXPECT_TRUE(BackToBaseline());
}

struct HostileFrame {
    const char* name;
    std::vector<std::string> chunks;
    bool close;
    int error;  // the error code the state query stores
};

void PrintTo(const HostileFrame& f, std::ostream* out)
{
    *out << f.name;
}

class HostileManagementTest : public ::testing::TestWithParam<HostileFrame> {};

// A state query answered with frames no server should send: -1 and the
// documented error code, outputs untouched.
TEST_P(HostileManagementTest, StateQueryFails)
{
    CMgmtTestServer server;
    ASSERT_TRUE(server.Start());
    server.Script("state_request", {GetParam().chunks, 0, GetParam().close});
    MF_CLIENT* client = MF_ClientInit("127.0.0.1", server.Port());
    ASSERT_NE(client, nullptr);
    unsigned int clients = 77;
    int error = 0;
    EXPECT_EQ(MF_StateQuery(client, &clients, nullptr, nullptr, nullptr, nullptr, &error), -1);
    EXPECT_EQ(error, GetParam().error);
    EXPECT_EQ(clients, 77u);
    MF_ClientDestroy(client);
    server.Stop();
}

using S = CMgmtTestServer;

INSTANTIATE_TEST_SUITE_P(
    Frames, HostileManagementTest,
    ::testing::Values(
        HostileFrame{"BadMagic", {S::Frame("<MFS/>", 1, '#')}, false, MF_ERR_ANSWER},
        HostileFrame{"LengthBeyondTheLargestFrame", {std::string("$\x01\xff\xff", 4) + std::string(3000, 'x')}, false,
                     MF_ERR_ANSWER},
        HostileFrame{"NotXml", {S::Frame(std::string(200, '\x01'))}, false, MF_ERR_ANSWER},
        HostileFrame{"UnknownFrameType", {S::Frame("<MFS/>", 9)}, false, MF_ERR_ANSWER},
        HostileFrame{"WrongAnswer", {S::ConfResponse(200, 1, 2, 3, 4)}, false, MF_ERR_ANSWER},
        HostileFrame{"HalfAFrameThenClose", {S::StateResponse(200, 1, 2, 3, 4, 5).substr(0, 20)}, true, MF_ERR_ANSWER},
        HostileFrame{"HangUp", {}, true, MF_ERR_IO}),
    [](const ::testing::TestParamInfo<HostileFrame>& info) { return std::string(info.param.name); });

}  // namespace
