// Pictures of standard RTSP streams through the flat API, end to end:
// GStreamer's RTSP server sends a still test pattern (H.264 and MJPEG,
// 320x240 and 1280x720), the player decodes it with the decoder stand-in,
// and a picture grabbed with StreamClient_GrabPic matches the ffmpeg
// program's decode of the same URL. Through a relay that loses one RTP
// packet in twenty, the player keeps playing and its grabs keep succeeding
// once the next key frame has come, each a whole picture of the stream.
// `streamclient play --grab` writes the stream's own picture as well.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "LossRelay.h"
#include "RendoInspect.h"
#include "RendoMedia.h"
#include "StdRtspServer.h"
#include "StreamClient.h"

namespace {

using rendotest::Bytes;

constexpr double kMinPsnr = 35.0;
// A JPEG file carries the encoder's own loss on top.
constexpr double kMinJpegPsnr = 30.0;
const int kStandardProfile = 1;
const int kLinkUdp = 1;
const int kLinkTcp = 0;
int g_window;  // the player's window: the decoder is fed and shows frames off screen
std::atomic<int> g_sessionLost{0};

int OnMessage(int, int message, int, int)
{
    if (message == 14)
        ++g_sessionLost;
    return 0;
}

struct Picture {
    int width = 0;
    int height = 0;
    Bytes rgb;
};

Picture ReadPicture(const std::string& path)
{
    Picture p;
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".jpg") == 0) {
        rendotest::JpegPicture jpeg = rendotest::DecodeJpeg(rendotest::ReadAll(path));
        if (jpeg.components == 3) {
            p.width = jpeg.width;
            p.height = jpeg.height;
            p.rgb = jpeg.pixels;
        }
        return p;
    }
    p.rgb = rendotest::ReadBmp(path, &p.width, &p.height);
    return p;
}

class StreamPictureTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!rendotest::HasProgram("ffmpeg"))
            GTEST_SKIP() << "the ffmpeg program is the reference decoder";
        ASSERT_EQ(InitStreamClientLib(), 0);
        g_sessionLost = 0;
    }

    void TearDown() override
    {
        if (m_handle >= 0)
            StreamClient_Stop(m_handle);
    }

    // The server sending the still pattern at `width` x `height`.
    void StartServer(int width, int height)
    {
        m_server.reset(new testutil::StdRtspServer(
            {"--size", std::to_string(width) + "x" + std::to_string(height), "--pattern", "still"}));
        ASSERT_TRUE(m_server->Start()) << m_server->Error();
    }

    // A standard-profile player with a window, opened on `url` and playing.
    void Play(std::string url, int linkMode)
    {
        m_handle = StreamClient_CreatePlayer(nullptr, &g_window, nullptr, OnMessage, linkMode);
        ASSERT_GE(m_handle, 0);
        ASSERT_EQ(StreamClient_SetProtocol(m_handle, kStandardProfile), 0);
        ASSERT_EQ(StreamClient_OpenURL(m_handle, &url[0], 0), 1) << url;
        ASSERT_EQ(StreamClient_Play(m_handle), 1) << url;
    }

    // The next picture the player shows, through the flat API's grab.
    Picture Grab(const std::string& name)
    {
        std::string path = m_dir / name;
        EXPECT_EQ(StreamClient_GrabPic(m_handle, path.c_str(), 0), 0);
        return ReadPicture(path);
    }

    // The first picture of `url` as the ffmpeg program decodes it.
    Picture Reference(const std::string& url)
    {
        std::string path = m_dir / "reference.bmp";
        EXPECT_TRUE(rendotest::RunBounded("ffmpeg -v error -y -rtsp_transport tcp -i " + url +
                                              " -frames:v 1 -pix_fmt bgr24 " + path,
                                          60))
            << "ffmpeg could not decode " << url;
        return ReadPicture(path);
    }

    RendoPortInfo DecoderPort()
    {
        RendoPortInfo info{};
        int port = -1;
        EXPECT_TRUE(StreamClient_GetPlayPort(m_handle, &port));
        EXPECT_EQ(RendoInspect_GetPortInfo(port, &info), 1);
        return info;
    }

    rendotest::TempDir m_dir;
    std::unique_ptr<testutil::StdRtspServer> m_server;
    int m_handle = -1;
};

void ExpectSamePicture(const Picture& grabbed, const Picture& reference, const std::string& what,
                       double minPsnr = kMinPsnr)
{
    ASSERT_EQ(grabbed.width, reference.width) << what;
    ASSERT_EQ(grabbed.height, reference.height) << what;
    ASSERT_FALSE(grabbed.rgb.empty()) << what;
    EXPECT_GE(rendotest::Psnr(grabbed.rgb, reference.rgb), minPsnr) << what;
}

// Both codecs at both sizes, over UDP and interleaved TCP: the grab is the
// stream's own picture at its own size.
TEST_F(StreamPictureTest, AGrabMatchesTheReferenceDecoder)
{
    struct Size {
        int width, height;
    };
    for (Size size : {Size{320, 240}, Size{1280, 720}}) {
        StartServer(size.width, size.height);
        for (const char* path : {"/h264", "/mjpeg"}) {
            const std::string what = std::string(path) + " " + std::to_string(size.width) + "x" + std::to_string(size.height);
            Picture reference = Reference(m_server->Url(path));
            ASSERT_EQ(reference.width, size.width) << what;
            ASSERT_EQ(reference.height, size.height) << what;
            int linkMode = size.width == 320 ? kLinkUdp : kLinkTcp;
            Play(m_server->Url(path), linkMode);
            ExpectSamePicture(Grab("grab.bmp"), reference, what);
            RendoPortInfo info = DecoderPort();
            EXPECT_EQ(info.codec, std::string(path) == "/h264" ? RENDO_CODEC_H264 : RENDO_CODEC_JPEG) << what;
            EXPECT_EQ(StreamClient_Stop(m_handle), 0);
            m_handle = -1;
        }
    }
    EXPECT_EQ(g_sessionLost, 0);
}

// One RTP packet in twenty lost on the way: damaged pictures are dropped,
// the play goes on, and every grab is a whole picture of the stream.
TEST_F(StreamPictureTest, LossDropsDamagedPicturesAndGrabsGoOn)
{
    StartServer(320, 240);
    for (const char* path : {"/h264", "/mjpeg"}) {
        Picture reference = Reference(m_server->Url(path));
        LossRelay relay(static_cast<unsigned short>(m_server->Port()), 20);
        ASSERT_TRUE(relay.Start());
        Play(relay.Url(path), kLinkUdp);
        for (int i = 0; i < 4; ++i) {
            ExpectSamePicture(Grab("lossy" + std::to_string(i) + ".bmp"), reference,
                              std::string(path) + " grab " + std::to_string(i));
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        RendoPortInfo info = DecoderPort();
        EXPECT_GT(relay.Dropped(), 0u) << path;
        EXPECT_GT(info.framesDropped, 0u) << path << ": the losses should have cost pictures";
        EXPECT_GT(info.framesShown, 4u) << path;
        EXPECT_EQ(g_sessionLost, 0) << path;
        EXPECT_EQ(StreamClient_Stop(m_handle), 0);
        m_handle = -1;
    }
}

// The command-line tool's grab, in both picture types, of an H.264 stream.
TEST_F(StreamPictureTest, TheToolGrabsTheStreamsOwnPicture)
{
    StartServer(320, 240);
    std::string url = m_server->Url("/h264");
    Picture reference = Reference(url);
    for (const char* name : {"tool.bmp", "tool.jpg"}) {
        std::string path = m_dir / name;
        testutil::ChildProcess tool;
        ASSERT_TRUE(tool.Start({STREAMCLIENT_BIN, "play", url, "--protocol", "standard", "--seconds", "1", "--grab", path}));
        ASSERT_EQ(tool.Wait(std::chrono::seconds(60)), 0) << tool.Out() << tool.Err();
        EXPECT_NE(tool.Out().find("grab " + path + ": ok"), std::string::npos) << tool.Out();
        bool jpeg = std::string(name).find(".jpg") != std::string::npos;
        ExpectSamePicture(ReadPicture(path), reference, name, jpeg ? kMinJpegPsnr : kMinPsnr);
    }
}

}  // namespace
