// The picture grab through the flat API: a player plays a stream from the
// bundled server into the decoder stand-in, and grabs its pictures; the flat
// checks that need a playing live stream ride along.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <string>

#include "PictureCheck.h"
#include "RendoInspect.h"
#include "RtspTestServer.h"
#include "StreamClient.h"
#include "TestUtil.h"
#include "player/ZorPlayerEngine.h"

namespace {

int Msg(int, int, int, int) { return 0; }
int g_window;

// Moves the UDP pool to one pair that is free on this machine now.
void UseFreeUdpPair()
{
    CZorPlayerEngine* engine = GetZorPlayerEngine();
    while (engine->GetUdpPort() != 0) {
    }
    unsigned short port = 0;
    for (int attempt = 0; attempt < 100 && port == 0; ++attempt) {
        unsigned short candidate = testutil::FreePort(SOCK_DGRAM) & 0xfffe;
        if (candidate > 1024 && candidate < 60000)
            port = candidate;
    }
    ASSERT_NE(port, 0);
    engine->ReleaseUdpPort(port);
}

TEST(GrabEndToEnd, PicturesOfAPlayingStream)
{
    ASSERT_EQ(InitStreamClientLib(), 0);
    UseFreeUdpPair();
    testsrv::Config config;
    config.packetCount = 0;  // media until the stream stops
    config.packetIntervalMs = 5;
    testsrv::RtspTestServer server(config);
    ASSERT_TRUE(server.Start());
    std::string url = "rtsp://127.0.0.1:" + std::to_string(server.Port()) + "/av_stream";
    char dir[] = "/tmp/sc_grab_e2e_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string bmp = std::string(dir) + "/shot.bmp";
    std::string jpg = std::string(dir) + "/shot.jpg";

    int h = StreamClient_CreatePlayer(nullptr, &g_window, nullptr, Msg, 1);
    ASSERT_GE(h, 0);
    ASSERT_EQ(StreamClient_OpenURL(h, &url[0], 0), 1);
    ASSERT_EQ(StreamClient_Play(h), 1);
    int port = -1;
    ASSERT_TRUE(StreamClient_GetPlayPort(h, &port));
    EXPECT_EQ(RendoInspect_WaitFrames(port, 1, 10000), 1);

    EXPECT_EQ(StreamClient_GrabPic(h, bmp.c_str(), 0), 0);
    picturecheck::ExpectBmp(bmp);
    EXPECT_EQ(ZORS_GrabPic(h, jpg.c_str(), 1), 0);
    picturecheck::ExpectJpeg(jpg);

    // Video parameters of 255 pass the flat range check and reach the server;
    // 256 is refused before the player is asked.
    int options = server.CountMethod("OPTIONS");
    EXPECT_EQ(StreamClient_SetVideoParams(h, 255, 0, 255, 0), 0);
    EXPECT_EQ(StreamClient_SetVideoParams(h, 0, 256, 0, 0), -1);
    EXPECT_EQ(server.CountMethod("OPTIONS"), options + 1);

    EXPECT_EQ(StreamClient_Stop(h), 0);
    std::string cmd = std::string("rm -rf '") + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
}

}  // namespace
