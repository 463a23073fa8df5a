// The standard profile's request side on its own, over a socket pair: the
// request texts, answers cut anywhere, a 401 answered with credentials, the
// bounds, and answers picked out of interleaved media by the receive thread.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rtsp/StdConnection.h"
#include "rtsp/StdRtspClient.h"
#include "rtsp/StdSession.h"

namespace {

// The far end of the control connection, driven by the test.
class FarEnd {
public:
    FarEnd()
    {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        m_fd = fds[0];
        connection = std::make_shared<CStdConnection>(fds[1]);
    }
    ~FarEnd()
    {
        if (m_thread.joinable())
            m_thread.join();
        close(m_fd);
    }

    // Answers the next `count` requests (-1: all until the connection
    // closes) with `answer(request text)`, on a thread of its own; the
    // requests are kept.
    void Serve(int count, std::function<std::string(const std::string&)> answer)
    {
        m_thread = std::thread([this, count, answer] {
            for (int i = 0; i != count; ++i) {
                std::string request = ReadRequest();
                if (request.empty())
                    break;
                std::lock_guard<std::mutex> lock(m_mutex);
                requests.push_back(request);
                Write(answer(request));
            }
        });
    }
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return requests;
    }
    void Join() { m_thread.join(); }
    // `n` bytes as they come, within a second.
    std::string Read(size_t n)
    {
        std::string out;
        char buf[256];
        pollfd p{m_fd, POLLIN, 0};
        while (out.size() < n && poll(&p, 1, 1000) > 0) {
            const ssize_t got = recv(m_fd, buf, std::min(sizeof(buf), n - out.size()), 0);
            if (got <= 0)
                break;
            out.append(buf, static_cast<size_t>(got));
        }
        return out;
    }
    void Write(const std::string& bytes) { ASSERT_EQ(send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size())); }

    static std::string CSeq(const std::string& request)
    {
        const size_t at = request.find("CSeq: ") + 6;
        return request.substr(at, request.find('\r', at) - at);
    }

    std::shared_ptr<CStdConnection> connection;
    std::vector<std::string> requests;

private:
    std::string ReadRequest()
    {
        std::string text;
        char c;
        while (text.size() < 4 || text.compare(text.size() - 4, 4, "\r\n\r\n") != 0) {
            if (recv(m_fd, &c, 1, 0) != 1)
                break;
            text += c;
        }
        return text;
    }

    int m_fd = -1;
    std::thread m_thread;
    std::mutex m_mutex;
};

std::string Ok(const std::string& cseq, const std::string& headers = "", const std::string& body = "")
{
    return "RTSP/1.0 200 OK\r\nCSeq: " + cseq + "\r\n" + headers +
           (body.empty() ? "" : "Content-Length: " + std::to_string(body.size()) + "\r\n") + "\r\n" + body;
}

TEST(StdRtspClient, RequestTextsAndTheSessionKept)
{
    FarEnd far;
    far.Serve(3, [](const std::string& r) {
        if (r.compare(0, 5, "SETUP") == 0)
            return Ok(FarEnd::CSeq(r), "Session: ab12 ; timeout=10\r\nTransport: RTP/AVP/TCP;interleaved=0-1\r\n");
        return Ok(FarEnd::CSeq(r));
    });
    CStdRtspClient client(far.connection, "", "");
    auto answer = client.Request(RTSP_SETUP, "rtsp://h/s/stream=0", {{"Transport", "RTP/AVP/TCP;unicast;interleaved=0-1"}});
    ASSERT_EQ(CStdRtspClient::Status(answer.get()), 200);
    client.TakeSession(*answer);
    EXPECT_EQ(client.SessionId(), "ab12");
    EXPECT_EQ(client.TimeoutSeconds(), 10u);
    EXPECT_EQ(CStdRtspClient::Status(client.Request(RTSP_GET_PARAMETER, "rtsp://h/s/").get()), 200);
    EXPECT_EQ(CStdRtspClient::Status(client.Request(RTSP_SET_PARAMETER, "rtsp://h/s/", {{"Content-Type", "text/parameters"}}, "a: 1\r\n").get()), 200);
    far.Join();
    EXPECT_EQ(far.requests[0], "SETUP rtsp://h/s/stream=0 RTSP/1.0\r\nCSeq: 1\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"
                               "User-Agent: Zorplayer\r\n\r\n");
    EXPECT_EQ(far.requests[1], "GET_PARAMETER rtsp://h/s/ RTSP/1.0\r\nCSeq: 2\r\nSession: ab12\r\nUser-Agent: Zorplayer\r\n\r\n");
    EXPECT_EQ(far.requests[2], "SET_PARAMETER rtsp://h/s/ RTSP/1.0\r\nCSeq: 3\r\nSession: ab12\r\nContent-Type: text/parameters\r\n"
                               "User-Agent: Zorplayer\r\nContent-Length: 6\r\n\r\n");
    EXPECT_EQ(client.NextCSeq(), 4u);
}

// A Digest challenge is answered by the same request under the next CSeq,
// and every later request carries credentials; the password is never sent.
TEST(StdRtspClient, UnauthorisedIsAnsweredAndCredentialsRepeated)
{
    FarEnd far;
    far.Serve(3, [](const std::string& r) {
        if (r.find("Authorization:") == std::string::npos)
            return "RTSP/1.0 401 Unauthorized\r\nCSeq: " + FarEnd::CSeq(r) +
                   "\r\nWWW-Authenticate: Digest realm=\"cam\", nonce=\"n0\", qop=\"auth\"\r\n\r\n";
        return Ok(FarEnd::CSeq(r));
    });
    CStdRtspClient client(far.connection, "viewer", "pw-secret");
    EXPECT_EQ(CStdRtspClient::Status(client.Request(RTSP_DESCRIBE, "rtsp://h/s").get()), 200);
    EXPECT_EQ(CStdRtspClient::Status(client.Request(RTSP_OPTIONS, "rtsp://h/s").get()), 200);
    far.Join();
    EXPECT_EQ(FarEnd::CSeq(far.requests[1]), "2");
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_NE(far.requests[i].find("Authorization: Digest username=\"viewer\", realm=\"cam\", nonce=\"n0\""), std::string::npos);
        EXPECT_EQ(far.requests[i].find("pw-secret"), std::string::npos);
    }
    EXPECT_NE(far.requests[2].find("nc=00000002"), std::string::npos);
}

// A refused password ends with the 401, after one retry.
TEST(StdRtspClient, RefusedCredentialsEndWithTheUnauthorisedAnswer)
{
    FarEnd far;
    far.Serve(2, [](const std::string& r) {
        return "RTSP/1.0 401 Unauthorized\r\nCSeq: " + FarEnd::CSeq(r) + "\r\nWWW-Authenticate: Basic realm=\"cam\"\r\n\r\n";
    });
    CStdRtspClient client(far.connection, "viewer", "wrong");
    EXPECT_EQ(CStdRtspClient::Status(client.Request(RTSP_DESCRIBE, "rtsp://h/s").get()), 401);
    far.Join();
    EXPECT_NE(far.requests[1].find("Authorization: Basic dmlld2VyOndyb25n\r\n"), std::string::npos);
}

// An answer in pieces, after a server request and an answer to another
// CSeq; a header with a line break is refused before anything is sent.
TEST(StdConnection, AnswerFoundAmongOtherMessagesAndInPieces)
{
    FarEnd far;
    far.Serve(1, [&far](const std::string& r) {
        far.Write("OPTIONS * RTSP/1.0\r\nCSeq: 9\r\n\r\nRTSP/1.0 200 OK\r\nCSeq: 77\r\n\r\n");
        far.Write("RTSP/1.0 200 OK\r\nCSe");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return "q: " + FarEnd::CSeq(r) + "\r\nContent-Length: 3\r\n\r\nabc";
    });
    CStdRtspClient client(far.connection, "", "");
    EXPECT_EQ(client.Request(RTSP_OPTIONS, "rtsp://h/s", {{"X-Bad", "a\r\nInjected: 1"}}), nullptr);
    auto answer = client.Request(RTSP_OPTIONS, "rtsp://h/s");
    ASSERT_EQ(CStdRtspClient::Status(answer.get()), 200);
    EXPECT_EQ(std::string(answer->m_content, 3), "abc");
    far.Join();
    EXPECT_EQ(FarEnd::CSeq(far.requests[0]), "2");
}

// The standard profile's limits: a header block beyond 8 KiB is refused and
// the connection is given up; one of 7 KiB with a body that makes 16 KiB in
// all is taken.
TEST(StdConnection, AnswersWithinTheLimitsOnly)
{
    {
        FarEnd far;
        const std::string body(9000, 'x');
        far.Serve(1, [&body](const std::string& r) { return Ok(FarEnd::CSeq(r), "X-Pad: " + std::string(7000, 'p') + "\r\n", body); });
        CStdRtspClient client(far.connection, "", "");
        auto answer = client.Request(RTSP_DESCRIBE, "rtsp://h/s");
        ASSERT_EQ(CStdRtspClient::Status(answer.get()), 200);
        EXPECT_EQ(answer->m_contentLength, 9000);
    }
    FarEnd far;
    far.Serve(1, [](const std::string& r) { return Ok(FarEnd::CSeq(r), "X-Pad: " + std::string(9000, 'p') + "\r\n"); });
    CStdRtspClient client(far.connection, "", "");
    EXPECT_EQ(client.Request(RTSP_DESCRIBE, "rtsp://h/s"), nullptr);
    EXPECT_TRUE(far.connection->Broken());
    EXPECT_EQ(far.connection->Release(), -1);
}

class Frames : public IInterleavedFrameSink {
public:
    void OnFrame(uint8_t channel, uint8_t* payload, size_t length) override
    {
        got.push_back(std::to_string(channel) + ":" + std::string(reinterpret_cast<char*>(payload), length));
    }
    std::vector<std::string> got;
};

std::string Frame(uint8_t channel, const std::string& payload)
{
    return std::string("$") + static_cast<char>(channel) + static_cast<char>(payload.size() >> 8) +
           static_cast<char>(payload.size() & 0xff) + payload;
}

// While the receive thread is attached it reads everything: the frames go to
// its sink, the answer to the waiting request; frames sent from its side
// are whole on the wire.
TEST(StdConnection, AttachedReaderHandsTheAnswerOverAndKeepsEveryFrame)
{
    FarEnd far;
    Frames frames;
    std::atomic<bool> stop{false};
    far.connection->Attach();
    std::thread pump([&] {
        while (!stop) {
            pollfd p{far.connection->Handle(), POLLIN, 0};
            if (poll(&p, 1, 20) > 0 && !far.connection->Pump(frames))
                break;
        }
    });
    far.Serve(1, [&far](const std::string& r) {
        far.Write(Frame(0, "rtp-1") + Frame(1, "rtcp") + "RTSP/1.0 200 OK\r\nCS");
        return "eq: " + FarEnd::CSeq(r) + "\r\n\r\n" + Frame(0, "rtp-2");
    });
    CStdRtspClient client(far.connection, "", "");
    EXPECT_EQ(CStdRtspClient::Status(client.Request(RTSP_PLAY, "rtsp://h/s").get()), 200);
    far.Join();
    const uint8_t report[] = {0x80, 201, 0, 1, 1, 2, 3, 4};
    EXPECT_TRUE(far.connection->TrySendFrame(1, report, sizeof(report)));
    EXPECT_EQ(far.Read(12), Frame(1, std::string(reinterpret_cast<const char*>(report), sizeof(report))));
    stop = true;
    pump.join();
    far.connection->Detach();
    EXPECT_EQ(frames.got, (std::vector<std::string>{"0:rtp-1", "1:rtcp", "0:rtp-2"}));
}

const char kSdp[] =
    "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=x\r\nt=0 0\r\na=range:npt=0-10\r\n"
    "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:trackID=1\r\n";

std::string Method(const std::string& request)
{
    return request.substr(0, request.find(' '));
}

// A whole session on its own: described, set up over UDP, played, sought
// and sped up (the presentation has a range), kept alive with OPTIONS as the
// server lists no GET_PARAMETER, and found lost once the media stays away
// for the session timeout while playing.
TEST(StdSession, DialogueKeepAliveAndMediaWatch)
{
    FarEnd far;
    far.Serve(-1, [](const std::string& r) {
        const std::string cseq = FarEnd::CSeq(r);
        const std::string method = Method(r);
        if (method == "DESCRIBE")
            return Ok(cseq, "Content-Base: rtsp://h/s/\r\nContent-Type: application/sdp\r\n", kSdp);
        if (method == "OPTIONS")
            return Ok(cseq, "Public: DESCRIBE, SETUP, TEARDOWN, PLAY, PAUSE, OPTIONS\r\n");
        if (method == "SETUP")
            return Ok(cseq, "Session: s1;timeout=2\r\nTransport: RTP/AVP;unicast;client_port=5000-5001;server_port=6000-6001\r\n");
        return Ok(cseq);
    });
    std_session_params params;
    params.url = "rtsp://h/s";
    params.serverAddr = htonl(INADDR_LOOPBACK);
    CStdSession session(far.connection, params);
    ASSERT_EQ(session.Describe(), CStdSession::Described::kStandard);
    EXPECT_EQ(session.Sdp(), kSdp);
    ASSERT_TRUE(session.SetUp());
    EXPECT_FALSE(session.IsLive());
    ASSERT_NE(session.TakeMedia(), nullptr);
    EXPECT_EQ(session.Play(), 0);
    EXPECT_EQ(session.Seek(5), 0);
    EXPECT_EQ(session.Rate(-2), 0);
    int lost = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (lost == 0 && std::chrono::steady_clock::now() < end) {
        lost += session.Beat() ? 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(session.Beat());  // once
    const std::vector<std::string> requests = far.Requests();
    ASSERT_GE(requests.size(), 7u);
    const std::vector<std::string> methods = {"DESCRIBE", "OPTIONS", "SETUP", "PLAY", "PLAY", "PLAY", "OPTIONS"};
    for (size_t i = 0; i < methods.size(); ++i)
        EXPECT_EQ(Method(requests[i]), methods[i]) << requests[i];
    EXPECT_EQ(requests[2].substr(0, 35), "SETUP rtsp://h/s/trackID=1 RTSP/1.0");
    EXPECT_NE(requests[2].find("Transport: RTP/AVP;unicast;client_port="), std::string::npos);
    EXPECT_NE(requests[3].find("PLAY rtsp://h/s/ RTSP/1.0\r\nCSeq: 4\r\nSession: s1\r\nRange: npt=0.000-\r\n"), std::string::npos);
    EXPECT_NE(requests[4].find("Range: npt=5.000-"), std::string::npos);
    EXPECT_NE(requests[5].find("Scale: 0.500"), std::string::npos);
    EXPECT_NE(requests[6].find("Session: s1"), std::string::npos);
    far.connection.reset();
}

}  // namespace
