// Receiver reports built from received RTP and sender reports, and the UDP
// port pairs a standard session is set up with.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstdint>
#include <vector>

#include "transport/RtcpReporter.h"
#include "transport/UdpPortPair.h"

namespace {

const uint32_t kOwn = 0x11223344;
const uint32_t kSender = 0xCAFEBABE;
const uint64_t kStartUs = 1000000000ull;

uint32_t Be32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

std::vector<uint8_t> Rtp(uint16_t seq, uint32_t timestamp)
{
    std::vector<uint8_t> p(12 + 20, 0);
    p[0] = 0x80;
    p[1] = 96;
    p[2] = static_cast<uint8_t>(seq >> 8);
    p[3] = static_cast<uint8_t>(seq);
    for (int i = 0; i < 4; ++i) {
        p[4 + i] = static_cast<uint8_t>(timestamp >> (24 - 8 * i));
        p[8 + i] = static_cast<uint8_t>(kSender >> (24 - 8 * i));
    }
    return p;
}

// A sender report whose NTP time has 0x12345678 as its middle 32 bits.
std::vector<uint8_t> SenderReport()
{
    return {0x80, 200, 0, 6, 0xCA, 0xFE, 0xBA, 0xBE, 0xAA, 0xBB, 0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0,
            0,    0,   0, 0, 0,    0,    0,    0,    0,    0};
}

// Packets 100..109 at 25 per second, 103 and 105 lost, one packet late by
// `lateUs`.
void Feed(CRtcpReporter& reporter, uint64_t lateUs)
{
    for (uint16_t seq = 100; seq < 110; ++seq) {
        if (seq == 103 || seq == 105)
            continue;
        const uint64_t at = kStartUs + (seq - 100u) * 40000u + (seq == 107 ? lateUs : 0);
        std::vector<uint8_t> p = Rtp(seq, 3600u * seq);
        reporter.OnRtp(p.data(), p.size(), at);
    }
}

TEST(RtcpReporter, ReceiverReportCarriesLossJitterAndSenderReportTimes)
{
    CRtcpReporter reporter(kOwn, 90000, "me@host");
    Feed(reporter, 0);
    std::vector<uint8_t> sr = SenderReport();
    reporter.OnRtcp(sr.data(), sr.size(), kStartUs + 1000000);
    uint8_t out[1024];
    const size_t n = reporter.Build(out, sizeof(out), kStartUs + 1500000);
    ASSERT_EQ(n, 32u + 20u);
    // RR: one block.
    EXPECT_EQ(out[0], 0x81);
    EXPECT_EQ(out[1], 201);
    EXPECT_EQ(Be32(out) & 0xFFFF, 7u);
    EXPECT_EQ(Be32(out + 4), kOwn);
    const uint8_t* block = out + 8;
    EXPECT_EQ(Be32(block), kSender);
    // The first packet is the probation's: 101..109 expected, 2 of 9 lost.
    EXPECT_EQ(block[4], 2 * 256 / 9);
    EXPECT_EQ(Be32(block + 4) & 0xFFFFFF, 2u);
    EXPECT_EQ(Be32(block + 8), 109u);
    EXPECT_EQ(Be32(block + 12), 0u);  // evenly spaced: no jitter
    EXPECT_EQ(Be32(block + 16), 0x12345678u);
    EXPECT_EQ(Be32(block + 20), 32768u);  // 0.5 s in 1/65536 s
    // SDES with the CNAME, padded to a word.
    EXPECT_EQ(out[32], 0x81);
    EXPECT_EQ(out[33], 202);
    EXPECT_EQ(Be32(out + 36), kOwn);
    EXPECT_EQ(out[40], 1);
    EXPECT_EQ(out[41], 7);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 42), 7), "me@host");
    EXPECT_EQ(out[49], 0);

    // Nothing lost since: the fraction starts again, the total stays.
    const size_t again = reporter.Build(out, sizeof(out), kStartUs + 2000000);
    ASSERT_EQ(again, n);
    EXPECT_EQ(out[12], 0);
    EXPECT_EQ(Be32(out + 12) & 0xFFFFFF, 2u);
    EXPECT_EQ(reporter.Build(out, CRtcpReporter::MaxSize() - 1, kStartUs), 0u);
}

TEST(RtcpReporter, LateArrivalShowsAsJitterAndOthersAreIgnored)
{
    CRtcpReporter reporter(kOwn, 90000, "x");
    Feed(reporter, 20000);
    std::vector<uint8_t> notRtp = Rtp(200, 0);
    notRtp[0] = 0x40;
    reporter.OnRtp(notRtp.data(), notRtp.size(), kStartUs);
    reporter.OnRtp(notRtp.data(), 11, kStartUs);
    uint8_t cut[] = {0x80, 200, 0, 6, 1, 2};  // a sender report longer than its bytes
    reporter.OnRtcp(cut, sizeof(cut), kStartUs);
    uint8_t out[1024];
    ASSERT_GT(reporter.Build(out, sizeof(out), kStartUs + 1000000), 0u);
    EXPECT_EQ(Be32(out + 16), 109u);
    EXPECT_GT(Be32(out + 20), 0u);      // jitter
    EXPECT_EQ(Be32(out + 24), 0u);      // no sender report: LSR and DLSR 0
    EXPECT_EQ(Be32(out + 28), 0u);
}

TEST(RtcpReporter, NoBlockBeforeASourceIsHeard)
{
    CRtcpReporter reporter(kOwn, 0, "x");
    uint8_t out[1024];
    ASSERT_EQ(reporter.Build(out, sizeof(out), kStartUs), 8u + 12u);
    EXPECT_EQ(out[0], 0x80);
}

TEST(UdpPortPair, EvenPortAndTheNextBound)
{
    CUdpPortPair pairs[4];
    for (CUdpPortPair& pair : pairs) {
        ASSERT_TRUE(pair.Open());
        EXPECT_EQ(pair.RtpPort() % 2, 0);
        for (int k = 0; k < 2; ++k) {
            sockaddr_in a{};
            socklen_t len = sizeof(a);
            ASSERT_EQ(getsockname(k == 0 ? pair.RtpSocket() : pair.RtcpSocket(), reinterpret_cast<sockaddr*>(&a), &len), 0);
            EXPECT_EQ(ntohs(a.sin_port), pair.RtpPort() + k);
        }
    }
}

}  // namespace
