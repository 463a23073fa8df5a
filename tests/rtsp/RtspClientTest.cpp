// The RTSP client on its own, over a socket pair: the request bytes it
// writes, and every outcome of its receiver for scripted answers, with a
// handler that records what the client told it. No server, no source.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "rtsp/AnswerHandler.h"
#include "rtsp/RtspClient.h"

namespace {

class RecordingHandler : public IRtspAnswerHandler {
public:
    // Every callback records a short text and returns 0. The handler never steers the client, and
    // each test compares `calls` with the exact order the client used.
    unsigned int SetFileSize(unsigned int size) override { return Add("size:" + std::to_string(size)); }
    int OnSetup(void* body, int length, int timestamp) override
    {
        // The body is taken as exactly `length` bytes. An answer with no body and no "timestamp"
        // line therefore records "setup::-1", as the Ok outcome expects.
        return Add("setup:" + std::string(static_cast<char*>(body), static_cast<size_t>(length)) + ":" +
                   std::to_string(timestamp));
    }
    int OnOpenDownload(void* body, int length, int fileSize) override
    {
        return Add("download:" + std::string(static_cast<char*>(body), static_cast<size_t>(length)) + ":" +
                   std::to_string(fileSize));
    }
    int OnBegin() override { return Add("begin"); }
    int OnRandomBegin() override { return Add("seek"); }
    int OnPause() override { return Add("pause"); }
    int OnChangeRate(int step) override { return Add("rate:" + std::to_string(step)); }
    int OnOpenFailed() override { return Add("failed"); }
    int OnDisconnect() override { return Add("lost"); }

    // Public so tests can compare it and clear it between rounds on the same connection.
    std::vector<std::string> calls;

private:
    int Add(const std::string& call)
    {
        calls.push_back(call);
        return 0;
    }
};

// The client on one end of a socket pair; the test plays the server on the
// other. Answers written before a request are read as its answer.
class ClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        int fds[2];
        // A connected stream pair stands in for a TCP connection. fds[0] goes to the client and
        // fds[1] is the test's server end.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        m_server = fds[1];
        ASSERT_EQ(m_client.Init(fds[0], &m_handler), 0);
        // The request line of every request except OPTIONS starts with this URL, so it must be set
        // before the first send.
        m_client.URL("rtsp://127.0.0.1:554/av_stream");
    }
    void TearDown() override
    {
        if (m_server >= 0)
            close(m_server);
    }
    // Answers are written before the request goes out. The client's read then finds them already
    // waiting in the socket buffer. A short write would leave the client waiting for the missing
    // bytes, so the write must be whole.
    void Answer(const std::string& bytes)
    {
        ASSERT_EQ(write(m_server, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Everything the client has written so far.
    std::string Sent()
    {
        std::string all;
        char buf[4096];
        ssize_t n;
        // MSG_DONTWAIT makes the loop stop when nothing is left instead of blocking. Draining also
        // means the next Sent() sees only later requests.
        while ((n = recv(m_server, buf, sizeof buf, MSG_DONTWAIT)) > 0)
            all.append(buf, static_cast<size_t>(n));
        return all;
    }

    CRtspClient m_client;
    RecordingHandler m_handler;
    int m_server = -1;
};

// A 4-byte body "HEAD" with filesize 1234 and timestamp 99 gives the handler "size:1234", then
// "setup:HEAD:99".
const std::string kSetupAnswer =
    "RTSP/1.0 200 OK\r\nCSeq: 1\r\nSession: 7788;timeout=60\r\n"
    "Transport: RTP/AVP/UDP;unicast;client_port=5000-5001;server_port=6000-6001\r\n"
    "filesize: 1234\r\ntimestamp: 99\r\nContent-Length: 4\r\n\r\nHEAD";

TEST_F(ClientTest, SetupWritesItsRequestAndHandsTheAnswerOver)
{
    Answer(kSetupAnswer);
    // The port given becomes the pair "client_port=5000-5001" in the Transport line.
    EXPECT_EQ(m_client.SendUdpSetup(5000), 0);
    EXPECT_EQ(Sent(), "SETUP rtsp://127.0.0.1:554/av_stream RTSP/1.0\r\nCSeq: 1\r\n"
                      "Transport: RTP/AVP/UDP;unicast;client_port=5000-5001\r\nUser-agent: Zorplayer\r\n\r\n");
    EXPECT_EQ(m_handler.calls, (std::vector<std::string>{"size:1234", "setup:HEAD:99"}));
    EXPECT_EQ(m_client.m_session, "7788;timeout=60");  // kept whole, as it is sent back
    // Taken from the first number of "server_port=6000-6001".
    EXPECT_EQ(m_client.m_serverPort, 6000);
    // The CSeq starts at 1 and advances by one per request sent.
    EXPECT_EQ(m_client.m_nextCSeq, 2u);
}

// Every outcome of the receiver, for a SETUP (failures are reported to the
// handler) and for a PLAY (they are not).
struct Outcome {
    const char* name;
    std::string answer;  // written before the request; "close" closes the server end
    int setupResult;
    std::vector<std::string> setupCalls;
    int playResult;
    std::vector<std::string> playCalls;
};

// Lets gtest print a parameter by its name rather than dumping the struct's bytes.
void PrintTo(const Outcome& o, std::ostream* out)
{
    *out << o.name;
}

class ReceiverOutcomeTest : public ClientTest, public ::testing::WithParamInterface<Outcome> {};

TEST_P(ReceiverOutcomeTest, ForSetupAndForPlay)
{
    const Outcome& o = GetParam();
    // Each outcome runs twice on one connection, SETUP first and then PLAY. The same answer bytes
    // are written before each request.
    for (bool setup : {true, false}) {
        SCOPED_TRACE(setup ? "SETUP" : "PLAY");
        m_handler.calls.clear();
        if (o.answer == "close") {
            // Half-closing the write side gives the client end-of-file on its read. The test's end
            // can still drain what the client wrote.
            shutdown(m_server, SHUT_WR);
        } else {
            Answer(o.answer);
        }
        int rc = setup ? m_client.SendUdpSetup(5000) : m_client.SendPlay(0, 0);
        EXPECT_EQ(rc, setup ? o.setupResult : o.playResult);
        EXPECT_EQ(m_handler.calls, setup ? o.setupCalls : o.playCalls);
        // Discards this round's request bytes so they cannot mix with the next round.
        Sent();
        if (o.answer == "close")
            break;  // the connection is gone for the second request
    }
}

// The tests reuse this CSeq-1 answer for requests of any CSeq, such as the PAUSE with CSeq 2
// below.
const std::string kOk = "RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n";

// In Ok, no filesize gives "size:0" and no timestamp gives -1. A 302 fails a SETUP, but a PLAY
// returns 0 without "begin". Only a SETUP reports "failed". Nine server requests in a row, or more
// than 1100 bytes with no blank line, end the wait with -1.
INSTANTIATE_TEST_SUITE_P(
    Answers, ReceiverOutcomeTest,
    ::testing::Values(
        Outcome{"Ok", kOk, 0, {"size:0", "setup::-1"}, 0, {"begin"}},
        Outcome{"ErrorStatus", "RTSP/1.0 454 Session Not Found\r\nCSeq: 1\r\n\r\n", -1, {"failed"}, -1, {}},
        Outcome{"OtherStatus", "RTSP/1.0 302 Moved\r\nCSeq: 1\r\n\r\n", -1, {"failed"}, 0, {}},
        // A request of the server's own before the answer is dropped.
        Outcome{"ServerRequestFirst", "OPTIONS * RTSP/1.0\r\nCSeq: 9\r\n\r\n" + kOk, 0, {"size:0", "setup::-1"}, 0,
                {"begin"}},
        Outcome{"NineServerRequests", [] {
                    // Nine requests and no answer, so the receiver gives up before reaching an
                    // answer.
                    std::string s;
                    for (int i = 0; i < 9; ++i)
                        s += "OPTIONS * RTSP/1.0\r\nCSeq: 9\r\n\r\n";
                    return s;
                }(),
                -1, {"failed"}, -1, {}},
        // More than the receive buffer holds, with no end to the header.
        Outcome{"Oversize", "RTSP/1.0 200 OK\r\nX: " + std::string(1100, 'x'), -1, {"failed"}, -1, {}},
        Outcome{"Closed", "close", -1, {"failed"}, -1, {}}),
    [](const ::testing::TestParamInfo<Outcome>& info) { return std::string(info.param.name); });

TEST_F(ClientTest, AnswerBytesAfterTheAnswerAreDropped)
{
    // Two answers arrive in one write. The trailing CSeq-5 answer is dropped, so the PAUSE reads
    // the kOk written after the PLAY returns.
    Answer(kOk + "RTSP/1.0 200 OK\r\nCSeq: 5\r\n\r\n");
    EXPECT_EQ(m_client.SendPlay(0, 0), 0);
    Answer(kOk);
    EXPECT_EQ(m_client.SendPause(), 0);
    EXPECT_EQ(m_handler.calls, (std::vector<std::string>{"begin", "pause"}));
}

TEST_F(ClientTest, DownloadSetupAndItsLines)
{
    Answer("RTSP/1.0 200 OK\r\nCSeq: 1\r\nSession: 1\r\nfilesize: 5000\r\nContent-Length: 2\r\n\r\nHD");
    // The port 6000 becomes "client_port=6000-6001" and the delay 3 becomes "Delay:3".
    EXPECT_EQ(m_client.SendTcpDownload(6000, 3), 0);
    EXPECT_EQ(Sent(), "SETUP rtsp://127.0.0.1:554/av_stream RTSP/1.0\r\nCSeq: 1\r\nDownload:1\r\nDelay:3\r\n"
                      "Transport: RTP/AVP/TCP;unicast;client_port=6000-6001\r\nUser-agent: Zorplayer\r\n\r\n");
    // A download SETUP passes the file size with the body in one call, with no separate "size:"
    // call.
    EXPECT_EQ(m_handler.calls, (std::vector<std::string>{"download:HD:5000"}));
}

// The sixth heartbeat in a row without a good answer reports the session
// lost; a good answer starts the count again.
TEST_F(ClientTest, SixthUnansweredHeartbeatIsALostSession)
{
    // Five error answers each return -1 without a report; only the sixth reaches the handler.
    for (int i = 0; i < 5; ++i) {
        Answer("RTSP/1.0 500 Error\r\nCSeq: 1\r\n\r\n");
        EXPECT_EQ(m_client.SendHeartBeat(), -1);
    }
    EXPECT_TRUE(m_handler.calls.empty());
    Answer("RTSP/1.0 500 Error\r\nCSeq: 1\r\n\r\n");
    // The return value is not checked here; only the "lost" report matters.
    m_client.SendHeartBeat();
    EXPECT_EQ(m_handler.calls, (std::vector<std::string>{"lost"}));
    Answer(kOk);
    EXPECT_EQ(m_client.SendHeartBeat(), 0);
    // One 200 answer resets the missed-beat count to zero.
    EXPECT_EQ(m_client.m_missedBeats, 0);
}

TEST_F(ClientTest, SeekRateAndParameters)
{
    Answer(kOk);
    EXPECT_EQ(m_client.SendRandomPlay(30, 0), 0);
    Answer("RTSP/1.0 200 OK\r\nCSeq: 2\r\nScale: 2\r\n\r\n");
    EXPECT_EQ(m_client.SendChangeRate(0, 0, 2), 0);
    Answer("RTSP/1.0 200 OK\r\nCSeq: 3\r\nbri: 1\r\ncon: 2\r\nsat: 3\r\nhue: 4\r\n\r\n");
    int bri = 0, con = 0, sat = 0, hue = 0;
    EXPECT_EQ(m_client.SendGetVideoParams(&bri, &con, &sat, &hue), 0);
    // Packing the values checks that each output got its own value: 1 + 2·10 + 3·100 + 4·1000 =
    // 4321.
    EXPECT_EQ(bri + con * 10 + sat * 100 + hue * 1000, 4321);
    Answer("RTSP/1.0 200 OK\r\nCSeq: 4\r\nContent-Length: 5\r\n\r\nreply");
    char reply[16] = {};
    int replyLength = 0;
    char body[] = "a=1";
    EXPECT_EQ(m_client.SendSetParameter(body, 3, reply, sizeof reply, &replyLength), 0);
    EXPECT_EQ(std::string(reply, static_cast<size_t>(replyLength)), "reply");
    // The "Scale: 2" answer reaches the handler as step 1. The parameter exchanges add no handler
    // calls.
    EXPECT_EQ(m_handler.calls, (std::vector<std::string>{"seek", "rate:1"}));
    std::string sent = Sent();
    EXPECT_NE(sent.find("Range: npt=30.0-"), std::string::npos);
    EXPECT_NE(sent.find("Scale:2"), std::string::npos);
    // The SET_PARAMETER body follows the blank line that ends the header.
    EXPECT_NE(sent.find("\r\n\r\na=1"), std::string::npos);
}

// The exact bytes of each text request, and the send buffer's bound: a text
// of 1023 bytes goes out, one of 1024 is refused whole.
TEST_F(ClientTest, RequestTextsAndTheirBound)
{
    // The session is set directly, so requests that carry one show "S1" without a SETUP first.
    m_client.m_session = "S1";
    static char sdp[] = "v=0\r\n";
    const std::string url = "rtsp://127.0.0.1:554/av_stream";
    const std::string agent = "\r\nUser-agent: Zorplayer\r\n\r\n";
    struct Case {
        std::function<int()> send;
        std::string text;  // after "<method> <url> RTSP/1.0\r\nCSeq: <n>"
    };
    // Per these cases, resume, pause and teardown put the session in a "User-agent:" line and
    // carry no Session line. The heartbeat goes out as an ANNOUNCE with an Accept line.
    const std::pair<std::string, Case> cases[] = {
        {"PLAY", {[&] { return m_client.SendPlay(12, 0); }, "\r\nSession:S1\r\nRange: npt=12.0-" + agent}},
        {"PLAY", {[&] { return m_client.SendRandomPlay(75, 0); }, "\r\nSession:S1\r\nRange: npt=75.0-" + agent}},
        {"RECORD", {[&] { return m_client.SendRecord(9, 0); }, "\r\nSession:S1\r\nRange: npt=9.0-" + agent}},
        {"PLAY",
         {[&] { return m_client.SendChangeRate(3, 0, -4); }, "\r\nSession:S1\r\nScale:-4\r\nRange: npt=3.0-" + agent}},
        {"PLAY", {[&] { return m_client.SendResume(); }, "\r\nUser-agent: S1\r\n\r\n"}},
        {"PAUSE", {[&] { return m_client.SendPause(); }, "\r\nUser-agent: S1\r\n\r\n"}},
        {"TEARDOWN", {[&] { return m_client.SendTeardown(); }, "\r\nUser-agent: S1\r\n\r\n"}},
        {"ANNOUNCE", {[&] { return m_client.SendHeartBeat(); }, "\r\nAccept: application/sdp" + agent}},
        {"ANNOUNCE",
         {[&] { return m_client.SendAnnounce(sdp); },
          "\r\nContent-Type: application/sdp\r\nUser-agent: Zorplayer\r\nContent-Length: 5\r\n\r\nv=0\r\n"}},
        {"DESCRIBE", {[&] { return m_client.SendDescribe(); }, "\r\nAccept: application/sdp" + agent}},
    };
    for (const auto& c : cases) {
        // Read before sending, because each request uses up one CSeq.
        unsigned int cseq = m_client.m_nextCSeq;
        Answer(kOk);
        EXPECT_EQ(c.second.send(), 0) << c.first;
        EXPECT_EQ(Sent(), c.first + " " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq) + c.second.text) << c.first;
    }
    Answer(kOk);
    unsigned int cseq = m_client.m_nextCSeq;
    EXPECT_EQ(m_client.SendOptions(), 0);
    // OPTIONS names "*" instead of the URL and writes "CSeq:" with no space.
    EXPECT_EQ(Sent(), "OPTIONS * RTSP/1.0\r\nCSeq:" + std::to_string(cseq) + "\r\nUser-agent: Zorplayer\r\n\r\n");

    for (size_t size : {1023u, 1024u}) {
        // The tail includes the current CSeq. Its digit count changes the length, so it is rebuilt
        // on each pass.
        std::string tail = " RTSP/1.0\r\nCSeq: " + std::to_string(m_client.m_nextCSeq) + "\r\nUser-agent: S1\r\n\r\n";
        std::string longUrl = "rtsp://h/" + std::string(size - tail.size() - 9 - 9, 'u');
        m_client.URL(longUrl.c_str());
        Answer(kOk);
        // The 1023-byte text is expected to go out and the 1024-byte one to be refused whole: -1
        // and nothing written.
        bool fits = size < CRtspClient::kBufSize;
        EXPECT_EQ(m_client.SendTeardown(), fits ? 0 : -1) << size;
        std::string sent = Sent();
        EXPECT_EQ(sent, fits ? "TEARDOWN " + longUrl + tail : "") << size;
        EXPECT_EQ(sent.size(), fits ? size : 0u);
    }
}

TEST_F(ClientTest, RequestWithALineBreakIsNotWritten)
{
    // A URL holding CR LF makes the send fail with -1 before any byte is written, and the handler
    // is not called.
    m_client.URL("rtsp://h/x\r\nX: 1");
    EXPECT_EQ(m_client.SendPlay(0, 0), -1);
    EXPECT_EQ(Sent(), "");
    EXPECT_TRUE(m_handler.calls.empty());
}

}  // namespace
