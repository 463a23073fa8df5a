/*
 * Exercises the RTP layer from the bytes up: CRtpPacket packing a fixed header in front of a
 * caller's payload and unpacking received packets, the network-order helpers, and CRtpSession over
 * a loopback UDP socket. Packets for unpack come from MakePacket, whose first argument sets byte 0
 * (version, padding, extension and CSRC-count bits) and whose others set the sections that follow,
 * so each table row states the payload offset and length the parser must find. Pack and unpack
 * both work in the caller's buffer, which is why the tests compare the buffers themselves.
 */
#include <gtest/gtest.h>

#include <limits.h>

#include <vector>

#include "TestUtil.h"
#include "TransportTestUtil.h"
#include "transport/NetOrder.h"
#include "transport/RtpPacket.h"
#include "transport/RtpSession.h"
#include "transport/Transmitter.h"

namespace {

typedef std::vector<unsigned char> Bytes;

TEST(RtpPacket, PackWritesTheFixedHeader)
{
    // The buffer holds a 12-byte header plus a 100-byte payload, all 0xEE so untouched bytes show;
    // the packet is given the payload length, and the result reports the whole length, 12 + 100 =
    // 112, starting at the buffer.
    Bytes buf(12 + 100, 0xEE);
    rtp_param p{0x11223344u, 0x0102, 0xA0B0C0D0u, 3, 0xE1};
    CRtpPacket packet(buf.data(), 100);
    rtp_packet_result* r = packet.pack(&p);
    ASSERT_NE(nullptr, r);
    EXPECT_TRUE(packet.m_valid);
    EXPECT_EQ(buf.data(), r->data);
    EXPECT_EQ(112, r->length);
    Bytes header(buf.begin(), buf.begin() + 12);
    // Expected header: version byte 0x80, then the marker bit with payload type 0x61, sequence
    // 0x0102, timestamp 0xA0B0C0D0 and SSRC 0x11223344, each most significant byte first.
    EXPECT_EQ((Bytes{0x80, 0x80 | 0x61, 0x01, 0x02, 0xA0, 0xB0, 0xC0, 0xD0, 0x11, 0x22, 0x33, 0x44}), header);
    EXPECT_EQ(0xEE, buf[12]);  // the payload is left alone
    // Packing writes the current sequence number and then advances the caller's parameter by one.
    EXPECT_EQ(0x0103, p.seq);

    // A payload length whose packet length would not fit an int is refused
    // before anything is written.
    Bytes small(12, 0xEE);
    // 12 + (INT_MAX - 11) is INT_MAX + 1, one past what an int holds, so pack must fail rather
    // than wrap.
    CRtpPacket huge(small.data(), INT_MAX - 11);
    EXPECT_EQ(nullptr, huge.pack(&p));
    EXPECT_EQ(Bytes(12, 0xEE), small);
    // A refused pack does not advance the sequence.
    EXPECT_EQ(0x0103, p.seq);
}

TEST(RtpPacket, SequenceNumbersFollowAndWrap)
{
    Bytes buf(12);
    // Starting two below the 16-bit limit, four packs write 65534, 65535, 0 and 1: the sequence
    // wraps at 65536.
    rtp_param p{0, 65534, 0, 0, 0};
    const unsigned int expected[] = {65534, 65535, 0, 1};
    for (unsigned int seq : expected) {
        CRtpPacket packet(buf.data(), 0);
        ASSERT_NE(nullptr, packet.pack(&p));
        // The sequence sits big-endian in bytes 2 and 3 of the header.
        EXPECT_EQ(seq, (buf[2] << 8u) | buf[3]);
    }
}

// An RTP packet: byte 0, then header words, CSRCs, optional extension,
// payload, optional padding (its length in the last byte).
Bytes MakePacket(unsigned char first, int csrcs, int extWords, int payload, int padding)
{
    // After byte 0 come byte 1 (0x60), sequence 0x1234, timestamp 0x100 and the SSRC bytes, all in
    // network order.
    Bytes b = {first, 0x60, 0x12, 0x34, 0, 0, 0x01, 0x00, 0xDE, 0xAD, 0xBE, 0xEF};
    for (int i = 0; i < csrcs; ++i)
        b.insert(b.end(), {0, 0, 0, static_cast<unsigned char>(i + 1)});
    // A negative extWords leaves out the extension; zero or more adds its 4-byte header, whose
    // last byte carries the word count, then that many 4-byte words.
    if (extWords >= 0) {
        b.insert(b.end(), {0xBE, 0xDE, 0, static_cast<unsigned char>(extWords)});
        b.insert(b.end(), static_cast<size_t>(extWords) * 4, 0x77);
    }
    b.insert(b.end(), static_cast<size_t>(payload), 0x55);
    // Padding of n bytes is n-1 zeros followed by n itself; n = 4 gives 0, 0, 0, 4.
    for (int i = 0; i < padding; ++i)
        b.push_back(i + 1 == padding ? static_cast<unsigned char>(padding) : 0);
    return b;
}

struct UnpackCase {
    const char* name;
    Bytes packet;
    // payloadOffset counts from the start of the packet.
    int payloadOffset;  // -1: rejected
    int payloadLength;
};

TEST(RtpPacket, UnpackTable)
{
    // Two payload bytes, but the last one is overwritten with a padding count of 40 in a 14-byte
    // packet.
    Bytes overPadded = MakePacket(0xA0, 0, -1, 2, 0);
    overPadded.back() = 40;
    // Declares three extension words (12 bytes) but keeps only eight, cutting the last word.
    Bytes shortExt = MakePacket(0x90, 0, 3, 0, 0);
    shortExt.resize(shortExt.size() - 4);
    // Offsets follow from byte 0: 0x82 has two CSRCs, 12 + 2*4 = 20; 0x90 with one extension word
    // gives 12 + 4 + 4 = 20; 0x91 adds a CSRC and two words, 12 + 4 + 4 + 8 = 28; 0xA0 with four
    // padding bytes leaves 26 - 12 - 4 = 10 payload bytes. The 0x8F row claims fifteen CSRCs, 72
    // bytes, in a 16-byte packet.
    const UnpackCase cases[] = {
        {"too short", Bytes(11, 0x80), -1, 0},
        {"version 1", MakePacket(0x40, 0, -1, 8, 0), -1, 0},
        {"version 0", MakePacket(0x00, 0, -1, 8, 0), -1, 0},
        {"header only", MakePacket(0x80, 0, -1, 0, 0), 12, 0},
        {"plain", MakePacket(0x80, 0, -1, 100, 0), 12, 100},
        {"two CSRCs", MakePacket(0x82, 2, -1, 20, 0), 20, 20},
        {"CSRCs past the end", Bytes{0x8F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, -1, 0},
        {"extension", MakePacket(0x90, 0, 1, 10, 0), 20, 10},
        {"extension and CSRC", MakePacket(0x91, 1, 2, 7, 0), 28, 7},
        {"extension past the end", shortExt, -1, 0},
        {"extension header cut", Bytes{0x90, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xBE, 0xDE}, -1, 0},
        {"padding 4", MakePacket(0xA0, 0, -1, 10, 4), 12, 10},
        {"padding longer than packet", overPadded, -1, 0},
    };
    for (const UnpackCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works on its own copy because unpack rewrites the header in place.
        Bytes buf = c.packet;
        CRtpPacket packet(buf.data(), static_cast<int>(buf.size()));
        rtp_packet_result* r = packet.unpack();
        if (c.payloadOffset < 0) {
            EXPECT_EQ(nullptr, r);
            EXPECT_FALSE(packet.m_valid);
            continue;
        }
        ASSERT_NE(nullptr, r);
        EXPECT_TRUE(packet.m_valid);
        EXPECT_EQ(buf.data() + c.payloadOffset, r->data);
        EXPECT_EQ(c.payloadLength, r->length);
    }
}

// After unpack the fixed header, the CSRC and the extension header read back as the numbers that
// were sent in network order, while the extension words keep their received bytes.
TEST(RtpPacket, UnpackConvertsTheHeaderOnceInPlace)
{
    Bytes buf = MakePacket(0x91, 1, 1, 4, 0);
    CRtpPacket packet(buf.data(), static_cast<int>(buf.size()));
    ASSERT_NE(nullptr, packet.unpack());
    EXPECT_EQ(0x1234, LoadShort(&buf[2]));
    EXPECT_EQ(0x100u, LoadWord(&buf[4]));
    EXPECT_EQ(0xDEADBEEFu, LoadWord(&buf[8]));
    EXPECT_EQ(1u, LoadWord(&buf[12]));       // the CSRC
    EXPECT_EQ(0xBEDE, LoadShort(&buf[16]));  // extension profile and length
    EXPECT_EQ(1, LoadShort(&buf[18]));
    EXPECT_EQ(0x77, buf[20]);  // extension data stays as received
}

// The conversion is its own inverse: unpacking already converted bytes turns them back, so a
// received packet must be unpacked exactly once.
TEST(RtpPacket, SecondUnpackReversesTheConversion)
{
    Bytes buf = MakePacket(0x82, 2, -1, 4, 0);
    const Bytes original = buf;
    CRtpPacket first(buf.data(), static_cast<int>(buf.size()));
    ASSERT_NE(nullptr, first.unpack());
    EXPECT_NE(original, buf);
    CRtpPacket again(buf.data(), static_cast<int>(buf.size()));
    ASSERT_NE(nullptr, again.unpack());
    EXPECT_EQ(original, buf);
}

// Validation happens before any conversion: a packet refused for its cut extension keeps every
// byte as it was.
TEST(RtpPacket, RejectedHeaderIsNotConverted)
{
    Bytes buf = MakePacket(0x90, 0, 3, 0, 0);
    buf.resize(buf.size() - 4);
    const Bytes original = buf;
    CRtpPacket packet(buf.data(), static_cast<int>(buf.size()));
    EXPECT_EQ(nullptr, packet.unpack());
    EXPECT_EQ(original, buf);
}

// With these arguments only the second 4-byte word, bytes 4 to 7, is reversed, and converting back
// restores it; the random helpers are expected to return zero here.
TEST(NetOrder, ConvertsSelectedWordsBothWays)
{
    Bytes b = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ConvertFromNetwork(b.data(), 1, 1);
    EXPECT_EQ((Bytes{1, 2, 3, 4, 8, 7, 6, 5, 9, 10, 11, 12}), b);
    ConvertToNetwork(b.data(), 1, 1);
    EXPECT_EQ((Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), b);
    EXPECT_EQ(0u, GetRandom32());
    EXPECT_EQ(0u, GetRandom16());
}

TEST(RtpSession, UnknownModeFailsToOpen)
{
    // A mode value outside the known kinds makes Open fail and leaves no transmitter.
    CRtpSession session(static_cast<trans_mode>(7));
    EXPECT_EQ(-1, session.Open(testutil::FreePort(SOCK_DGRAM), nullptr, 0, 0));
    EXPECT_EQ(nullptr, session.m_transmitter);
}

TEST(RtpSession, OpenResetsParameters)
{
    CRtpSession session(TRANS_MODE_UDP);
    session.m_rtpParam = rtp_param{9, 9, 9, 9, 9};
    // Open zeroes the RTP parameters set before it; GenInitialParams then fills payload type,
    // marker and the initial value.
    ASSERT_EQ(0, session.Open(testutil::FreePort(SOCK_DGRAM), nullptr, 0, 0));
    EXPECT_EQ(0u, session.m_rtpParam.ssrc);
    EXPECT_EQ(0, session.m_rtpParam.seq);
    EXPECT_EQ(0, session.m_rtpParam.payload_type);
    EXPECT_EQ(0u, session.GenInitialParams(96, 1, 5));
    EXPECT_EQ(96, session.m_rtpParam.payload_type);
    EXPECT_EQ(1, session.m_rtpParam.marker);
    EXPECT_EQ(5, session.m_initialParam);
    // Sending no data returns 0, and Close may be called twice, each returning 0 and leaving no
    // transmitter.
    EXPECT_EQ(0, session.SendPacket(nullptr, 0));
    EXPECT_EQ(0, session.Close());
    EXPECT_EQ(0, session.Close());
    EXPECT_EQ(nullptr, session.m_transmitter);
}

TEST(RtpSession, ReceivesTheWholeDatagramUnchanged)
{
    unsigned short port = testutil::FreePort(SOCK_DGRAM);
    CRtpSession session(TRANS_MODE_UDP);
    ASSERT_EQ(0, session.Open(port, nullptr, 0, inet_addr("127.0.0.1")));
    transtest::UdpSender server(port);
    Bytes packet = MakePacket(0x80, 0, -1, 50, 0);
    ASSERT_TRUE(server.Send(std::vector<char>(packet.begin(), packet.end())));
    Bytes buf(2048);
    // RecvPacket returns the full 62 bytes, 12 of header and 50 of payload, still in network
    // order, unlike unpack.
    ASSERT_EQ(62, session.RecvPacket(buf.data(), static_cast<int>(buf.size()), nullptr, nullptr));
    buf.resize(62);
    EXPECT_EQ(packet, buf);
}

}  // namespace
