// Live play through the flat API against the bundled server: the dialogue on
// the wire, the header and media handed to the host, and the reports.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "RendoInspect.h"
#include "RtspTestFixture.h"
#include "StreamClient.h"
#include "player/ZorPlayer.h"
#include "player/ZorPlayerEngine.h"

using rtsptest::Recorder;
using testsrv::Request;

namespace {

const char* const kSession = "20251212;timeout=60";

// Each test runs twice through the suite instantiated below, with GetParam() giving the link mode
// passed to StreamClient_CreatePlayer.
class LivePlayTest : public rtsptest::RtspTest, public ::testing::WithParamInterface<int> {};

// linkMode 0: RTP over TCP; 1: RTP over UDP.
TEST_P(LivePlayTest, FullDialogueDeliversHeaderAndMediaAndSendsExactTexts)
{
    const int linkMode = GetParam();
    testsrv::Config config;
    config.packetCount = 40;
    config.timestamp = 77;
    StartServer(config);
    int h = StreamClient_CreatePlayer(&m_sink, nullptr, rtsptest::OnData, rtsptest::OnMsg, linkMode);
    ASSERT_GE(h, 0);
    std::string url = Url();
    ASSERT_EQ(StreamClient_OpenURL(h, &url[0], 9), 1);

    EXPECT_EQ(Recorder::Get().Header(), testsrv::Config::DefaultHeader());
    // The header reaches OnData exactly once, as one type-0 block of 40 bytes; Recorder::Data logs
    // only type-0 blocks as events, so media blocks never appear in this list.
    EXPECT_EQ(Recorder::Get().EventsWith("data:0:"), std::vector<std::string>{"data:0:40"});
    char header[40];
    EXPECT_EQ(StreamClient_GetHeader(h, header, 40), 40);
    EXPECT_EQ(std::string(header, 40), testsrv::Config::DefaultHeader());
    // A buffer one byte short of the 40-byte header is refused with -1 rather than filled with
    // part of it.
    EXPECT_EQ(StreamClient_GetHeader(h, header, 39), -1);

    ASSERT_EQ(StreamClient_Play(h), 1);
    // The server must first have sent 40 packets of 1012 bytes, 40 * 1012 = 40480 bytes, before
    // any comparison is made.
    ASSERT_TRUE(m_server->WaitForMediaBytes(40u * 1012u));
    // The client may still be receiving when the server is done, so this waits on the recorder
    // until its media has caught up with what the server sent; only then is the comparison below
    // stable.
    ASSERT_TRUE(Recorder::Get().WaitFor([this] { return Recorder::Get().Media().size() >= m_server->MediaBytes(); }));
    EXPECT_EQ(Recorder::Get().Media(), m_server->SentMedia());
    // Only over UDP is the block count checked: each of the 40 packets arrives as one OnData call.
    if (linkMode == 1) {
        EXPECT_EQ(Recorder::Get().Blocks(), 40);
    }

    // The flat calls differ in their success value: Pause, Resume and RandomPlay return 1, while
    // ChangeRate, PTZControl, SetVideoParams, GetVideoParams and Stop return 0.
    EXPECT_EQ(StreamClient_Pause(h), 1);
    EXPECT_EQ(StreamClient_Resume(h), 1);
    EXPECT_EQ(StreamClient_RandomPlay(h, 75), 1);
    EXPECT_EQ(StreamClient_ChangeRate(h, -4), 0);
    // The -1 for param1 goes on the wire as 4294967295, its unsigned 32-bit form, as the expected
    // OPTIONS text shows.
    EXPECT_EQ(StreamClient_PTZControl(h, 21, -1, 0, 0, 0), 0);
    EXPECT_EQ(StreamClient_SetVideoParams(h, 1, 2, 3, 4), 0);
    int b = 0, c = 0, s = 0, u = 0;
    EXPECT_EQ(StreamClient_GetVideoParams(h, &b, &c, &s, &u), 0);
    EXPECT_EQ((std::vector<int>{b, c, s, u}), (std::vector<int>{1, 2, 3, 4}));
    // The array ends in an explicit NUL before the implicit one: "volume: 5" (9) + "\r\n" (2) +
    // "\0" (1) = 12 bytes, the length sent as Content-length and appended to the expected
    // SET_PARAMETER text.
    char body[] = "volume: 5\r\n\0";
    char reply[64] = {};
    int replyLen = 0;
    // The player object behind handle h is reached through the engine to call SetParameter on it.
    CZorPlayer* player = GetZorPlayerEngine()->GetPlayer(h);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->SetParameter(body, 12, reply, sizeof(reply), &replyLen), 0);
    EXPECT_EQ(replyLen, 12);
    EXPECT_EQ(StreamClient_Stop(h), 0);
    // Waiting for TEARDOWN makes sure the server's request log is complete before it is read
    // below.
    ASSERT_TRUE(m_server->WaitForMethod("TEARDOWN").has_value());

    // Every request, byte for byte, in the order sent; heartbeats may come
    // in between. The n-th request carries CSeq n.
    const std::string sid = kSession;
    // The client port pair is the one the server saw in SETUP; the second port is the first plus
    // one.
    const std::string p = std::to_string(m_server->ClientPorts().at(0));
    const std::string p1 = std::to_string(m_server->ClientPorts().at(0) + 1);
    const std::string transport = linkMode == 0 ? "RTP/AVP/TCP" : "RTP/AVP/UDP";
    // Request line and CSeq line are added below; "@" stands for "\r\n".
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"SETUP", "Transport: " + transport + ";unicast;client_port=" + p + "-" + p1 + "@User-agent: Zorplayer@@"},
        {"PLAY", "Session:" + sid + "@Range: npt=0.0-@User-agent: Zorplayer@@"},
        {"PAUSE", "User-agent: " + sid + "@@"},
        {"PLAY", "User-agent: " + sid + "@@"},
        {"PLAY", "Session:" + sid + "@Range: npt=75.0-@User-agent: Zorplayer@@"},
        {"PLAY", "Session:" + sid + "@Scale:-4@Range: npt=0.0-@User-agent: Zorplayer@@"},
        {"OPTIONS", "command: 21@param1: 4294967295@param2: 0@param3: 0@param4: 0@@"},
        {"OPTIONS", "bri: 1@con: 2@sat: 3@hue: 4@@"},
        {"OPTIONS", "@"},
        {"SET_PARAMETER", "Content-length: 12@Content-type: text/parameters@@"},
        {"TEARDOWN", "User-agent: " + sid + "@@"},
    };
    // Each '@' becomes "\r\n"; the search resumes two characters on, past the inserted pair. For
    // "a@@", '@' is found at 1, giving "a\r\n@", then at 3, giving "a\r\n\r\n".
    auto crlf = [](std::string t) {
        for (size_t at = t.find('@'); at != std::string::npos; at = t.find('@', at + 2))
            t.replace(at, 1, "\r\n");
        return t;
    };
    std::vector<Request> log = m_server->Requests();
    size_t next = 0;
    for (size_t i = 0; i < log.size(); ++i) {
        // CSeq counts every request, heartbeats included, so it is i + 1 from the log index, not
        // from `next`.
        std::string head = log[i].method + " " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(i + 1) + "\r\n";
        // Heartbeats show up as ANNOUNCE with a fixed text; they are checked and skipped without
        // advancing through `expected`.
        if (log[i].method == "ANNOUNCE") {
            EXPECT_EQ(log[i].text, head + crlf("Accept: application/sdp@User-agent: Zorplayer@@"));
            continue;
        }
        // A request beyond the expected list stops the test and prints its text.
        ASSERT_LT(next, expected.size()) << log[i].text;
        EXPECT_EQ(log[i].method, expected[next].first);
        std::string text = head + crlf(expected[next].second);
        if (log[i].method == "SET_PARAMETER")
            text += std::string(body, 12);
        EXPECT_EQ(log[i].text, text);
        ++next;
    }
    // Every expected request must have been seen, none missing at the end.
    EXPECT_EQ(next, expected.size());
}

INSTANTIATE_TEST_SUITE_P(LinkModes, LivePlayTest, ::testing::Values(0, 1));

using SessionTest = rtsptest::RtspTest;

TEST_F(SessionTest, SuccessReportsInOrderWithTimestamp)
{
    testsrv::Config config;
    config.timestamp = 1234;
    StartServer(config);
    int h = StreamClient_CreatePlayer(&m_sink, nullptr, rtsptest::OnData, rtsptest::OnMsg, 1);
    std::string url = Url();
    ASSERT_EQ(StreamClient_OpenURL(h, &url[0], 0), 1);
    // Without Play no media comes; the header comes first, then the sink callbacks, then the
    // message callbacks, with message 1 carrying the server's timestamp 1234.
    EXPECT_EQ(Recorder::Get().Events(), (std::vector<std::string>{"data:0:40", "sink:ts:1234", "sink:open:1",
                                                                  "msg:1:1234", "msg:2:1"}));
    EXPECT_EQ(StreamClient_Stop(h), 0);
}

// A pair that another socket holds (another process using the same range)
// is passed over for the next one instead of failing the open.
TEST_F(SessionTest, UdpPairHeldElsewhereIsPassedOver)
{
    CZorPlayerEngine* engine = GetZorPlayerEngine();
    std::vector<unsigned short> free;
    // GetUdpPort returns 0 once the pool is empty, so this drains every pool port into `free`.
    for (unsigned short port = engine->GetUdpPort(); port != 0; port = engine->GetUdpPort())
        free.push_back(port);
    ASSERT_GE(free.size(), 2u);
    int held = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(free[0]);
    // This socket, outside the library, holds the first port of the first pair.
    ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    // All pairs go back to the pool before the open.
    for (unsigned short port : free)
        engine->ReleaseUdpPort(port);
    StartServer();
    // A null sink is accepted here because a message callback is given.
    int h = StreamClient_CreatePlayer(nullptr, nullptr, rtsptest::OnData, rtsptest::OnMsg, 1);
    std::string url = Url();
    EXPECT_EQ(StreamClient_OpenURL(h, &url[0], 0), 1);
    // The stream ends up on free[1]: the pair whose first port `held` keeps bound was passed over.
    EXPECT_EQ(m_server->ClientPorts(), std::vector<unsigned short>{free[1]});
    EXPECT_EQ(StreamClient_Stop(h), 0);
    // `held` stays bound until the stream has stopped.
    close(held);
}

TEST_F(SessionTest, SetupWithoutTimestampReportsMinusOne)
{
    StartServer();
    // Without a sink only message events are recorded, and without a data callback no "data:"
    // event appears.
    int h = StreamClient_CreatePlayer(nullptr, nullptr, nullptr, rtsptest::OnMsg, 1);
    std::string url = Url();
    ASSERT_EQ(StreamClient_OpenURL(h, &url[0], 0), 1);
    // The default server config gives no timestamp, so message 1 carries -1.
    EXPECT_EQ(Recorder::Get().Events(), (std::vector<std::string>{"msg:1:-1", "msg:2:1"}));
    // Destroy without Stop closes the connection but sends no TEARDOWN.
    EXPECT_EQ(StreamClient_Destroy(h), 0);
    ASSERT_TRUE(testutil::WaitUntil([this] { return m_server->OpenConnections() == 0; }));
    EXPECT_EQ(m_server->CountMethod("TEARDOWN"), 0);
}

TEST_F(SessionTest, NWModeUsesPortsAboveThePoolAndCarriesFileSize)
{
    CZorPlayerEngine* engine = GetZorPlayerEngine();
    // The pool is drained and then left holding only port 10000.
    while (engine->GetUdpPort() != 0) {
    }
    engine->ReleaseUdpPort(10000);
    testsrv::Config config;
    config.fileSize = 123456;
    config.packetCount = 5;
    StartServer(config);
    CZorPlayer* player = engine->CreatePlayer();
    ASSERT_NE(player, nullptr);
    // InitPlayerNW and the object API's OpenURL return 0 on success, where the flat OpenURL
    // returns 1.
    ASSERT_EQ(player->InitPlayerNW(nullptr, &m_sink, rtsptest::OnDataNW, rtsptest::OnMsg, 1), 0);
    std::string url = Url();
    ASSERT_EQ(player->OpenURL(url.c_str(), 3), 0);
    // With 10000 in the pool, the client port the server sees is 11000, with 11001 as its pair in
    // the Transport line.
    EXPECT_EQ(m_server->ClientPorts(), std::vector<unsigned short>{11000});
    EXPECT_NE(m_server->Requests()[0].text.find("client_port=11000-11001\r\n"), std::string::npos);
    ASSERT_EQ(player->Begin(), 0);
    ASSERT_TRUE(Recorder::Get().WaitFor([] { return Recorder::Get().Blocks() == 5; }));
    // Every recorded block, the header included, carries the configured file size.
    for (unsigned long size : Recorder::Get().FileSizes())
        EXPECT_EQ(size, 123456u);
    // Port 10000 is out of the pool while the stream runs and back in it after Stop.
    EXPECT_EQ(engine->GetUdpPort(), 0);
    EXPECT_EQ(player->Stop(), 0);
    EXPECT_EQ(engine->GetUdpPort(), 10000);
    engine->DestroyPlayer(player);
}

// With the pool empty the stream gets port 0, which is not a pool port:
// stopping it must not put 0 into the pool.
TEST_F(SessionTest, EmptyPoolGivesNothingBackOnStop)
{
    CZorPlayerEngine* engine = GetZorPlayerEngine();
    while (engine->GetUdpPort() != 0) {
    }
    StartServer();
    // Both the plain and the NW initialisation are opened with an empty pool; the open and stop
    // results are not checked, only what the pool holds afterwards.
    for (bool nw : {false, true}) {
        CZorPlayer* player = engine->CreatePlayer();
        ASSERT_NE(player, nullptr);
        int rc = nw ? player->InitPlayerNW(nullptr, &m_sink, rtsptest::OnDataNW, rtsptest::OnMsg, 1)
                    : player->InitPlayer(nullptr, &m_sink, rtsptest::OnData, rtsptest::OnMsg, 1);
        ASSERT_EQ(rc, 0);
        std::string url = Url();
        player->OpenURL(url.c_str(), 0);
        player->Stop();
        engine->DestroyPlayer(player);
    }
    engine->ReleaseUdpPort(10000);
    // With 10000 released, the pool yields it first and is then empty.
    EXPECT_EQ(engine->GetUdpPort(), 10000);
    EXPECT_EQ(engine->GetUdpPort(), 0);
}

TEST_F(SessionTest, WindowFeedsRendererWithTheHeader)
{
    StartServer();
    int window = 0;
    // A window makes the library feed a renderer port, which RendoInspect reads back below.
    int h = StreamClient_CreatePlayer(&m_sink, &window, rtsptest::OnData, rtsptest::OnMsg, 1);
    std::string url = Url();
    ASSERT_EQ(StreamClient_OpenURL(h, &url[0], 0), 1);
    int port = -1;
    ASSERT_TRUE(StreamClient_GetPlayPort(h, &port));
    RendoPortInfo info{};
    ASSERT_NE(RendoInspect_GetPortInfo(port, &info), 0);
    EXPECT_EQ(info.headerLength, 40);
    EXPECT_EQ(info.streamMode, 0);  // a live stream, not a file
    EXPECT_EQ(StreamClient_Play(h), 1);
    // Playing must have put media into the renderer's input.
    ASSERT_TRUE(testutil::WaitUntil([port] {
        RendoPortInfo now{};
        return RendoInspect_GetPortInfo(port, &now) != 0 && now.inputBytes > 0;
    }));
    // With a renderer present, SetVolume succeeds with 0.
    EXPECT_EQ(StreamClient_SetVolume(h, 100), 0);
    EXPECT_EQ(StreamClient_ResetWndHandle(h, &window), 0);
    EXPECT_EQ(StreamClient_Stop(h), 0);
}

// Descriptor 0, when the system hands it out, is a socket like any other.
TEST_F(SessionTest, ControlSocketOnDescriptorZeroWorks)
{
    StartServer();
    int saved = dup(0);
    ASSERT_GE(saved, 0);
    // With 0 closed, the next descriptor the library opens can be 0.
    close(0);
    int h = StreamClient_CreatePlayer(&m_sink, nullptr, rtsptest::OnData, rtsptest::OnMsg, 1);
    std::string url = Url();
    int opened = StreamClient_OpenURL(h, &url[0], 0);
    int played = StreamClient_Play(h);
    int stopped = StreamClient_Stop(h);
    // The library must have closed descriptor 0 before dup2 puts the saved descriptor back on it;
    // otherwise dup2 would close the library's socket.
    ASSERT_TRUE(testutil::WaitUntil([] { return fcntl(0, F_GETFD) == -1; }));
    dup2(saved, 0);
    close(saved);
    // The results are checked only after descriptor 0 has been restored.
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(played, 1);
    EXPECT_EQ(stopped, 0);
    EXPECT_EQ(m_server->CountMethod("TEARDOWN"), 1);
}

// One open-play-stop cycle against a fresh server on `url`.
void Cycle(IZorClientAdviseSink* sink, const std::string& url, int linkMode)
{
    // ASSERT in this void helper only leaves Cycle; callers check HasFatalFailure.
    int h = StreamClient_CreatePlayer(sink, nullptr, rtsptest::OnData, rtsptest::OnMsg, linkMode);
    ASSERT_GE(h, 0);
    std::string text = url;
    ASSERT_EQ(StreamClient_OpenURL(h, &text[0], 0), 1);
    ASSERT_EQ(StreamClient_Play(h), 1);
    ASSERT_EQ(StreamClient_Stop(h), 0);
}

TEST_F(SessionTest, OpenPlayStopCyclesLeaveNothingBehind)
{
    testsrv::Config config;
    config.packetCount = 3;
    config.packetIntervalMs = 0;
    // A first cycle lets the library make what it keeps for the process
    // (decoder library, wake-up descriptors); the counts are taken after it.
    StartServer(config);
    // These warm-up cycles run once over each transport.
    Cycle(&m_sink, Url(), 1);
    Cycle(&m_sink, Url(), 0);
    // The fd baseline is taken only after the server is gone and the threads are back at their
    // base.
    m_server.reset();
    ASSERT_TRUE(testutil::WaitUntil([this] { return rtsptest::CountThreads() <= m_baseThreads; }));
    m_baseFds = rtsptest::CountFds();

    StartServer(config);
    for (int i = 0; i < 200; ++i) {
        // Cycles alternate between TCP (even i) and UDP (odd i).
        Cycle(&m_sink, Url(), i % 2);
        if (HasFatalFailure())
            FAIL() << "cycle " << i;
    }
    m_server.reset();
    EXPECT_TRUE(BackToBaseline()) << "threads " << rtsptest::CountThreads() << "/" << m_baseThreads << ", fds "
                                  << rtsptest::CountFds() << "/" << m_baseFds;
    CZorPlayerEngine* engine = GetZorPlayerEngine();
    // After 200 cycles both pools still give out a port, so the stopped streams returned their
    // ports.
    EXPECT_NE(engine->GetUdpPort(), 0);
    EXPECT_NE(engine->GetTcpPort(), 0);
}

}  // namespace
