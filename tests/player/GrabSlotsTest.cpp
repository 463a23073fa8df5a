#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "PictureCheck.h"
#include "RendoInspect.h"
#include "StreamClient.h"
#include "TestUtil.h"
#include "player/GrabSlots.h"
#include "render/RendoApi.h"

namespace {

using picturecheck::ExpectJpeg;
using picturecheck::ExpectBmp;

int g_window;

// A decoder port that plays while a feeder thread keeps giving it input, so
// that it shows frames.
class GrabTest : public testing::Test {
protected:
    void SetUp() override
    {
        RendoInspect_Reset();
        ASSERT_EQ(InitGrabSlots(), 0);
        char dir[] = "/tmp/sc_grab_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
    }

    void TearDown() override
    {
        m_stop = true;
        if (m_feeder.joinable())
            m_feeder.join();
        RendoInspect_Reset();
        std::string cmd = "rm -rf '" + m_dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }

    static int OpenPort(bool play)
    {
        int port = -1;
        unsigned char header[40] = {};
        EXPECT_NE(Rendo_GetPort(&port), 0);
        EXPECT_NE(Rendo_SetStreamOpenMode(port, 0), 0);
        EXPECT_NE(Rendo_OpenStream(port, header, sizeof(header), 0x140000), 0);
        if (play) {
            EXPECT_NE(Rendo_Play(port, &g_window), 0);
        }
        return port;
    }

    void Feed(int port)
    {
        m_feeder = std::thread([this, port] {
            std::vector<unsigned char> block(4096, 0x5a);
            while (!m_stop) {
                Rendo_InputData(port, block.data(), static_cast<unsigned int>(block.size()));
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }

    int PlayingPort()
    {
        int port = OpenPort(true);
        Feed(port);
        return port;
    }

    static bool HasDisplayCallBack(int port)
    {
        RendoPortInfo info{};
        RendoInspect_GetPortInfo(port, &info);
        return info.hasDisplayCallBack != 0;
    }

    std::string Path(const char* name) const { return m_dir + "/" + name; }

    std::string m_dir;
    std::atomic<bool> m_stop{false};
    std::thread m_feeder;
};

TEST_F(GrabTest, WritesBmpThenJpegAndUnregisters)
{
    int port = PlayingPort();
    ASSERT_EQ(GrabFromChannel(port, Path("shot.bmp").c_str(), GRAB_PIC_BMP), 0);
    ExpectBmp(Path("shot.bmp"));
    EXPECT_FALSE(HasDisplayCallBack(port));

    ASSERT_EQ(GrabFromChannel(port, Path("shot.jpg").c_str(), GRAB_PIC_JPEG), 0);
    ExpectJpeg(Path("shot.jpg"));
    EXPECT_FALSE(HasDisplayCallBack(port));
}

// Type 2 is no picture format: the grab completes and writes nothing. A path
// of 1024 characters fits the slot; 1025 is refused before the decoder sees
// the callback.
TEST_F(GrabTest, OtherTypeCompletesWithoutFileAndPathBound)
{
    int port = PlayingPort();
    std::string longest = "/" + std::string(1023, 'p');
    ASSERT_EQ(GrabFromChannel(port, longest.c_str(), 2), 0);
    EXPECT_GE(RendoInspect_CallCount(port, "Rendo_SetDisplayCallBack"), 2);  // set, then unset
    EXPECT_FALSE(HasDisplayCallBack(port));

    ASSERT_EQ(GrabFromChannel(port, Path("none.bmp").c_str(), 2), 0);
    EXPECT_NE(access(Path("none.bmp").c_str(), F_OK), 0);

    int calls = RendoInspect_CallCount(port, "Rendo_SetDisplayCallBack");
    std::string tooLong = longest + "q";
    EXPECT_EQ(GrabFromChannel(port, tooLong.c_str(), 2), -1);
    EXPECT_EQ(RendoInspect_CallCount(port, "Rendo_SetDisplayCallBack"), calls);
}

TEST_F(GrabTest, RefusedWithoutAChannelPathOrDecoderCallback)
{
    int port = OpenPort(false);
    EXPECT_EQ(GrabFromChannel(-1, Path("a.bmp").c_str(), 0), -1);
    EXPECT_EQ(GrabFromChannel(port, nullptr, 0), -1);
    RendoInspect_SetFailure(RENDO_FAIL_SET_DISPLAY, 1);
    EXPECT_EQ(GrabFromChannel(port, Path("a.bmp").c_str(), 0), -1);
    grabpic(-1, nullptr, 0, 0, 0, 0, 0, 0);  // ignored
}

// Ports 100 apart share a slot: a grab on one takes over the path of a grab
// still pending on the other, and its frame ends both waits.
TEST_F(GrabTest, PortsOneHundredApartShareASlot)
{
    std::vector<int> ports;
    for (int i = 0; i <= 100; ++i)
        ports.push_back(OpenPort(false));
    int idle = ports[0];
    int playing = ports[100];
    ASSERT_EQ(playing, idle + 100);
    ASSERT_NE(Rendo_Play(playing, &g_window), 0);
    Feed(playing);

    std::atomic<int> pendingResult{1};
    std::thread pending([&] { pendingResult = GrabFromChannel(idle, Path("first.bmp").c_str(), GRAB_PIC_BMP); });
    ASSERT_TRUE(testutil::WaitUntil([&] { return HasDisplayCallBack(idle); }));
    EXPECT_EQ(GrabFromChannel(playing, Path("second.jpg").c_str(), GRAB_PIC_JPEG), 0);
    pending.join();
    EXPECT_EQ(pendingResult, 0);
    ExpectJpeg(Path("second.jpg"));
    EXPECT_NE(access(Path("first.bmp").c_str(), F_OK), 0);
    EXPECT_TRUE(HasDisplayCallBack(idle));  // stays until a frame of that port
}

// No frame arrives: the wait gives up after 100 polls of 200 ms and still
// reports 0, leaving the callback registered.
TEST_F(GrabTest, NoFrameReturnsZeroAfterTheBoundedWait)
{
    int port = OpenPort(false);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(GrabFromChannel(port, Path("never.bmp").c_str(), GRAB_PIC_BMP), 0);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::seconds(19));
    EXPECT_TRUE(HasDisplayCallBack(port));
    EXPECT_NE(access(Path("never.bmp").c_str(), F_OK), 0);
}

}  // namespace
