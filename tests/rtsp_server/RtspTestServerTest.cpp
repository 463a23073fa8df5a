// The bundled RTSP server driven over plain sockets: answers, UDP and TCP
// media, downloads, scripted misbehaviour and shutdown.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "RtspTestServer.h"
#include "Socket.h"
#include "TestUtil.h"

using testsrv::Config;
using testsrv::Reply;
using testsrv::Request;
using testsrv::Rule;
using testsrv::RtspTestServer;

namespace {

// A socket of the test; closed on scope exit.
struct Sock {
    int fd = -1;
    // SOCK_CLOEXEC keeps the descriptor from being inherited across exec; fd stays -1 if socket()
    // fails, and the destructor then skips close.
    explicit Sock(int type) : fd(socket(AF_INET, type | SOCK_CLOEXEC, 0)) {}
    ~Sock() { if (fd >= 0) close(fd); }
    // Copying is deleted so that two objects never close the same descriptor.
    Sock(const Sock&) = delete;
    Sock& operator=(const Sock&) = delete;

    bool Connect(unsigned short port)
    {
        sockaddr_in a = testsrv::LoopbackAddress(port);
        return connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    }
    // Port 0 lets the kernel pick a free loopback port, and getsockname reads the chosen one back.
    // Returns 0 if either call fails, which callers can test against.
    unsigned short Bind()
    {
        sockaddr_in a = testsrv::LoopbackAddress(0);
        socklen_t len = sizeof(a);
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return 0;
        return ntohs(a.sin_port);
    }
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE. On a
    // short send the ASSERT returns only from this function.
    void Send(const std::string& text) { ASSERT_EQ(send(fd, text.data(), text.size(), MSG_NOSIGNAL), (ssize_t)text.size()); }
    // One recv after waiting up to ms; "" on time-out, and `closed` set on EOF.
    std::string ReadSome(int ms, bool* closed = nullptr)
    {
        pollfd p{fd, POLLIN, 0};
        // A time-out or a poll error returns "" without setting closed; callers read that as
        // quiet, not EOF.
        if (poll(&p, 1, ms) != 1)
            return {};
        char buf[65536];
        ssize_t n = recv(fd, buf, sizeof(buf), 0);
        // A recv error also counts as closed, not only a clean EOF.
        if (n <= 0 && closed)
            *closed = true;
        return n > 0 ? std::string(buf, n) : std::string();
    }
    // Reads until `want` bytes arrived, EOF, or 10 s pass.
    std::string ReadBytes(std::size_t want)
    {
        std::string got;
        bool closed = false;
        while (got.size() < want && !closed) {
            std::string part = ReadSome(10000, &closed);
            // Stops at the first 10 s without data and returns the short result, so the caller's
            // comparison fails instead of hanging.
            if (part.empty() && !closed)
                break;
            got += part;
        }
        return got;
    }
    // Reads one whole answer: header block, then Content-Length body bytes.
    std::string ReadAnswer()
    {
        std::string got;
        bool closed = false;
        while (!closed) {
            // Until the blank line has arrived, the body length is unknown and more is read.
            std::size_t end = got.find("\r\n\r\n");
            if (end != std::string::npos) {
                // Borrows the request type's header look-up over the bytes read so far.
                Request r{0, "", "", got};
                // Example: a blank line found at offset 40 with Content-Length 12 gives want = 40
                // + 4 + 12 = 56. A missing header counts as 0, so the answer ends at the blank
                // line; a non-numeric value makes stoul throw.
                std::size_t want = end + 4 + std::stoul(r.Header("Content-Length").value_or("0"));
                // Bytes beyond want that came in the same recv are returned too; they are not kept
                // for the next call.
                if (got.size() >= want)
                    return got;
            }
            std::string part = ReadSome(10000, &closed);
            if (part.empty() && !closed)
                break;
            got += part;
        }
        return got;
    }
    std::string Exchange(const std::string& request)
    {
        Send(request);
        return ReadAnswer();
    }
};

// An answer viewed through the request type's header look-up.
Request View(const std::string& answer) { return Request{0, "", "", answer}; }
// Without a CRLF, find gives npos and the whole text is returned; "" gives "".
std::string StatusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

const std::string kUrl = "rtsp://127.0.0.1/av_stream";

// Asks for the port pair port and port + 1; port 10000 gives "client_port=10000-10001". Extra
// headers must each end in CRLF and go in before Transport.
std::string SetupText(int cseq, const std::string& transport, unsigned short port, const std::string& extra = {})
{
    return "SETUP " + kUrl + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq) + "\r\n" + extra + "Transport: " + transport +
           ";unicast;client_port=" + std::to_string(port) + "-" + std::to_string(port + 1) +
           "\r\nUser-agent: Zorplayer\r\n\r\n";
}

// The final CRLF closes the header block; these requests carry no body.
std::string Simple(const std::string& method, int cseq, const std::string& extra = {})
{
    return method + " " + kUrl + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq) + "\r\n" + extra + "\r\n";
}

unsigned short ServerPort(const std::string& answer)
{
    std::string t = View(answer).Header("Transport").value_or("");
    std::size_t pos = t.find("server_port=");
    // "server_port=" is 12 characters. stoul stops at the first non-digit, so
    // "server_port=6970-6971" yields 6970. Gives 0 when the header or the key is absent.
    return pos == std::string::npos ? 0 : static_cast<unsigned short>(std::stoul(t.substr(pos + 12)));
}

unsigned Be16(const std::string& s, std::size_t at)
{
    // Casting to unsigned char keeps bytes of 0x80 and above from sign-extending; bytes 0x01 0x02
    // give 258. Offset 2 of an RTP packet is its sequence number.
    return (static_cast<unsigned char>(s[at]) << 8) | static_cast<unsigned char>(s[at + 1]);
}

// Reads until the peer closes; false if it stays open 10 s without data.
bool ReadsToEnd(Sock& s)
{
    bool closed = false;
    // Data keeps the loop going; only EOF returns true.
    while (!closed)
        if (s.ReadSome(10000, &closed).empty() && !closed)
            return false;
    return true;
}

// A started server, a control connection to it and a bound UDP media socket.
struct Session {
    // Declaration order matters: udp is built before udpPort calls Bind on it. Destruction runs in
    // reverse, so both sockets close before the server is destroyed.
    RtspTestServer srv;
    Sock ctl{SOCK_STREAM};
    Sock udp{SOCK_DGRAM};
    unsigned short udpPort = udp.Bind();
    explicit Session(Config config = Config()) : srv(std::move(config)) {}
    // Short-circuits, so no connect is tried when the server fails to start.
    bool Start() { return srv.Start() && ctl.Connect(srv.Port()); }
};

// Twenty packets, 1 ms apart; the tests expect 200 bytes per packet, 12 more than packetSize.
Config Small()
{
    Config c;
    c.packetCount = 20;
    c.packetSize = 188;
    c.packetIntervalMs = 1;
    return c;
}

}  // namespace

TEST(RtspTestServer, UdpSetupPlayAnswersAndSendsNumberedRtp)
{
    Config config = Small();
    // Both values are expected back in the SETUP answer as the filesize and timestamp headers.
    config.fileSize = 1234;
    config.timestamp = 77;
    Session s(config);
    ASSERT_TRUE(s.Start());
    RtspTestServer& srv = s.srv;
    Sock& ctl = s.ctl;
    Sock& media = s.udp;
    unsigned short clientPort = s.udpPort;

    const std::string setup = SetupText(1, "RTP/AVP/UDP", clientPort);
    std::string a = ctl.Exchange(setup);
    EXPECT_EQ(StatusLine(a), "RTSP/1.0 200 OK");
    Request v = View(a);
    EXPECT_EQ(v.Header("CSeq").value_or(""), "1");
    EXPECT_EQ(v.Header("Session").value_or(""), "20251212;timeout=60");
    EXPECT_EQ(v.Header("filesize").value_or(""), "1234");
    EXPECT_EQ(v.Header("timestamp").value_or(""), "77");
    // The SETUP answer's body is the 40-byte default header.
    EXPECT_EQ(v.Body(), Config::DefaultHeader());
    EXPECT_EQ(v.Body().size(), 40u);
    unsigned short serverPort = ServerPort(a);
    // A non-zero port shows that the Transport answer carried server_port.
    EXPECT_NE(serverPort, 0);
    EXPECT_NE(v.Header("Transport")->find("RTP/AVP/UDP;unicast;client_port="), std::string::npos);

    const std::string play = Simple("PLAY", 2, "Session:20251212;timeout=60\r\nRange: npt=0.0-\r\n");
    a = ctl.Exchange(play);
    EXPECT_EQ(StatusLine(a), "RTSP/1.0 200 OK");
    EXPECT_EQ(View(a).Header("Range").value_or(""), "npt=0.0-");

    std::string received;
    // Twenty is the packetCount from Small.
    for (unsigned i = 0; i < 20; ++i) {
        pollfd p{media.fd, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 10000), 1) << i;
        char buf[2048];
        sockaddr_in from{};
        socklen_t len = sizeof(from);
        ssize_t n = recvfrom(media.fd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &len);
        // Each datagram holds one whole 200-byte packet.
        ASSERT_EQ(n, 200);
        std::string pkt(buf, n);
        EXPECT_EQ(static_cast<unsigned char>(pkt[0]), 0x80u);  // RTP version 2
        // Sequence numbers start at 0 and rise by one per packet.
        EXPECT_EQ(Be16(pkt, 2), i);                              // loopback keeps the order
        // Media comes from the server_port announced in the SETUP answer, on loopback.
        EXPECT_EQ(ntohs(from.sin_port), serverPort);
        EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
        received += pkt;
    }
    // The server's record can lag behind what the socket delivered; wait until it covers every
    // received byte before comparing.
    ASSERT_TRUE(srv.WaitForMediaBytes(received.size()));
    EXPECT_EQ(srv.SentMedia(), received);
    EXPECT_EQ(srv.MediaPackets(), 20u);

    auto reqs = srv.Requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].text, setup);
    EXPECT_EQ(reqs[1].text, play);
    // The PLAY came over the first control connection, which the server numbers 1.
    EXPECT_EQ(reqs[1].connection, 1);
    EXPECT_EQ(srv.ClientPorts(), std::vector<unsigned short>{clientPort});
}

TEST(RtspTestServer, TcpMediaArrivesOnTheAcceptedConnectionAndPausesAndResumes)
{
    Config config = Small();
    config.packetCount = 0;  // until paused
    Session s(config);
    ASSERT_TRUE(s.Start());
    RtspTestServer& srv = s.srv;
    Sock& ctl = s.ctl;
    // With TCP the client port goes unused; media flows over a separate connection to server_port.
    std::string a = ctl.Exchange(SetupText(1, "RTP/AVP/TCP", 10000));
    ASSERT_EQ(StatusLine(a), "RTSP/1.0 200 OK");
    Sock media(SOCK_STREAM);
    ASSERT_TRUE(media.Connect(ServerPort(a)));
    // Wait until the server has accepted the media connection, so PLAY has somewhere to send.
    ASSERT_TRUE(testutil::WaitUntil([&] { return srv.MediaConnections() == 1; }));

    a = ctl.Exchange(Simple("PLAY", 2, "Scale:-4\r\nRange: npt=0.0-\r\n"));
    EXPECT_EQ(View(a).Header("Scale").value_or(""), "-4");
    // At least ten packets have gone out before the pause.
    ASSERT_TRUE(srv.WaitForMediaBytes(10 * 200));
    ASSERT_EQ(StatusLine(ctl.Exchange(Simple("PAUSE", 3))), "RTSP/1.0 200 OK");
    // Once paused nothing more comes; what was sent arrived byte for byte.
    std::string got;
    // Reads until 300 ms pass with no data; packets still in flight at PAUSE land here.
    for (std::string part; !(part = media.ReadSome(300)).empty();)
        got += part;
    // Taken after the quiet period, so it includes everything sent before the pause took effect.
    std::uint64_t sent = srv.MediaBytes();
    EXPECT_EQ(got.size(), sent);
    EXPECT_EQ(got, srv.SentMedia());
    EXPECT_EQ(got.size() % 200, 0u);
    // On TCP the packets come back to back with no framing between them, numbered from 0.
    for (std::size_t off = 0; off + 200 <= got.size(); off += 200)
        ASSERT_EQ(Be16(got, off + 2), off / 200);

    ctl.Exchange(Simple("PLAY", 4));  // resume
    // Resuming must add at least five more packets to the count from before the pause.
    ASSERT_TRUE(srv.WaitForMediaBytes(sent + 5 * 200));
    ASSERT_EQ(StatusLine(ctl.Exchange(Simple("TEARDOWN", 5))), "RTSP/1.0 200 OK");
    // TEARDOWN must close the media connection.
    EXPECT_TRUE(ReadsToEnd(media));
}

TEST(RtspTestServer, DownloadSendsTheRecordingThenHoldsTheConnectionUntilTeardown)
{
    Config config;
    // 3 MiB and 17 bytes, far more than one 64 KiB recv, so ReadBytes must gather many reads.
    config.downloadSize = 3 * 1024 * 1024 + 17;
    config.downloadAtOnce = false;
    Session s(config);
    ASSERT_TRUE(s.Start());
    RtspTestServer& srv = s.srv;
    Sock& ctl = s.ctl;
    std::string a = ctl.Exchange(SetupText(1, "RTP/AVP/TCP", 10002, "Download:1\r\nDelay:3\r\n"));
    ASSERT_EQ(StatusLine(a), "RTSP/1.0 200 OK");
    // filesize counts the 40-byte header plus the recording: 40 + 3145745 = 3145785.
    EXPECT_EQ(View(a).Header("filesize").value_or(""), std::to_string(40 + config.downloadSize));
    EXPECT_EQ(View(a).Body().size(), 40u);
    Sock media(SOCK_STREAM);
    ASSERT_TRUE(media.Connect(ServerPort(a)));
    EXPECT_TRUE(media.ReadSome(200).empty());  // held until released
    srv.StartMedia();
    const std::string expected = RtspTestServer::Recording(config);
    ASSERT_EQ(expected.size(), config.downloadSize);
    std::string got = media.ReadBytes(expected.size());
    // EXPECT_TRUE on == keeps a failure from printing megabytes of both values.
    EXPECT_TRUE(got == expected);
    EXPECT_TRUE(srv.SentMedia() == expected);
    EXPECT_TRUE(media.ReadSome(200).empty());  // still open, nothing more
    ctl.Exchange(Simple("TEARDOWN", 2));
    EXPECT_TRUE(ReadsToEnd(media));
    // The server records the SETUP headers as received, including Delay.
    EXPECT_EQ(srv.WaitForMethod("SETUP")->Header("Delay").value_or(""), "3");
}

TEST(RtspTestServer, AnswersOptionsAndSetParameter)
{
    Config config;
    config.paramReply = "result: ok";
    Session s(config);
    ASSERT_TRUE(s.Start());
    RtspTestServer& srv = s.srv;
    Sock& ctl = s.ctl;
    std::string a = ctl.Exchange(Simple("OPTIONS", 1));  // get video parameters
    // Defaults reported before any values are set.
    EXPECT_EQ(View(a).Header("bri").value_or(""), "50");
    EXPECT_EQ(View(a).Header("hue").value_or(""), "80");
    // An OPTIONS that carries these headers sets the values that later OPTIONS answers report.
    a = ctl.Exchange(Simple("OPTIONS", 2, "bri: 1\r\ncon: -2\r\nsat: 3\r\nhue: 4\r\n"));
    EXPECT_EQ(StatusLine(a), "RTSP/1.0 200 OK");
    a = ctl.Exchange(Simple("OPTIONS", 3));
    EXPECT_EQ(View(a).Header("con").value_or(""), "-2");
    EXPECT_EQ(View(a).Header("sat").value_or(""), "3");
    a = ctl.Exchange(Simple("OPTIONS", 4, "command: 21\r\nparam1: 4294967295\r\n"));
    // An exact match: this answer holds only the status line and CSeq.
    EXPECT_EQ(a, "RTSP/1.0 200 OK\r\nCSeq: 4\r\n\r\n");
    // An asterisk URI and a CSeq with no blank after the colon.
    a = ctl.Exchange("OPTIONS * RTSP/1.0\r\nCSeq:5\r\nUser-agent: Zorplayer\r\n\r\n");
    EXPECT_EQ(View(a).Header("CSeq").value_or(""), "5");
    EXPECT_TRUE(View(a).Header("Public"));
    // The 12-byte body is taken by its Content-length, and the configured paramReply comes back as
    // the answer's body.
    a = ctl.Exchange(Simple("SET_PARAMETER", 6, "Content-length: 12\r\n") + "param: value");
    EXPECT_EQ(View(a).Body(), "result: ok");
    EXPECT_EQ(srv.WaitForMethod("SET_PARAMETER")->Body(), "param: value");
    a = ctl.Exchange(Simple("ANNOUNCE", 7, "Accept: application/sdp\r\n"));
    EXPECT_EQ(StatusLine(a), "RTSP/1.0 200 OK");
    // An unknown method is answered with 501.
    EXPECT_EQ(StatusLine(ctl.Exchange(Simple("FLY", 8))), "RTSP/1.0 501 Not Implemented");
}

// Each scripted reply against what the client sees of it.
TEST(RtspTestServer, ScriptedRepliesMisbehaveAsAsked)
{
    // The answer a PLAY with CSeq 1 gets when no rule applies.
    const std::string normal = "RTSP/1.0 200 OK\r\nCSeq: 1\r\nSession: 20251212\r\n\r\n";
    struct Case {
        const char* name;
        Reply reply;
        // The "split" case reads at most 5 bytes first, then at most 20 - 5 = 15.
        std::vector<std::size_t> firstReads;  // upper bounds of the first reads, when they matter
        std::string whole;                    // everything until close or quiet
        bool closes;
    };
    Reply extra;
    // Per the expected text, CSeq is dropped and "session: other" takes the place of the Session
    // header, so header names match regardless of case.
    extra.extraHeaders = "X-Extra: 1\r\nsession: other\r\n";
    extra.dropHeaders = {"CSeq"};
    const Case cases[] = {
        {"status", Reply::Status(454), {}, "RTSP/1.0 454 Session Not Found\r\nCSeq: 1\r\n\r\n", false},
        {"reason", Reply::Status(302, "Moved Temporarily"), {}, "RTSP/1.0 302 Moved Temporarily\r\nCSeq: 1\r\n\r\n", false},
        {"unknown", Reply::Status(299), {}, "RTSP/1.0 299 Unknown\r\nCSeq: 1\r\n\r\n", false},
        {"silent", Reply::Silent(), {}, "", false},
        {"close mid-answer", Reply::CloseAfter(10), {}, normal.substr(0, 10), true},
        {"close at once", Reply::CloseAfter(0), {}, "", true},
        {"split", Reply::Split({5, 20}, 150), {5, 15}, normal, false},
        {"trickle", Reply::Trickle(30), {normal.size() - 1}, normal, false},
        {"extra headers", extra, {}, "RTSP/1.0 200 OK\r\nsession: other\r\nX-Extra: 1\r\n\r\n", false},
        {"request first", Reply::Prefix("GET_PARAMETER rtsp://c RTSP/1.0\r\nCSeq: 9\r\n\r\n"), {},
         "GET_PARAMETER rtsp://c RTSP/1.0\r\nCSeq: 9\r\n\r\n" + normal, false},
        {"raw", Reply::Raw("ANNOUNCE rtsp://c RTSP/1.0\r\nCSeq: 1\r\n\r\n"), {}, "ANNOUNCE rtsp://c RTSP/1.0\r\nCSeq: 1\r\n\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        ASSERT_TRUE(s.Start());
        RtspTestServer& srv = s.srv;
        Sock& ctl = s.ctl;
        // The rule covers only the first PLAY, used once, so the second PLAY below gets the normal
        // answer.
        srv.AddRule({"PLAY", 0, 1, 1, c.reply});
        ctl.Send(Simple("PLAY", 1));
        std::string got;
        for (std::size_t want : c.firstReads) {
            std::string part = ctl.ReadSome(10000);
            // A late reader may see fewer segments, never a larger first one.
            EXPECT_GE(part.size(), 1u);
            EXPECT_LE(part.size(), want);
            got += part;
        }
        bool closed = false;
        // When a close is expected, waits up to 10 s to see the EOF; otherwise 400 ms of quiet
        // marks the end.
        for (std::string part; !(part = ctl.ReadSome(c.closes ? 10000 : 400, &closed)).empty();)
            got += part;
        EXPECT_EQ(got, c.whole);
        EXPECT_EQ(closed, c.closes);
        // The rule applied once: the next PLAY gets the normal answer, unless closed.
        if (!c.closes) {
            EXPECT_EQ(StatusLine(ctl.Exchange(Simple("PLAY", 2))), "RTSP/1.0 200 OK");
        }
    }
}

TEST(RtspTestServer, OversizeAnswerAndHeartbeatsIgnoredFromTheThird)
{
    Session s;
    ASSERT_TRUE(s.Start());
    RtspTestServer& srv = s.srv;
    Sock& ctl = s.ctl;
    // The padded answer must still keep the default 40-byte body.
    srv.AddRule({"SETUP", 0, 1, 1, Reply::Oversize(2000)});
    // Silences every ANNOUNCE from the third one on; -1 sets no limit on uses.
    srv.AddRule({"ANNOUNCE", 0, 3, -1, Reply::Silent()});
    std::string a = ctl.Exchange(SetupText(1, "RTP/AVP/UDP", 10000));
    EXPECT_GE(a.size(), 2000u);
    EXPECT_EQ(View(a).Body(), Config::DefaultHeader());
    for (int i = 1; i <= 4; ++i) {
        ctl.Send(Simple("ANNOUNCE", 1 + i, "Accept: application/sdp\r\n"));
        // The wait is shorter where silence is expected, so the loop doesn't block for 10 s.
        std::string answer = ctl.ReadSome(i < 3 ? 10000 : 300);
        EXPECT_EQ(answer.empty(), i >= 3) << i;
    }
    // Unanswered requests are still recorded and counted.
    EXPECT_EQ(srv.CountMethod("ANNOUNCE"), 4);
    // Rule by request number: the sixth request of the server.
    srv.AddRule({"", 6, 1, -1, Reply::Status(500)});
    EXPECT_EQ(StatusLine(ctl.Exchange(Simple("PAUSE", 6))), "RTSP/1.0 500 Internal Server Error");
    EXPECT_EQ(srv.WaitForRequest(6)->method, "PAUSE");
}

TEST(RtspTestServer, ServerRequestBadRequestAndManualMedia)
{
    Config config = Small();
    // PLAY alone must not start media; StartMedia does that below.
    config.mediaOnPlay = false;
    Session s(config);
    ASSERT_TRUE(s.Start());
    RtspTestServer& srv = s.srv;
    Sock& ctl = s.ctl;
    Sock& media = s.udp;
    unsigned short port = s.udpPort;
    ctl.Exchange(SetupText(1, "RTP/AVP/UDP", port));
    ctl.Exchange(Simple("PLAY", 2));
    EXPECT_TRUE(media.ReadSome(200).empty());
    srv.StartMedia();
    EXPECT_FALSE(media.ReadSome(10000).empty());
    srv.StopMedia();

    const std::string own = "SET_PARAMETER rtsp://client RTSP/1.0\r\nCSeq: 99\r\n\r\n";
    // A server-initiated request on the control connection; with no Content-Length, ReadAnswer
    // stops at the blank line.
    ASSERT_TRUE(srv.SendToClient(own));
    EXPECT_EQ(ctl.ReadAnswer(), own);

    // A malformed request line gets 400, and then the server closes the connection.
    ctl.Send("NOT A REQUEST\r\n\r\n");
    EXPECT_EQ(StatusLine(ctl.ReadSome(10000)), "RTSP/1.0 400 Bad Request");
    EXPECT_TRUE(ReadsToEnd(ctl));
    // The bad request is not counted as a PLAY.
    EXPECT_EQ(srv.CountMethod("PLAY"), 1);
}

TEST(RtspTestServer, SendsThePacketsOfAMediaFile)
{
    // mkstemp replaces the XXXXXX and creates the file.
    char path[] = "/tmp/rtsp_media_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Two packets of 15 and 304 bytes.
    const std::vector<std::string> packets = {std::string("\x80\x60\x00\x07") + std::string(8, 'h') + "abc",
                                              std::string("\x80\x60\x00\x08") + std::string(300, 'z')};
    std::string file;
    for (const std::string& p : packets)
        file += std::string(1, char(p.size() >> 8)) + char(p.size() & 0xFF) + p;
    ASSERT_EQ(write(fd, file.data(), file.size()), (ssize_t)file.size());
    close(fd);
    Config config;
    config.mediaFile = path;
    Session s(config);
    bool started = s.Start();
    // The file is removed before the ASSERT, so it goes even when Start fails. The rest of the
    // test relies on Start having opened or read it.
    unlink(path);
    ASSERT_TRUE(started);
    Sock& ctl = s.ctl;
    Sock& media = s.udp;
    unsigned short port = s.udpPort;
    ctl.Exchange(SetupText(1, "RTP/AVP/UDP", port));
    ctl.Exchange(Simple("PLAY", 2));
    // Each packet arrives as one datagram, as stored, without its length prefix.
    for (const std::string& p : packets)
        EXPECT_EQ(media.ReadSome(10000), p);
    EXPECT_TRUE(media.ReadSome(200).empty());

    Config missing;
    missing.mediaFile = "/nonexistent/media";
    // A media file that cannot be found makes Start fail.
    EXPECT_FALSE(RtspTestServer(missing).Start());
}

TEST(RtspTestServer, StopClosesEveryConnectionAndJoins)
{
    Config config = Small();
    config.packetCount = 0;
    RtspTestServer srv(config);
    // Every PAUSE goes unanswered, so b's request stays pending.
    srv.AddRule({"PAUSE", 0, 1, -1, Reply::Silent()});
    ASSERT_TRUE(srv.Start());
    // A second Start fails while the server is already running.
    EXPECT_FALSE(srv.Start());
    Sock a(SOCK_STREAM), b(SOCK_STREAM);
    ASSERT_TRUE(a.Connect(srv.Port()));
    ASSERT_TRUE(b.Connect(srv.Port()));
    std::string answer = a.Exchange(SetupText(1, "RTP/AVP/TCP", 10000));
    Sock media(SOCK_STREAM);
    ASSERT_TRUE(media.Connect(ServerPort(answer)));
    a.Exchange(Simple("PLAY", 2));
    b.Send(Simple("PAUSE", 1));  // never answered
    // Once the PAUSE is recorded, b's connection has surely been accepted.
    ASSERT_TRUE(srv.WaitForMethod("PAUSE"));
    // Counts the control connections a and b; the media connection is not counted here.
    EXPECT_EQ(srv.OpenConnections(), 2);
    srv.DropConnections();
    EXPECT_EQ(srv.OpenConnections(), 0);
    EXPECT_TRUE(ReadsToEnd(a));
    EXPECT_TRUE(ReadsToEnd(b));
    // Dropping connections also closes the media connection.
    EXPECT_TRUE(ReadsToEnd(media));
    // The server still listens; Stop then ends it all.
    Sock c(SOCK_STREAM);
    ASSERT_TRUE(c.Connect(srv.Port()));
    // Wait until the server has accepted c, so Stop has an open connection to close.
    ASSERT_TRUE(testutil::WaitUntil([&] { return srv.OpenConnections() == 1; }));
    srv.Stop();
    EXPECT_TRUE(ReadsToEnd(c));
    Sock d(SOCK_STREAM);
    // After Stop nothing listens on the port any more.
    EXPECT_FALSE(d.Connect(srv.Port()));
    // SETUP, PLAY and PAUSE.
    EXPECT_EQ(srv.Requests().size(), 3u);  // records outlive the server
}
