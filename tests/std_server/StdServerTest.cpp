// The standard RTSP test server, checked from the wire: descriptions,
// authentication, sessions over interleaved TCP and UDP, and an independent
// client (FFmpeg) as a peer.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "RawRtspClient.h"
#include "StdRtspServer.h"
#include "TestUtil.h"
#include "rtspmsg/ControlUrl.h"
#include "rtspmsg/HeaderText.h"
#include "rtspmsg/RtspAuth.h"
#include "rtspmsg/SdpSession.h"
#include "rtspmsg/UrlUserInfo.h"

namespace {

void StartServer(testutil::StdRtspServer& server)
{
    // A fatal assertion returns only from this helper, so the calling test goes on after recording
    // the failure.
    ASSERT_TRUE(server.Start()) << server.Error();
}

std::unique_ptr<CRtspMsg> Describe(RawRtspClient& client, const std::string& url)
{
    return client.Request("DESCRIBE", url, "Accept: application/sdp\r\n");
}

bool ParseSdp(const CRtspMsg& answer, CSdpSession& sdp)
{
    // An answer without a body fails before parsing.
    return answer.m_content != nullptr && sdp.Parse(answer.m_content, static_cast<size_t>(answer.m_contentLength));
}

// The session identifier of a SETUP answer, without its parameters.
std::string SessionId(const CRtspMsg& answer)
{
    std::string session;
    rtspmsg::HeaderText(answer, "Session", session);
    // "12345678;timeout=10" gives "12345678"; with no ';' the whole value is kept.
    return session.substr(0, session.find(';'));
}

// Connects, describes `url` and sets up its first video track with
// `transport`; the SETUP answer, or null when a step fails. The session is kept.
std::unique_ptr<CRtspMsg> SetUpVideo(RawRtspClient& client, int port, const std::string& url, const std::string& transport,
                                     CSdpSession& sdp, std::string& base)
{
    std::unique_ptr<CRtspMsg> answer;
    // Each step runs only if the one before succeeded; the DESCRIBE answer is kept for the base
    // URL.
    if (!client.Connect(port) || !(answer = Describe(client, url)) || !ParseSdp(*answer, sdp) || sdp.FirstVideo() == nullptr)
        return nullptr;
    // The base is derived from the DESCRIBE answer and the request URL; the tests expect url +
    // "/".
    base = CControlUrl::Base(*answer, url);
    answer = client.Request("SETUP", sdp.FirstVideo()->ControlUrl(base), "Transport: " + transport + "\r\n");
    if (RawRtspClient::Status(answer.get()) != 200)
        return nullptr;
    // Storing the identifier makes every later Request carry a Session header.
    client.session = SessionId(*answer);
    return answer;
}

// RTP sequence numbers of the payloads, which must follow one another.
bool Consecutive(const std::vector<std::string>& packets)
{
    for (size_t i = 1; i < packets.size(); ++i) {
        const auto seq = [&packets](size_t k) {
            // RTP bytes 2 and 3 hold the sequence number big-endian: 0x01 0x00 gives 256.
            return static_cast<uint16_t>(static_cast<uint8_t>(packets[k][2]) << 8 | static_cast<uint8_t>(packets[k][3]));
        };
        // The 16-bit cast lets 65535 followed by 0 count as consecutive.
        if (packets[i].size() < 12 || static_cast<uint16_t>(seq(i - 1) + 1) != seq(i))
            return false;
    }
    return true;
}

TEST(StdServer, DescribeGivesTheStreams)
{
    // With --audio each mount is expected to offer video as stream=0 and PCMU audio as stream=1.
    testutil::StdRtspServer server({"--audio"});
    StartServer(server);
    ASSERT_EQ(server.Urls(), (std::vector<std::string>{server.Url("/h264"), server.Url("/mjpeg")}));
    const struct {
        const char* path;
        const char* encoding;
    } mounts[] = {{"/h264", "H264"}, {"/mjpeg", "JPEG"}};
    for (const auto& m : mounts) {
        SCOPED_TRACE(m.path);
        RawRtspClient client;
        ASSERT_TRUE(client.Connect(server.Port()));
        const std::string url = server.Url(m.path);
        std::unique_ptr<CRtspMsg> answer = Describe(client, url);
        ASSERT_EQ(RawRtspClient::Status(answer.get()), 200);
        CSdpSession sdp;
        ASSERT_TRUE(ParseSdp(*answer, sdp));
        const std::string base = CControlUrl::Base(*answer, url);
        EXPECT_EQ(base, url + "/");
        ASSERT_NE(sdp.FirstVideo(), nullptr);
        EXPECT_EQ(sdp.FirstVideo()->FirstFormat()->encoding, m.encoding);
        EXPECT_EQ(sdp.FirstVideo()->ControlUrl(base), url + "/stream=0");
        ASSERT_NE(sdp.FirstAudio(), nullptr);
        EXPECT_EQ(sdp.FirstAudio()->FirstFormat()->encoding, "PCMU");
        EXPECT_EQ(sdp.FirstAudio()->ControlUrl(base), url + "/stream=1");
    }
    RawRtspClient client;
    ASSERT_TRUE(client.Connect(server.Port()));
    // An unknown mount must answer 404.
    EXPECT_EQ(RawRtspClient::Status(Describe(client, server.Url("/none")).get()), 404);
}

TEST(StdServer, AuthenticationIsEnforced)
{
    for (const char* scheme : {"basic", "digest"}) {
        SCOPED_TRACE(scheme);
        // The password contains '@' and a space, so in URL user info it must be written as %40 and
        // %20.
        testutil::StdRtspServer server({"--auth", scheme, "--user", "viewer", "--password", "p@ss word"});
        StartServer(server);
        const std::string url = server.Url("/h264");
        for (const char* password : {"p%40ss%20word", "wrong"}) {
            // The first password is the encoded form; the test expects it to authenticate, so it
            // must be decoded back to the server's password.
            CUrlUserInfo info(server.Url("/h264", std::string("viewer:") + password).c_str());
            ASSERT_TRUE(info.m_hasUser);
            // The user info is removed from the URL, leaving the plain server URL.
            ASSERT_EQ(info.m_url, url);
            CRtspAuth auth(info.m_user, info.m_password);
            RawRtspClient client;
            client.auth = &auth;
            ASSERT_TRUE(client.Connect(server.Port()));
            std::unique_ptr<CRtspMsg> answer = Describe(client, url);
            // The first DESCRIBE carries no credentials and must be challenged; TakeChallenges
            // arms `auth` so Request adds Authorization next time.
            ASSERT_EQ(RawRtspClient::Status(answer.get()), 401);
            ASSERT_TRUE(auth.TakeChallenges(*answer));
            EXPECT_EQ(auth.IsDigest(), std::string(scheme) == "digest");
            answer = Describe(client, url);
            if (std::string(password) == "wrong") {
                EXPECT_EQ(RawRtspClient::Status(answer.get()), 401);
                EXPECT_FALSE(auth.TakeChallenges(*answer));  // refused, not retried
            } else {
                EXPECT_EQ(RawRtspClient::Status(answer.get()), 200);
                CSdpSession sdp;
                EXPECT_TRUE(ParseSdp(*answer, sdp));
            }
        }
    }
}

// SETUP with interleaved TCP, PLAY, media on channel 0 between answers,
// TEARDOWN: all on the one connection, the session timeout as asked.
TEST(StdServer, InterleavedSession)
{
    testutil::StdRtspServer server({"--timeout", "10", "--transport", "tcp"});
    StartServer(server);
    RawRtspClient client;
    CSdpSession sdp;
    std::string base;
    std::unique_ptr<CRtspMsg> answer =
        SetUpVideo(client, server.Port(), server.Url("/h264"), "RTP/AVP/TCP;unicast;interleaved=0-1", sdp, base);
    ASSERT_NE(answer, nullptr);
    std::string session;
    ASSERT_TRUE(rtspmsg::HeaderText(*answer, "Session", session));
    // The --timeout value must come back as a Session parameter.
    EXPECT_NE(session.find(";timeout=10"), std::string::npos) << session;
    ASSERT_EQ(RawRtspClient::Status(client.Request("PLAY", sdp.AggregateUrl(base), "Range: npt=0-\r\n").get()), 200);
    // Channel 0 carries RTP as negotiated by interleaved=0-1.
    ASSERT_TRUE(client.ReadFrames(0, 60));
    // The top two bits of the first byte hold the version.
    EXPECT_EQ(static_cast<uint8_t>(client.frames[0][0][0]) >> 6, 2);     // RTP version
    EXPECT_EQ(static_cast<uint8_t>(client.frames[0][0][1]) & 0x7f, 96);  // payload type
    EXPECT_TRUE(Consecutive(client.frames[0]));
    // Keep-alive and teardown answered among the media.
    EXPECT_EQ(RawRtspClient::Status(client.Request("GET_PARAMETER", sdp.AggregateUrl(base)).get()), 200);
    EXPECT_EQ(RawRtspClient::Status(client.Request("TEARDOWN", sdp.AggregateUrl(base)).get()), 200);
    // Checked again because the keep-alive and teardown answers arrived among frames, which must
    // still be in order with none lost.
    EXPECT_TRUE(Consecutive(client.frames[0]));
}

TEST(StdServer, UdpSession)
{
    testutil::StdRtspServer server({"--transport", "udp"});
    StartServer(server);
    // An even port pair, bound before the server is told about it.
    int rtp = -1;
    unsigned short port = 0;
    // FreePort's port is made even by clearing the low bit, for example 50001 becomes 50000; that
    // port may be taken, so binding is retried up to 50 times.
    for (int attempt = 0; attempt < 50 && rtp < 0; ++attempt) {
        port = static_cast<unsigned short>(testutil::FreePort(SOCK_DGRAM) & ~1u);
        rtp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        if (bind(rtp, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
            close(rtp);
            rtp = -1;
        }
    }
    ASSERT_GE(rtp, 0);
    RawRtspClient client;
    CSdpSession sdp;
    std::string base;
    const std::string transport =
        "RTP/AVP;unicast;client_port=" + std::to_string(port) + "-" + std::to_string(port + 1);
    ASSERT_NE(SetUpVideo(client, server.Port(), server.Url("/mjpeg"), transport, sdp, base), nullptr);
    ASSERT_EQ(RawRtspClient::Status(client.Request("PLAY", sdp.AggregateUrl(base)).get()), 200);
    char packet[2048];
    pollfd p{rtp, POLLIN, 0};
    // Waits at most 20 s for the first datagram after PLAY.
    ASSERT_EQ(poll(&p, 1, 20000), 1);
    const ssize_t n = recv(rtp, packet, sizeof(packet), 0);
    ASSERT_GE(n, 12);
    EXPECT_EQ(static_cast<uint8_t>(packet[1]) & 0x7f, 26);  // JPEG
    EXPECT_EQ(RawRtspClient::Status(client.Request("TEARDOWN", sdp.AggregateUrl(base)).get()), 200);
    close(rtp);
}

std::string Output(const std::string& command)
{
    // pclose is the deleter; if popen fails, the loop does not run and the output is empty.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buf[256];
    // fgets reads at most 255 characters at a time, so long lines are appended in pieces.
    while (pipe && fgets(buf, sizeof(buf), pipe.get()) != nullptr)
        out += buf;
    return out;
}

// FFmpeg, as an independent client, reads the streams over interleaved TCP,
// with and without Digest authentication, at the sizes and rates asked for.
TEST(StdServer, FfprobeAsPeer)
{
    // The test is skipped when ffprobe is not on the PATH.
    if (system("command -v ffprobe >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffprobe is not installed";
    const struct {
        std::vector<std::string> options;
        const char* path;
        const char* userInfo;
        const char* expected;
    } cases[] = {
        {{"--auth", "digest", "--user", "u", "--password", "pw", "--size", "640x480"}, "/h264", "u:pw", "h264,640,480,25/1\n"},
        {{"--size", "1280x720", "--pattern", "still", "--fps", "10", "--bitrate", "2000"}, "/h264", "", "h264,1280,720,10/1\n"},
        {{"--size", "320x240", "--quality", "50"}, "/mjpeg", "", "mjpeg,320,240,25/1\n"},
        {{"--size", "320x240", "--pattern", "noise", "--shared", "--fps", "10", "--bitrate", "1000"}, "/h264", "",
         "h264,320,240,10/1\n"},
    };
    // Each case gets its own server started with that case's options.
    for (const auto& c : cases) {
        testutil::StdRtspServer server(c.options);
        StartServer(server);
        // timeout bounds a stuck ffprobe; csv=p=0 prints bare values such as "h264,640,480,25/1";
        // 2>&1 puts any error text into the compared output.
        const std::string out = Output("timeout 60 ffprobe -v error -rtsp_transport tcp -select_streams v:0 "
                                    "-show_entries stream=codec_name,width,height,r_frame_rate -of csv=p=0 '" +
                                    server.Url(c.path, c.userInfo) + "' 2>&1");
        EXPECT_EQ(out, c.expected) << server.Url(c.path);
    }
}

TEST(StdServer, BadOptionIsReportedNotWaitedFor)
{
    testutil::StdRtspServer server({"--size", "huge"});
    // An unparsable size must make Start fail as soon as the server exits, rather than waiting for
    // it to become ready.
    EXPECT_FALSE(server.Start());
    EXPECT_EQ(server.Error(), "exited before ready");
}

}  // namespace
