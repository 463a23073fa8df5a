// The stream description the decoder reads from an SDP header.
#include <gtest/gtest.h>

#include <string>

#include "RendoSdp.h"

namespace {

using Bytes = std::vector<unsigned char>;

// As GStreamer's RTSP server describes an H.264 test stream.
const char kGstH264[] =
    "v=0\r\n"
    "o=- 1188340656180883 1 IN IP4 127.0.0.1\r\n"
    "s=Session streamed with GStreamer\r\n"
    "t=0 0\r\n"
    "a=tool:GStreamer\r\n"
    "m=video 0 RTP/AVP 96\r\n"
    "c=IN IP4 0.0.0.0\r\n"
    "a=rtpmap:96 H264/90000\r\n"
    "a=framerate:25\r\n"
    "a=fmtp:96 packetization-mode=1;profile-level-id=42c01f;sprop-parameter-sets=Z0LAH9kA,aMuMsg==\r\n"
    "a=control:stream=0\r\n";

// The parameterSets that the GStreamer description must yield: the sets in fmtp order, each after
// 0, 0, 0, 1.
const Bytes kH264Sets = {0, 0, 0, 1, 0x67, 0x42, 0xc0, 0x1f, 0xd9, 0x00, 0, 0, 0, 1, 0x68, 0xcb, 0x8c, 0xb2};

// Passes the string's bytes with their explicit size, so text with an embedded or final NUL is
// read to its full length.
bool Parse(const std::string& text, RendoStreamDesc* desc)
{
    return CRendoSdp::Parse(reinterpret_cast<const unsigned char*>(text.data()), text.size(), desc);
}

TEST(RendoSdp, DescriptionsOfTheFirstVideoStream)
{
    // The first m=video section is chosen, and inside it the first format in m= order whose codec
    // is known: in the m= order case 97 is VP8, so 98 wins even though 96 is H.264. Codec and
    // parameter names match in any case, and the static type 26 is JPEG at 90000 without an
    // rtpmap.
    const struct {
        const char* what;
        std::string text;
        RendoCodec codec;
        int payloadType;
        unsigned clock;
        Bytes sets;
        // Stay 0 unless the description gives sides; in the framesize case its 4096-2160 wins over
        // x-dimensions 1,1.
        int width, height;
    } cases[] = {
        {"GStreamer's H.264", kGstH264, kRendoCodecH264, 96, 90000, kH264Sets, 0, 0},
        {"JPEG by rtpmap", "v=0\r\nm=video 0 RTP/AVP 26\r\na=rtpmap:26 JPEG/90000\r\n", kRendoCodecJpeg, 26, 90000, {}, 0, 0},
        {"JPEG by its static type", "v=0\nm=video 5000 RTP/AVP 26\n", kRendoCodecJpeg, 26, 90000, {}, 0, 0},
        {"the first known format in the m= order",
         "v=0\r\nm=video 0 RTP/AVP 97 98 96\r\na=rtpmap:96 H264/90000\r\na=rtpmap:97 VP8/90000\r\n"
         "a=rtpmap:98 jpeg/45000\r\n",
         kRendoCodecJpeg, 98, 45000, {}, 0, 0},
        {"audio first, video after", "v=0\r\nm=audio 0 RTP/AVP 0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 h264/90000\r\n",
         kRendoCodecH264, 96, 90000, {}, 0, 0},
        {"sizes from x-dimensions", "v=0\r\nm=video 0 RTP/AVP 26\r\na=x-dimensions:2560,1440\r\n", kRendoCodecJpeg, 26,
         90000, {}, 2560, 1440},
        {"sizes from framesize", "v=0\r\nm=video 0 RTP/AVP 26\r\na=x-dimensions:1,1\r\na=framesize:26 4096-2160\r\n",
         kRendoCodecJpeg, 26, 90000, {}, 4096, 2160},
        {"a bad parameter set is left out, the good one kept",
         "v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
         "a=fmtp:96 SPROP-PARAMETER-SETS= *bad* , aMuMsg==; packetization-mode=1\r\n",
         kRendoCodecH264, 96, 90000, {0, 0, 0, 1, 0x68, 0xcb, 0x8c, 0xb2}, 0, 0},
        {"a text ending in NUL", std::string("v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\0", 50),
         kRendoCodecH264, 96, 90000, {}, 0, 0},
        {"attributes of a later video stream are not read",
         "v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\nm=video 0 RTP/AVP 96\r\n"
         "a=fmtp:96 sprop-parameter-sets=Z0LAH9kA\r\n",
         kRendoCodecH264, 96, 90000, {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RendoStreamDesc desc;
        // Fatal on refusal, since the field checks that follow would be meaningless.
        ASSERT_TRUE(Parse(c.text, &desc));
        EXPECT_EQ(desc.codec, c.codec);
        EXPECT_EQ(desc.payloadType, c.payloadType);
        EXPECT_EQ(desc.clockRate, c.clock);
        // Empty when the stream has no sprop-parameter-sets; a set that does not decode is left
        // out while the good one is kept.
        EXPECT_EQ(desc.parameterSets, c.sets);
        EXPECT_EQ(desc.width, c.width);
        EXPECT_EQ(desc.height, c.height);
    }
}

TEST(RendoSdp, HeadersWithoutAKnownVideoStreamAreRefusedAndChangeNothing)
{
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"the dialect's binary header", std::string("ZSHD\x06\x0b\x10", 7) + std::string(33, '\x01')},
        {"empty", ""},
        {"another version line", "v=1\r\nm=video 0 RTP/AVP 26\r\n"},
        {"text before the version", " v=0\r\nm=video 0 RTP/AVP 26\r\n"},
        {"audio only", "v=0\r\nm=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n"},
        {"an unknown codec", "v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H265/90000\r\n"},
        {"an rtpmap without clock rate", "v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264\r\n"},
        {"a clock rate of 0", "v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/0\r\n"},
        {"a payload type out of range", "v=0\r\nm=video 0 RTP/AVP 300\r\na=rtpmap:300 H264/90000\r\n"},
        {"an rtpmap of a format not offered", "v=0\r\nm=video 0 RTP/AVP 97\r\na=rtpmap:96 H264/90000\r\n"},
        {"longer than the bound", "v=0\r\nm=video 0 RTP/AVP 26\r\n" + std::string(CRendoSdp::kMaxText, ' ')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RendoStreamDesc desc;
        // A value of 77 that the parse must leave untouched shows a refused header writes nothing;
        // the codec check relies on RendoStreamDesc starting as kRendoCodecNone.
        desc.payloadType = 77;
        EXPECT_FALSE(Parse(c.text, &desc));
        EXPECT_EQ(desc.payloadType, 77);
        EXPECT_EQ(desc.codec, kRendoCodecNone);
    }
    // A null buffer with a nonzero length and a null output are refused.
    EXPECT_FALSE(CRendoSdp::Parse(nullptr, 10, nullptr));
}

// Every cut of a description reads without fault, and finds the codec once
// the rtpmap line has its clock rate (or a first digit of it).
TEST(RendoSdp, EveryPrefixReadsSafely)
{
    const std::string text = kGstH264;
    // whole is the length up to the first clock-rate digit, the 9 of 90000; from that prefix on
    // the parse must succeed, and it must fail for every shorter one.
    const size_t whole = text.find("a=rtpmap:96 H264/9") + strlen("a=rtpmap:96 H264/9");
    for (size_t length = 0; length <= text.size(); ++length) {
        // An exact-size copy, so that a read past the end is caught.
        std::vector<unsigned char> cut(text.begin(), text.begin() + static_cast<long>(length));
        RendoStreamDesc desc;
        bool found = CRendoSdp::Parse(cut.data(), cut.size(), &desc);
        // The length is streamed with each failure, so the first wrong prefix can be found.
        EXPECT_EQ(found, length >= whole) << length;
    }
}

}  // namespace
