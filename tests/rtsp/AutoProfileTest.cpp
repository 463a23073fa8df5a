// The automatic profile against the bundled dialect server: the DESCRIBE
// finds no standard server, and the dialect's dialogue goes on, its requests
// byte for byte those of the dialect profile but for their CSeq numbers.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "RtspTestFixture.h"
#include "StreamClient.h"

using rtsptest::Recorder;
using testsrv::Reply;
using testsrv::Request;
using testsrv::Rule;

namespace {

class AutoProfileTest : public rtsptest::RtspTest {
protected:
    // Runs open, play, pause, resume, seek, rate and stop with `profile` over
    // `linkMode` against a fresh server; its requests, heartbeats left out.
    std::vector<Request> Dialogue(int profile, int linkMode, std::vector<Rule> rules = {})
    {
        testsrv::Config config;
        config.packetCount = 5;
        testsrv::RtspTestServer server(config);
        for (const Rule& rule : rules)
            server.AddRule(rule);
        EXPECT_TRUE(server.Start());
        Recorder::Get().Reset();
        int h = StreamClient_CreatePlayer(&m_sink, nullptr, rtsptest::OnData, rtsptest::OnMsg, linkMode);
        EXPECT_EQ(StreamClient_SetProtocol(h, profile), 0);
        std::string url = "rtsp://127.0.0.1:" + std::to_string(server.Port()) + "/av_stream";
        EXPECT_EQ(StreamClient_OpenURL(h, &url[0], 0), 1);
        EXPECT_EQ(Recorder::Get().Header(), testsrv::Config::DefaultHeader());
        EXPECT_EQ(StreamClient_Play(h), 1);
        EXPECT_EQ(StreamClient_Pause(h), 1);
        EXPECT_EQ(StreamClient_Resume(h), 1);
        EXPECT_EQ(StreamClient_RandomPlay(h, 12), 1);
        EXPECT_EQ(StreamClient_ChangeRate(h, 2), 0);
        EXPECT_EQ(StreamClient_Stop(h), 0);
        EXPECT_TRUE(server.WaitForMethod("TEARDOWN").has_value());
        server.Stop();
        std::vector<Request> requests;
        for (const Request& r : server.Requests()) {
            if (r.method != "ANNOUNCE")
                requests.push_back(r);
        }
        return requests;
    }

    // The text with what differs between two runs made alike: the CSeq
    // number, the server's port and the client's media ports.
    static std::string Normalised(const std::string& text)
    {
        std::string t = std::regex_replace(text, std::regex("CSeq: ?[0-9]+"), "CSeq: N");
        t = std::regex_replace(t, std::regex("127\\.0\\.0\\.1:[0-9]+"), "127.0.0.1:P");
        return std::regex_replace(t, std::regex("client_port=[0-9]+-[0-9]+"), "client_port=C");
    }
};

TEST_F(AutoProfileTest, DialectGoesOnAfterTheDescribeOnTheSameConnection)
{
    for (int linkMode : {0, 1}) {
        SCOPED_TRACE(linkMode);
        std::vector<Request> dialect = Dialogue(0, linkMode);
        std::vector<Request> automatic = Dialogue(2, linkMode);
        ASSERT_EQ(automatic.size(), dialect.size() + 1);
        EXPECT_EQ(automatic[0].method, "DESCRIBE");
        EXPECT_EQ(Normalised(automatic[0].text), "DESCRIBE rtsp://127.0.0.1:P/av_stream RTSP/1.0\r\nCSeq: N\r\n"
                                                 "Accept: application/sdp\r\nUser-Agent: Zorplayer\r\n\r\n");
        for (size_t i = 0; i < dialect.size(); ++i) {
            EXPECT_EQ(Normalised(automatic[i + 1].text), Normalised(dialect[i].text));
            EXPECT_EQ(automatic[i + 1].connection, 1);
        }
        // The numbering goes on from the DESCRIBE's.
        EXPECT_EQ(automatic[0].Header("CSeq"), std::optional<std::string>("1"));
        EXPECT_EQ(automatic[1].Header("CSeq"), std::optional<std::string>("2"));
    }
}

// A server that closes the connection on the DESCRIBE gets the dialect's
// SETUP on a new one.
TEST_F(AutoProfileTest, DialectGoesOnOnANewConnectionWhenTheServerClosedIt)
{
    std::vector<Request> requests = Dialogue(2, 1, {Rule{"DESCRIBE", 0, 1, -1, Reply::CloseAfter(0)}});
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "DESCRIBE");
    EXPECT_EQ(requests[1].method, "SETUP");
    EXPECT_EQ(requests[1].connection, 2);
}

}  // namespace
