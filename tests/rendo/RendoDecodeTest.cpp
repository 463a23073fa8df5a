// The stand-in as a real decoder, driven through its exported functions the
// way the library drives it: an SDP as the stream header, then one RTP packet
// per Rendo_InputData. Streams are encoded by GStreamer at test time; the
// pictures shown and grabbed are compared with the ffmpeg program's decode of
// the same encoded stream.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "RendoApi.h"
#include "RendoInspect.h"
#include "RendoMedia.h"
#include "TestUtil.h"

namespace {

using namespace rendotest;

constexpr unsigned kOpenBuffer = 0x140000;
constexpr double kMinPsnr = 35.0;
const auto kDecodeBound = std::chrono::seconds(60);

// What the display callback saw; the callback has no user argument, so the
// test in progress publishes it here.
struct Shown {
    int index;  // the frame its stamp names
    int width, height;
    double psnr;  // against the reference picture of that frame
};

struct Watch {
    std::mutex mutex;
    const std::vector<Bytes>* reference = nullptr;
    int fps = 25;
    std::vector<Shown> shown;
    int grabFrom = 0;     // the first frame index that may be grabbed
    int grabbed = -1;     // the frame grabbed into the files
    int converted = 0;    // the converters' results added up
    std::string bmp, jpeg;
};
Watch* g_watch = nullptr;

void OnPicture(int, char* buffer, int size, int width, int height, int stamp, int type, int)
{
    Watch& w = *g_watch;
    int index = (stamp * w.fps + 500) / 1000;
    double psnr = 0;
    if (type == RENDO_FRAME_RGB24 && index >= 0 && static_cast<size_t>(index) < w.reference->size() &&
        static_cast<size_t>(size) == (*w.reference)[static_cast<size_t>(index)].size())
        psnr = Psnr(reinterpret_cast<unsigned char*>(buffer), (*w.reference)[static_cast<size_t>(index)].data(),
                    static_cast<size_t>(size));
    std::lock_guard<std::mutex> lock(w.mutex);
    w.shown.push_back(Shown{index, width, height, psnr});
    if (w.grabbed < 0 && index >= w.grabFrom) {
        // As the library's picture grab does: convert inside the callback.
        w.converted = Rendo_ConvertToBmpFile(buffer, size, width, height, type, w.bmp.c_str()) +
                      Rendo_ConvertToJpegFile(buffer, size, width, height, type, w.jpeg.c_str());
        w.grabbed = index;
    }
}

RendoPortInfo Info(int port)
{
    RendoPortInfo info{};
    EXPECT_EQ(RendoInspect_GetPortInfo(port, &info), 1);
    return info;
}

// Hands one packet over as the library does, retrying while the input is full.
bool Feed(int port, const Bytes& packet)
{
    return testutil::WaitUntil(
        [&] { return Rendo_InputData(port, const_cast<unsigned char*>(packet.data()), static_cast<unsigned>(packet.size())) == 1; },
        kDecodeBound);
}

// The frame an RTP packet belongs to, from its timestamp.
int FrameOf(const Bytes& packet, const Bytes& first, int fps)
{
    auto ts = [](const Bytes& p) { return static_cast<uint32_t>(p[4] << 24 | p[5] << 16 | p[6] << 8 | p[7]); };
    return static_cast<int>(static_cast<int32_t>(ts(packet) - ts(first)) / (90000 / fps));
}

// Whether an H.264 RTP packet carries (a part of) an IDR slice.
bool CarriesIdr(const Bytes& p)
{
    size_t at = 12 + 4u * (p[0] & 0x0f);
    if (at >= p.size())
        return false;
    int type = p[at] & 0x1f;
    if (type == 28)  // FU-A: the type is in the FU header
        return at + 1 < p.size() && (p[at + 1] & 0x1f) == 5;
    if (type == 24) {  // STAP-A: sizes and NAL units
        for (at += 1; at + 2 < p.size(); at += 2 + (p[at] << 8 | p[at + 1])) {
            if ((p[at + 2] & 0x1f) == 5)
                return true;
        }
        return false;
    }
    return type == 5;
}

struct Config {
    const char* name;
    Codec codec;
    int width, height;
    const char* payOptions;
};

void PrintTo(const Config& c, std::ostream* os)
{
    *os << c.name;
}

class RendoDecode : public testing::TestWithParam<Config> {
protected:
    void SetUp() override
    {
        if (!HasProgram("gst-launch-1.0") || !HasProgram("ffmpeg"))
            GTEST_SKIP() << "gst-launch-1.0 and ffmpeg are needed to make and check the test streams";
        RendoInspect_Reset();
        m_watch.bmp = m_dir / "grab.bmp";
        m_watch.jpeg = m_dir / "grab.jpg";
        g_watch = &m_watch;
    }
    void TearDown() override
    {
        RendoInspect_Reset();
        g_watch = nullptr;
    }

    // Encodes the parameter's stream with `frames` frames and decodes the
    // reference. The default pattern scrolls colour bars sideways, so that
    // each frame differs from the next.
    void Make(int frames, int keyInterval, const char* pattern = "smpte horizontal-speed=4")
    {
        const Config& c = GetParam();
        StreamRecipe recipe{c.codec, c.width, c.height, frames, keyInterval, pattern, c.payOptions};
        ASSERT_TRUE(MakeStream(recipe, m_dir, &m_stream)) << "GStreamer could not encode the test stream";
        m_reference = ReferencePictures(m_stream, m_dir);
        ASSERT_EQ(m_reference.size(), static_cast<size_t>(frames)) << "ffmpeg could not decode the test stream";
        m_watch.reference = &m_reference;
        m_watch.fps = m_stream.fps;
    }

    // A playing port opened on the stream's SDP, showing into OnPicture.
    int OpenPlaying()
    {
        std::string sdp = Sdp(m_stream);
        int port = -1;
        EXPECT_EQ(Rendo_GetPort(&port), 1);
        EXPECT_EQ(Rendo_SetStreamOpenMode(port, 0), 1);
        EXPECT_EQ(Rendo_OpenStream(port, reinterpret_cast<unsigned char*>(sdp.data()), static_cast<unsigned>(sdp.size()),
                                   kOpenBuffer),
                  1);
        EXPECT_EQ(Info(port).codec, m_stream.codec == Codec::H264 ? RENDO_CODEC_H264 : RENDO_CODEC_JPEG);
        EXPECT_EQ(Rendo_SetDisplayCallBack(port, OnPicture), 1);
        EXPECT_EQ(Rendo_Play(port, nullptr), 1);
        return port;
    }

    // Feeds packets [begin, end) except the dropped ones and waits until the
    // decoder has gone through them all; returns the count fed.
    size_t FeedRange(int port, size_t begin, size_t end, bool (*drop)(size_t) = nullptr)
    {
        size_t fed = static_cast<size_t>(Info(port).packetsDecoded);
        for (size_t i = begin; i < end; ++i) {
            if (drop != nullptr && drop(i))
                continue;
            EXPECT_TRUE(Feed(port, m_stream.packets[i])) << "input stayed full at packet " << i;
            ++fed;
        }
        EXPECT_TRUE(testutil::WaitUntil([&] { return Info(port).packetsDecoded >= fed; }, kDecodeBound));
        return fed;
    }

    std::vector<Shown> ShownSoFar()
    {
        std::lock_guard<std::mutex> lock(m_watch.mutex);
        return m_watch.shown;
    }

    // The grabbed files match the reference picture of the grabbed frame.
    void ExpectGrabMatches()
    {
        std::lock_guard<std::mutex> lock(m_watch.mutex);
        ASSERT_GE(m_watch.grabbed, 0) << "no picture was grabbed";
        EXPECT_EQ(m_watch.converted, 2);
        const Bytes& reference = m_reference[static_cast<size_t>(m_watch.grabbed)];
        int width = 0, height = 0;
        Bytes bmp = ReadBmp(m_watch.bmp, &width, &height);
        EXPECT_EQ(width, m_stream.width);
        EXPECT_EQ(height, m_stream.height);
        EXPECT_GE(Psnr(bmp, reference), kMinPsnr) << "BMP of frame " << m_watch.grabbed;
        JpegPicture jpeg = DecodeJpeg(ReadAll(m_watch.jpeg));
        EXPECT_EQ(jpeg.width, m_stream.width);
        EXPECT_EQ(jpeg.height, m_stream.height);
        EXPECT_GE(Psnr(jpeg.pixels, reference), kMinPsnr) << "JPEG of frame " << m_watch.grabbed;
    }

    TempDir m_dir;
    Stream m_stream;
    std::vector<Bytes> m_reference;
    Watch m_watch;
};

TEST_P(RendoDecode, PicturesMatchTheReferenceDecodeInOrderAndTime)
{
    const int frames = 16;
    ASSERT_NO_FATAL_FAILURE(Make(frames, 8));
    m_watch.grabFrom = frames / 2;
    int port = OpenPlaying();
    FeedRange(port, 0, m_stream.packets.size());
    ASSERT_EQ(RendoInspect_WaitFrames(port, frames, 10000), 1);

    std::vector<Shown> shown = ShownSoFar();
    ASSERT_EQ(shown.size(), static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        SCOPED_TRACE("picture " + std::to_string(i));
        EXPECT_EQ(shown[static_cast<size_t>(i)].index, i);
        EXPECT_EQ(shown[static_cast<size_t>(i)].width, m_stream.width);
        EXPECT_EQ(shown[static_cast<size_t>(i)].height, m_stream.height);
        EXPECT_GE(shown[static_cast<size_t>(i)].psnr, kMinPsnr);
    }
    ExpectGrabMatches();
    // The clock is the RTP time of the last picture shown.
    EXPECT_EQ(Rendo_GetPlayedTimeEx(port), static_cast<unsigned>((frames - 1) * 1000 / m_stream.fps));
    RendoPortInfo info = Info(port);
    EXPECT_EQ(info.framesDropped, 0u);
    EXPECT_EQ(info.pictureWidth, m_stream.width);
    EXPECT_EQ(info.pictureHeight, m_stream.height);
}

// 5% of the packets never arrive: the same pseudo-random choice every run.
bool DropFivePercent(size_t i)
{
    uint64_t z = (i + 1) * 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return (z ^ (z >> 31)) % 100 < 5;
}

// A ball moving over black: small frames, so that whole ones get through.
TEST_P(RendoDecode, LossDropsDamagedFramesAndDecodingRecovers)
{
    const int frames = 60;
    ASSERT_NO_FATAL_FAILURE(Make(frames, 10, "ball"));
    const std::vector<Bytes>& packets = m_stream.packets;
    const bool h264 = m_stream.codec == Codec::H264;
    std::set<int> damaged, keys;
    for (size_t i = 0; i < packets.size(); ++i) {
        int frame = FrameOf(packets[i], packets[0], m_stream.fps);
        if (DropFivePercent(i))
            damaged.insert(frame);
        if (!h264 || CarriesIdr(packets[i]))
            keys.insert(frame);
    }
    ASSERT_FALSE(damaged.empty());
    // What must be shown: every whole frame that its decoder can decode, that
    // is (for H.264) no frame was damaged since the last key frame.
    std::vector<int> expected;
    for (int f = 0, decodable = false; f < frames; ++f) {
        decodable = !damaged.count(f) && (keys.count(f) || decodable);
        if (decodable)
            expected.push_back(f);
    }
    // Grab the first picture after the first loss: it has to come from the
    // next key frame on.
    m_watch.grabFrom = *damaged.begin() + 1;
    int port = OpenPlaying();
    FeedRange(port, 0, packets.size(), DropFivePercent);

    std::vector<Shown> shown = ShownSoFar();
    std::vector<int> indexes;
    for (const Shown& s : shown) {
        indexes.push_back(s.index);
        EXPECT_GE(s.psnr, kMinPsnr) << "picture of frame " << s.index;
    }
    EXPECT_EQ(indexes, expected);
    ASSERT_FALSE(shown.empty());
    EXPECT_GE(shown.back().index, frames * 2 / 3) << "decoding did not go on to the last third";
    EXPECT_GE(Info(port).framesDropped, damaged.size());
    ExpectGrabMatches();
}

// A reset drops what is buffered: decoding starts again at a key frame and
// the clock at the first packet after it; a stop sets the clock to 0.
TEST_P(RendoDecode, ResetStartsAgainAtAKeyFrameAndTheClockAtZero)
{
    const int frames = 30, keyInterval = 10, resetAt = 15;
    ASSERT_NO_FATAL_FAILURE(Make(frames, keyInterval));
    const std::vector<Bytes>& packets = m_stream.packets;
    size_t split = 0;
    while (split < packets.size() && FrameOf(packets[split], packets[0], m_stream.fps) < resetAt)
        ++split;
    int port = OpenPlaying();
    FeedRange(port, 0, split);
    size_t before = ShownSoFar().size();
    ASSERT_EQ(Rendo_ResetSourceBuffer(port), 1);
    FeedRange(port, split, packets.size());

    std::vector<Shown> shown = ShownSoFar();
    ASSERT_GT(shown.size(), before);
    // Stamps now count from frame 15; H.264 waits for the key frame at 20.
    int first = m_stream.codec == Codec::H264 ? 2 * keyInterval : resetAt;
    EXPECT_EQ(shown[before].index, first - resetAt);
    EXPECT_EQ(Rendo_GetPlayedTimeEx(port), static_cast<unsigned>((frames - 1 - resetAt) * 1000 / m_stream.fps));
    ASSERT_EQ(Rendo_Stop(port), 1);
    EXPECT_EQ(Rendo_GetPlayedTimeEx(port), 0u);
}

// A callback that ends its own port at its third picture, as a host tearing
// down from the display thread might.
std::atomic<int> g_pictures{0};
void CloseAtThirdPicture(int port, char*, int, int, int, int, int, int)
{
    if (g_pictures.fetch_add(1) == 2) {
        Rendo_Stop(port);
        Rendo_CloseStream(port);
        Rendo_FreePort(port);
    }
}

// A port closed while its input is being decoded, from its own callback or
// from another thread, takes its decoder down safely once the pass ends.
TEST_P(RendoDecode, ClosingWhileDecodingIsSafe)
{
    ASSERT_NO_FATAL_FAILURE(Make(20, 5));
    g_pictures = 0;
    int own = OpenPlaying();
    ASSERT_EQ(Rendo_SetDisplayCallBack(own, CloseAtThirdPicture), 1);
    int other = OpenPlaying();
    for (const Bytes& packet : m_stream.packets) {
        Rendo_InputData(own, const_cast<unsigned char*>(packet.data()), static_cast<unsigned>(packet.size()));
        ASSERT_TRUE(Feed(other, packet));
    }
    ASSERT_TRUE(testutil::WaitUntil([&] { return Info(own).state == RENDO_PORT_FREE; }, kDecodeBound));
    EXPECT_EQ(g_pictures, 3);
    // The other port goes while the play thread may still be at its input.
    ASSERT_EQ(Rendo_CloseStream(other), 1);
    ASSERT_EQ(Rendo_FreePort(other), 1);
    EXPECT_EQ(RendoInspect_PortsInUse(), 0);
    EXPECT_TRUE(testutil::WaitUntil([] { return RendoInspect_ThreadRunning() == 0; }));
}

// 320x240 H.264 sends its parameter sets and small slices aggregated
// (STAP-A); 1280x720 fragments its slices (FU-A).
INSTANTIATE_TEST_SUITE_P(Streams, RendoDecode,
                         testing::Values(Config{"H264_320x240", Codec::H264, 320, 240, "aggregate-mode=zero-latency"},
                                         Config{"H264_1280x720", Codec::H264, 1280, 720, ""},
                                         Config{"MJPEG_320x240", Codec::Jpeg, 320, 240, ""},
                                         Config{"MJPEG_1280x720", Codec::Jpeg, 1280, 720, ""}),
                         [](const testing::TestParamInfo<Config>& info) { return std::string(info.param.name); });

}  // namespace
