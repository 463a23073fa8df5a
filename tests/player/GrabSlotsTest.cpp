#include <gtest/gtest.h>
#include <jpeglib.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "RendoInspect.h"
#include "StreamClient.h"
#include "TestUtil.h"
#include "player/GrabSlots.h"
#include "player/RendoApi.h"

namespace {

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

std::vector<unsigned char> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Le32(const std::vector<unsigned char>& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// An uncompressed 24-bit BMP of the decoder's frame size, whole.
void ExpectBmp(const std::string& path)
{
    std::vector<unsigned char> b = ReadFile(path);
    ASSERT_GE(b.size(), 54u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(Le32(b, 2), b.size());
    int32_t width = static_cast<int32_t>(Le32(b, 18));
    int32_t height = static_cast<int32_t>(Le32(b, 22));
    EXPECT_EQ(width, RENDO_FRAME_WIDTH);
    EXPECT_EQ(abs(height), RENDO_FRAME_HEIGHT);
    EXPECT_EQ(b[28] | (b[29] << 8), 24);
    EXPECT_EQ(Le32(b, 30), 0u);  // no compression
    size_t row = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
    EXPECT_GE(b.size(), Le32(b, 10) + row * abs(height));
}

struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

void JpegFail(j_common_ptr info)
{
    longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Decodes every scan line; false when the decoder reports an error.
bool DecodeJpeg(const std::string& path, JDIMENSION* width, JDIMENSION* height, int* components)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = JpegFail;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        fclose(file);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    *width = info.output_width;
    *height = info.output_height;
    *components = info.output_components;
    std::vector<unsigned char> row(static_cast<size_t>(info.output_width) * info.output_components);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    fclose(file);
    return true;
}

TEST_F(GrabTest, WritesBmpThenJpegAndUnregisters)
{
    int port = PlayingPort();
    ASSERT_EQ(GrabFromChannel(port, Path("shot.bmp").c_str(), GRAB_PIC_BMP), 0);
    ExpectBmp(Path("shot.bmp"));
    EXPECT_FALSE(HasDisplayCallBack(port));

    ASSERT_EQ(GrabFromChannel(port, Path("shot.jpg").c_str(), GRAB_PIC_JPEG), 0);
    JDIMENSION width = 0, height = 0;
    int components = 0;
    ASSERT_TRUE(DecodeJpeg(Path("shot.jpg"), &width, &height, &components));
    EXPECT_EQ(width, static_cast<JDIMENSION>(RENDO_FRAME_WIDTH));
    EXPECT_EQ(height, static_cast<JDIMENSION>(RENDO_FRAME_HEIGHT));
    EXPECT_EQ(components, 3);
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
    JDIMENSION width = 0, height = 0;
    int components = 0;
    EXPECT_TRUE(DecodeJpeg(Path("second.jpg"), &width, &height, &components));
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
