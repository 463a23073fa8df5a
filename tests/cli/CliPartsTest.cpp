// The pieces of streamclient that decide something by themselves: URL and
// address checks, sequence gap counting, option values, failure causes, the
// picture mailbox between the decoder's thread and the window.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "CliError.h"
#include "ClientPorts.h"
#include "FailureReason.h"
#include "FrameMailbox.h"
#include "FrameSeries.h"
#include "HostAddress.h"
#include "NumberList.h"
#include "ProgressLine.h"
#include "StreamCounters.h"
#include "StreamUrl.h"

namespace {

TEST(ClientPorts, OnlyEvenPortsWithRoomForThePool)
{
    EXPECT_EQ(ClientPorts::Check("10000"), "");
    for (const char* bad : {"10001", "0", "65400", "x", ""})
        EXPECT_NE(ClientPorts::Check(bad), "") << bad;
}

TEST(StreamUrl, AcceptedUrls)
{
    struct Case {
        const char* text;
        const char* passed;  // what the library gets
        const char* server;
        bool live;
    };
    const Case cases[] = {
        {"rtsp://127.0.0.1:8554/live/av_stream", "rtsp://127.0.0.1:8554/live/av_stream", "127.0.0.1:8554", true},
        {"RTSP://127.0.0.1/av_stream1", "rtsp://127.0.0.1/av_stream1", "127.0.0.1:554", true},
        {"rtsp://localhost:9/records/rec001.mp4", "rtsp://127.0.0.1:9/records/rec001.mp4", "127.0.0.1:9", false},
        {"rtsp://10.1.2.3/av_streamx/file", "rtsp://10.1.2.3/av_streamx/file", "10.1.2.3:554", false},
        {"rtsp://viewer:p%40ss@localhost:9/cam", "rtsp://viewer:p%40ss@127.0.0.1:9/cam", "127.0.0.1:9", false},
        {"rtsp://viewer@10.1.2.3/av_stream", "rtsp://viewer@10.1.2.3/av_stream", "10.1.2.3:554", true},
    };
    for (const Case& c : cases) {
        StreamUrl url = StreamUrl::Parse(c.text);
        EXPECT_EQ(url.Text(), c.passed) << c.text;
        EXPECT_EQ(url.Shown().find("p%40ss"), std::string::npos) << url.Shown();
        EXPECT_EQ(url.Server(), c.server) << c.text;
        EXPECT_EQ(url.IsLive(), c.live) << c.text;
    }
}

TEST(StreamUrl, MalformedUrlsAreUsageErrors)
{
    const char* cases[] = {"",
                           "http://127.0.0.1/av_stream",
                           "rtsp://",
                           "rtsp:///av_stream",
                           "rtsp://127.0.0.1",
                           "rtsp://127.0.0.1/",
                           "rtsp://127.0.0.1:/av_stream",
                           "rtsp://127.0.0.1:0/av_stream",
                           "rtsp://127.0.0.1:65536/av_stream",
                           "rtsp://127.0.0.1:12a/av_stream",
                           "rtsp://user:secret@127.0.0.1:0/av_stream",
                           "rtsp://@127.0.0.1/av_stream/",
                           "rtsp://127.0.0.1/a b",
                           "rtsp://127.0.0.1/a\r\nX: y"};
    for (const char* text : cases) {
        try {
            StreamUrl::Parse(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const CliError& e) {
            EXPECT_EQ(e.Code(), ExitCode::kUsage) << text;
            EXPECT_NE(std::string(e.what()).find("malformed URL"), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(StreamUrl::Parse("rtsp://127.0.0.1/" + std::string(2000, 'a')), CliError);
    EXPECT_EQ(StreamUrl::Parse("rtsp://viewer:p%40ss@127.0.0.1/cam").Shown(), "rtsp://viewer:***@127.0.0.1/cam");
}

TEST(HostAddress, ParsesHostAndPort)
{
    HostAddress a = HostAddress::Parse("127.0.0.1:8560");
    EXPECT_EQ(a.Ip(), "127.0.0.1");
    EXPECT_EQ(a.Port(), 8560);
    for (const char* bad : {"127.0.0.1", "127.0.0.1:", ":80", "127.0.0.1:70000", "a b:1", "127.0.0.1:-1"}) {
        try {
            HostAddress::Parse(bad);
            ADD_FAILURE() << "accepted: " << bad;
        } catch (const CliError& e) {
            EXPECT_EQ(e.Code(), ExitCode::kUsage) << bad;
        }
    }
}

std::string Packet(unsigned sequence)
{
    std::string p(20, '\0');
    p[0] = static_cast<char>(0x80);
    p[2] = static_cast<char>(sequence >> 8);
    p[3] = static_cast<char>(sequence & 0xff);
    return p;
}

TEST(StreamCounters, SequenceGaps)
{
    struct Case {
        std::vector<unsigned> sequences;
        std::uint64_t gaps;
    };
    const Case cases[] = {
        {{0, 1, 2, 3}, 0},
        {{0, 2, 3, 7}, 4},
        {{65534, 65535, 0, 1}, 0},       // wraps
        {{65535, 2}, 2},                 // a gap across the wrap
        {{5, 6, 4, 7}, 0},               // a late packet is no gap and moves nothing back
        {{5, 5, 6}, 0},                  // a repeated one
        {{100, 99, 101}, 0},
    };
    for (const Case& c : cases) {
        StreamCounters counters(true);
        for (unsigned s : c.sequences) {
            std::string p = Packet(s);
            counters.OnBlock(p.data(), static_cast<int>(p.size()));
        }
        StreamCounters::Totals t = counters.Read();
        EXPECT_EQ(t.gaps, c.gaps) << ::testing::PrintToString(c.sequences);
        EXPECT_EQ(t.blocks, c.sequences.size());
        EXPECT_EQ(t.bytes, 20 * c.sequences.size());
    }
}

TEST(StreamCounters, BlocksThatAreNoRtpPacketsAndTcpCountNoGaps)
{
    StreamCounters udp(true);
    const std::string blocks[] = {Packet(0), std::string(20, '\0'), Packet(9).substr(0, 8), Packet(5)};
    for (const std::string& b : blocks)
        udp.OnBlock(b.data(), static_cast<int>(b.size()));
    EXPECT_EQ(udp.Read().gaps, 4u);  // 1..4; the blocks between were no packets
    EXPECT_EQ(udp.Read().blocks, 4u);

    StreamCounters tcp(false);
    std::string a = Packet(0), b = Packet(9);
    tcp.OnBlock(a.data(), 20);
    tcp.OnBlock(b.data(), 20);
    EXPECT_EQ(tcp.Read().gaps, 0u);
    EXPECT_NE(tcp.Line(1).find("not counted"), std::string::npos);
}

TEST(NumberList, Values)
{
    std::vector<long> v;
    EXPECT_TRUE(NumberList::Parse("3,10", 2, -5, 100, v));
    EXPECT_EQ(v, (std::vector<long>{3, 10}));
    EXPECT_TRUE(NumberList::Parse("0,255,-0,7", 4, 0, 255, v));
    for (const char* bad :
         {"", "3", "3,", ",3", "3,10,1", "3;10", "a,1", "1,256", "-1,1", "1, 2", "99999999999999999999,1"})
        EXPECT_FALSE(NumberList::Parse(bad, 2, 0, 255, v)) << bad;
    EXPECT_EQ(NumberList::Check("1,2", 2, 0, 9, "A,B"), "");
    EXPECT_NE(NumberList::Check("1", 2, 0, 9, "A,B").find("A,B"), std::string::npos);
}

TEST(FailureReason, CausesFromTheLibraryLines)
{
    struct Case {
        std::vector<std::string> lines;
        double seconds;
        ExitCode code;
        const char* why;
    };
    const Case cases[] = {
        {{"kqv--------client CRtspSource InitNetworks failed 7", "kqv--------client CRtspSource Setup failed 1",
          "kqv--------client StreamClient_OpenURL failed 4"},
         0.01, ExitCode::kConnect, "connection refused"},
        {{"kqv--------client CRtspSource InitNetworks failed 7"}, 4.0, ExitCode::kConnect, "no connection within 4 s"},
        {{"kqv--------client CRtspClient RecvRtspResponse failed 1", "kqv--------client StreamClient_OpenURL failed 4"},
         8.0, ExitCode::kServer, "did not answer within 8 s"},
        {{"kqv--------client CRtspClient RecvRtspResponse receive error report!"}, 0, ExitCode::kServer,
         "error answer"},
        {{"kqv--------OnSetup status seems not correct!",
          "kqv--------client CRtspClient RecvRtspResponse setup not accepted!"},
         0, ExitCode::kServer, "did not accept"},
        {{"kqv--------client StreamClient_Play failed 3"}, 0, ExitCode::kFailed, "--verbose"},
        {{}, 0, ExitCode::kFailed, "--verbose"},
    };
    for (const Case& c : cases) {
        CliError e = FailureReason::Explain("cannot open X", c.lines, c.seconds);
        EXPECT_EQ(e.Code(), c.code) << e.what();
        EXPECT_EQ(std::string(e.what()).rfind("cannot open X: ", 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
}

TEST(ProgressLine, BarAndTimeLeft)
{
    std::string half = ProgressLine::Bar(50, 1000000, 2.0);
    EXPECT_EQ(half.substr(0, 32), "[###############---------------]");
    EXPECT_NE(half.find(" 50%"), std::string::npos) << half;
    EXPECT_NE(half.find("1.0 MB"), std::string::npos) << half;
    EXPECT_NE(half.find("500.0 kB/s"), std::string::npos) << half;
    EXPECT_NE(half.find("2.0 s left"), std::string::npos) << half;
    EXPECT_EQ(ProgressLine::Bar(0, 0, 0).find("left"), std::string::npos);
    EXPECT_EQ(ProgressLine::Bar(100, 10, 1).find("left"), std::string::npos);
    EXPECT_EQ(ProgressLine::Bar(150, 10, 1).substr(0, 32), "[" + std::string(30, '#') + "]");
}

}  // namespace

namespace {

// A picture of `width` x `height` whose every byte is `value`.
std::vector<unsigned char> Filled(int width, int height, unsigned char value)
{
    return std::vector<unsigned char>(static_cast<std::size_t>(width) * height * 3, value);
}

bool PutFilled(FrameMailbox& box, int width, int height, unsigned char value)
{
    std::vector<unsigned char> p = Filled(width, height, value);
    return box.Put(p.data(), static_cast<int>(p.size()), width, height);
}

}  // namespace

TEST(FrameMailbox, TheNewestPictureWinsAndIsTakenOnce)
{
    FrameMailbox box;
    FrameMailbox::Frame frame;
    EXPECT_FALSE(box.Take(frame));
    ASSERT_TRUE(PutFilled(box, 4, 2, 1));
    ASSERT_TRUE(PutFilled(box, 4, 2, 2));
    ASSERT_TRUE(PutFilled(box, 6, 3, 3));  // a new size replaces it too
    ASSERT_TRUE(box.Take(frame));
    EXPECT_EQ(frame.width, 6);
    EXPECT_EQ(frame.height, 3);
    EXPECT_EQ(frame.pixels, Filled(6, 3, 3));
    EXPECT_FALSE(box.Take(frame));
    EXPECT_EQ(frame.pixels, Filled(6, 3, 3));  // a failed take leaves the frame
    EXPECT_EQ(box.Received(), 3u);
    EXPECT_EQ(box.Skipped(), 2u);
    ASSERT_TRUE(PutFilled(box, 4, 2, 4));
    ASSERT_TRUE(box.Take(frame));
    EXPECT_EQ(frame.pixels, Filled(4, 2, 4));
}

TEST(FrameMailbox, RefusesPicturesThatAreNoneOrTooLarge)
{
    FrameMailbox box;
    std::vector<unsigned char> p = Filled(4, 2, 9);
    EXPECT_FALSE(box.Put(nullptr, 24, 4, 2));
    EXPECT_FALSE(box.Put(p.data(), 23, 4, 2));  // not width*height*3
    EXPECT_FALSE(box.Put(p.data(), 24, 0, 2));
    EXPECT_FALSE(box.Put(p.data(), 24, -4, -2));
    EXPECT_FALSE(box.Put(p.data(), 0x7fffffff, 65536, 65536 / 3));
    EXPECT_FALSE(PutFilled(box, 4097, 2160, 1));
    FrameMailbox::Frame frame;
    EXPECT_FALSE(box.Take(frame));
    EXPECT_EQ(box.Received(), 0u);
}

// A writer thread as fast as it can and a reader: every picture taken is
// whole (one value throughout) and newer than the one before.
TEST(FrameMailbox, PicturesTakenWhileWrittenAreWholeAndInOrder)
{
    FrameMailbox box;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 1; i <= 255; ++i)
            PutFilled(box, 64, 48, static_cast<unsigned char>(i));
        done = true;
    });
    FrameMailbox::Frame frame;
    int last = 0;
    int taken = 0;
    for (;;) {
        bool finished = done.load();
        if (box.Take(frame)) {
            ++taken;
            ASSERT_EQ(frame.pixels, Filled(64, 48, frame.pixels[0]));
            ASSERT_GT(frame.pixels[0], last);
            last = frame.pixels[0];
        } else if (finished) {
            break;
        }
    }
    writer.join();
    EXPECT_EQ(last, 255);
    EXPECT_EQ(box.Received(), 255u);
    EXPECT_EQ(box.Skipped() + static_cast<unsigned long>(taken), 255u);
}

TEST(FrameSeries, NamesCarrySequenceAndPlayTime)
{
    EXPECT_EQ(FrameSeries::Name(1, 2.0, 1), "frame-000001-2.000s.jpg");
    EXPECT_EQ(FrameSeries::Name(123456, 61.25, 0), "frame-123456-61.250s.bmp");
}
