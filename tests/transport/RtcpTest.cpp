/*
 * Tests RTCP packet views, the RTCP session's participant table and its per-source sequence, loss
 * and jitter bookkeeping. RtcpBuilder assembles compound packets in network byte order. The tests
 * hand them either to packet classes, whose constructors convert the first packet's fields to host
 * order in place, or to CRtcpSession through ProcessCompoundRTCPPacket. Exact-size heap copies let
 * memory checkers catch access past a packet whose header claims more than it holds. The session
 * tests then drive update_seq, get_lost and get_jitter directly with traced sequences.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <string.h>

#include <vector>

#include "transport/NetOrder.h"
#include "transport/RtcpByePacket.h"
#include "transport/RtcpPacket.h"
#include "transport/RtcpRRPacket.h"
#include "transport/RtcpSRPacket.h"
#include "transport/RtcpSdesPacket.h"
#include "transport/RtcpSession.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// Builds RTCP packets in network order.
class RtcpBuilder {
public:
    // Header with the given count and type; the length field is filled by End.
    RtcpBuilder& Begin(int count, int type)
    {
        // Remembers where this packet's header starts, so End measures and patches only this
        // packet inside a compound buffer.
        m_start = m_bytes.size();
        // 0x80 is version 2 with no padding, and the count takes the low five bits, so 31 is the
        // largest count that fits.
        m_bytes.insert(m_bytes.end(), {static_cast<unsigned char>(0x80 | count), static_cast<unsigned char>(type), 0, 0});
        return *this;
    }
    RtcpBuilder& Word(uint32_t w)
    {
        // Most significant byte first, the network order RTCP uses.
        m_bytes.insert(m_bytes.end(), {static_cast<unsigned char>(w >> 24), static_cast<unsigned char>(w >> 16),
                                       static_cast<unsigned char>(w >> 8), static_cast<unsigned char>(w)});
        return *this;
    }
    RtcpBuilder& Raw(const Bytes& b)
    {
        m_bytes.insert(m_bytes.end(), b.begin(), b.end());
        return *this;
    }
    // Pads to a word and writes the length field, or `lengthField` if given.
    RtcpBuilder& End(int lengthField = -1)
    {
        while ((m_bytes.size() - m_start) % 4 != 0)
            m_bytes.push_back(0);
        // RTCP's length is the packet's size in 32-bit words minus one: a header plus one word, 8
        // bytes, gives 1. A given value lets a test announce a length the bytes do not back.
        int words = lengthField >= 0 ? lengthField : static_cast<int>((m_bytes.size() - m_start) / 4 - 1);
        m_bytes[m_start + 2] = static_cast<unsigned char>(words >> 8);
        m_bytes[m_start + 3] = static_cast<unsigned char>(words);
        return *this;
    }
    // Makes a 24-byte report block: the SSRC, then base+1..base+5, so each field is recognisable.
    // With base 10, the lost word reads 11 and DLSR reads 15.
    RtcpBuilder& ReportBlock(uint32_t ssrc, uint32_t base)
    {
        Word(ssrc);
        for (uint32_t i = 1; i < 6; ++i)
            Word(base + i);
        return *this;
    }
    Bytes& bytes() { return m_bytes; }

private:
    Bytes m_bytes;
    size_t m_start = 0;
};

uint32_t WordAt(const Bytes& b, size_t byte)
{
    return LoadWord(&b[byte]);
}

// Header, sender SSRC and five sender-info words make length 6 and 28 bytes.
TEST(RtcpPacket, SenderReportWithoutBlocksConvertsSixWords)
{
    RtcpBuilder b;
    b.Begin(0, RTCP_SR).Word(0x01020304).Word(1).Word(2).Word(3).Word(4).Word(5).End();
    // A trailing packet of type 210 must come through unconverted, which shows the view touches
    // only its own packet.
    b.Begin(0, 210).Word(0xAABBCCDD).End();
    Bytes buf = b.bytes();
    CRtcpSRPacket sr(buf.data(), static_cast<int>(buf.size()));
    EXPECT_EQ(6, sr.LengthField());
    EXPECT_EQ(28, sr.Size());
    EXPECT_EQ(0x01020304u, WordAt(buf, 4));
    EXPECT_EQ(5u, WordAt(buf, 24));
    // buf is a copy, so b.bytes() still holds the original bytes for comparison.
    EXPECT_EQ(Bytes(b.bytes().begin() + 28, b.bytes().end()), Bytes(buf.begin() + 28, buf.end()));
}

TEST(RtcpPacket, ConversionsStayInsideThePacket)
{
    // A receiver report claiming 31 blocks with room for one; a BYE claiming
    // 31 sources with room for two; an exact-size heap copy catches overruns.
    RtcpBuilder b;
    // The header claims 31 blocks, but only one 24-byte block follows the reporter SSRC, so only
    // one may be counted.
    b.Begin(31, RTCP_RR).Word(7).ReportBlock(0, 100).End();
    Bytes rr = b.bytes();
    std::unique_ptr<unsigned char[]> heap(new unsigned char[rr.size()]);
    memcpy(heap.get(), rr.data(), rr.size());
    CRtcpRRPacket view(heap.get(), static_cast<int>(rr.size()));
    EXPECT_EQ(1, view.ReportBlocks(8));
    EXPECT_EQ(7u, LoadWord(heap.get() + 4));
    // The block starts at byte 8, so its last word, 100+5, sits at byte 28, now in host order.
    EXPECT_EQ(105u, LoadWord(heap.get() + 28));

    RtcpBuilder bye;
    // The header claims 31 sources, but only two SSRCs follow.
    bye.Begin(31, RTCP_BYE).Word(1).Word(2).End();
    Bytes byeBytes = bye.bytes();
    CRtcpByePacket byeView(byeBytes.data(), static_cast<int>(byeBytes.size()));
    EXPECT_EQ(2u, WordAt(byeBytes, 8));
}

// The unpack operations called directly on a packet cut short stay inside
// the buffer (an exact-size heap copy catches any overrun).
TEST(RtcpPacket, DirectUnpackOfACutPacketStaysInTheBuffer)
{
    RtcpBuilder b;
    // End(60) announces (60+1)*4 = 244 bytes where 16 exist, and the CNAME claims 200 bytes with
    // six present.
    b.Begin(31, RTCP_SDES).Word(0x11).Raw({RTCP_SDES_CNAME, 200, 'a', 'b', 'c', 'd', 'e', 'f'}).End(60);
    Bytes bytes = b.bytes();
    std::unique_ptr<unsigned char[]> heap(new unsigned char[bytes.size()]);
    memcpy(heap.get(), bytes.data(), bytes.size());
    CRtcpPacket view(heap.get(), static_cast<int>(bytes.size()));
    ASSERT_FALSE(view.IsComplete());
    // Extent gives the bytes actually present, not the announced length.
    EXPECT_EQ(static_cast<int>(bytes.size()), view.Extent());
    EXPECT_EQ(0, view.ReportBlocks(8));
    view.unpack_sr();
    view.unpack_rr();
    view.unpack_bye();
    view.unpack_app();
    view.unpack_sdes();
    EXPECT_EQ(1, view.m_chunkCount);  // the item runs past the end
}

TEST(RtcpPacket, SdesChunksAndItems)
{
    RtcpBuilder b;
    b.Begin(2, RTCP_SDES).Word(0x11);
    // Chunk 0x11 holds a 3-byte CNAME, a 1-byte item of type 2 and an END byte.
    b.Raw({RTCP_SDES_CNAME, 3, 'a', 'b', 'c', 2, 1, 'x', 0});  // CNAME, NAME, END
    b.Raw({0, 0, 0});                                             // to the next word
    b.Word(0x22).Raw({RTCP_SDES_CNAME, 1, 'z', 0}).End();
    Bytes buf = b.bytes();
    CRtcpSdesPacket sdes(buf.data(), static_cast<int>(buf.size()));
    ASSERT_EQ(2, sdes.m_chunkCount);
    EXPECT_EQ(0x11u, LoadWord(sdes.m_chunks[0].ssrc));
    EXPECT_EQ(2, sdes.m_chunks[0].itemCount);
    // Each item counts its two header bytes plus its text, CNAME 2+3 and the other 2+1, and END is
    // excluded.
    EXPECT_EQ(5 + 3, sdes.m_chunks[0].itemBytes);
    EXPECT_EQ(0x22u, LoadWord(sdes.m_chunks[1].ssrc));
    EXPECT_EQ(1, sdes.m_chunks[1].itemCount);
    // A second unpack swaps the SSRC words back and records the items afresh.
    sdes.unpack_sdes();
    ASSERT_EQ(2, sdes.m_chunkCount);
    EXPECT_EQ(htonl(0x11u), LoadWord(sdes.m_chunks[0].ssrc));  // as received
    EXPECT_EQ(2, sdes.m_chunks[0].itemCount);
    EXPECT_EQ(5 + 3, sdes.m_chunks[0].itemBytes);
}

TEST(RtcpPacket, SdesItemRunningPastThePacketStopsTheWalk)
{
    RtcpBuilder b;
    // After one text byte of a claimed 200 the walk stops: the chunk is recorded with no items,
    // and the other two announced chunks are never read.
    b.Begin(3, RTCP_SDES).Word(0x11).Raw({RTCP_SDES_CNAME, 200, 'a'}).End();
    Bytes buf = b.bytes();
    CRtcpSdesPacket sdes(buf.data(), static_cast<int>(buf.size()));
    EXPECT_EQ(1, sdes.m_chunkCount);
    EXPECT_EQ(0, sdes.m_chunks[0].itemCount);
}

class RtcpSessionTest : public testing::Test {
protected:
    int Process(Bytes bytes) { return m_session.ProcessCompoundRTCPPacket(bytes.data(), static_cast<int>(bytes.size())); }

    CRtcpSession m_session{TRANS_MODE_UDP};
};

TEST_F(RtcpSessionTest, ReportsCreateParticipantsAndKeepBlocksNamingUs)
{
    RtcpBuilder b;
    b.Begin(0, RTCP_SR).Word(0xA).Word(1).Word(2).Word(3).Word(4).Word(5).End();
    // Only the second block names SSRC 0, the session's own SSRC, which OwnSsrcIsRefused shows;
    // the block for 0x99 is not kept.
    b.Begin(2, RTCP_RR).Word(0xB).ReportBlock(0x99, 10).ReportBlock(0, 20).End();
    EXPECT_EQ(0, Process(b.bytes()));
    ASSERT_EQ(2, m_session.m_participantCount);
    rtcp_participant* a = m_session.FindParticipant(0xA);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(0xAu, a->ssrc_copy);
    // A source first heard in a sender report starts in probation.
    EXPECT_EQ(CRtcpSession::MIN_SEQUENTIAL, static_cast<int>(a->source.probation));
    rtcp_participant* rr = m_session.FindParticipant(0xB);
    ASSERT_NE(nullptr, rr);
    EXPECT_EQ(0u, rr->report.ssrc);
    // The lost word is base+1 = 21 and DLSR is base+5 = 25, matching ReportBlock(0, 20).
    EXPECT_EQ(21u, rr->report.lost);
    EXPECT_EQ(25u, rr->report.dlsr);
}

TEST_F(RtcpSessionTest, OwnSsrcIsRefused)
{
    RtcpBuilder b;
    b.Begin(0, RTCP_RR).Word(0).End();
    Bytes buf = b.bytes();
    CRtcpRRPacket rr(buf.data(), static_cast<int>(buf.size()));
    EXPECT_EQ(-1, m_session.ProcessRTCPPacket(&rr));
    EXPECT_EQ(0, m_session.m_participantCount);
    // RTP claiming the session's own SSRC is refused as well, and no entry is added.
    EXPECT_EQ(-1, m_session.RTPPacketRecv(0, 0, 0, 1));
    EXPECT_EQ(0, m_session.m_participantCount);
}

TEST_F(RtcpSessionTest, TruncatedLastPacketFailsAfterTheEarlierOnes)
{
    RtcpBuilder b;
    b.Begin(0, RTCP_RR).Word(0xC).End();
    b.Begin(0, RTCP_RR).Word(0xD).End(5);  // announces 24 bytes, has 8
    // The call fails, but the first, complete report was already processed, so 0xC stays.
    EXPECT_EQ(-1, Process(b.bytes()));
    EXPECT_EQ(1, m_session.m_participantCount);
    EXPECT_NE(nullptr, m_session.FindParticipant(0xC));
    EXPECT_EQ(-1, Process(Bytes{0x80, 201}));  // not even a header
    unsigned char none[4] = {};
    // Zero bytes succeed with nothing done.
    EXPECT_EQ(0, m_session.ProcessCompoundRTCPPacket(none, 0));
}

TEST_F(RtcpSessionTest, ByeClearsTheEntryAndALaterReportAppends)
{
    RtcpBuilder b;
    b.Begin(0, RTCP_RR).Word(0xE).End();
    b.Begin(1, RTCP_BYE).Word(0xE).End();
    // BYE zeroes the entry's SSRC but keeps the slot, so the count stays 1.
    ASSERT_EQ(0, Process(b.bytes()));
    ASSERT_EQ(1, m_session.m_participantCount);
    EXPECT_EQ(0u, m_session.m_participants[0].ssrc);
    RtcpBuilder again;
    again.Begin(0, RTCP_RR).Word(0xE).End();
    ASSERT_EQ(0, Process(again.bytes()));
    // The returning SSRC is appended as a new entry instead of reusing the cleared slot.
    EXPECT_EQ(2, m_session.m_participantCount);
}

TEST_F(RtcpSessionTest, SdesStoresTheLastCnameOfKnownSources)
{
    m_session.InsertParticipant(0x11);
    RtcpBuilder b;
    // One chunk carries two CNAMEs, and the later one, "xyz", is the one stored, together with its
    // type and length bytes.
    b.Begin(2, RTCP_SDES).Word(0x11).Raw({RTCP_SDES_CNAME, 2, 'a', 'b', RTCP_SDES_CNAME, 3, 'x', 'y', 'z', 0}).End();
    b.Begin(1, RTCP_SDES).Word(0x33).Raw({RTCP_SDES_CNAME, 1, 'q', 0}).End();
    ASSERT_EQ(0, Process(b.bytes()));
    const unsigned char expected[] = {RTCP_SDES_CNAME, 3, 'x', 'y', 'z'};
    EXPECT_EQ(0, memcmp(expected, m_session.FindParticipant(0x11)->cname, sizeof(expected)));
    // A chunk for a source not yet in the table does not create one.
    EXPECT_EQ(nullptr, m_session.FindParticipant(0x33));
}

TEST_F(RtcpSessionTest, TableHasAFixedCapacity)
{
    for (int i = 0; i < CRtcpSession::kMaxParticipants; ++i)
        ASSERT_NE(nullptr, m_session.InsertParticipant(100 + i));
    // Once full, the table refuses further sources with null.
    EXPECT_EQ(nullptr, m_session.InsertParticipant(1));
    // The unknown source 1 cannot be inserted, so the packet is refused.
    EXPECT_EQ(-1, m_session.RTPPacketRecv(1, 0, 0, 5));  // unrecorded, no crash
}

TEST_F(RtcpSessionTest, SentCountersAndStubs)
{
    EXPECT_EQ(0, m_session.RTPPacketSent(100, 7));
    EXPECT_EQ(0, m_session.RTPPacketSent(50, 9));
    EXPECT_EQ(2u, m_session.m_packetsSent);
    // Octets add up the first argument, 100 + 50, and the timestamp is the last one given, 9.
    EXPECT_EQ(150u, m_session.m_octetsSent);
    EXPECT_EQ(9u, m_session.m_lastRtpTimestamp);
    int len = 0;
    EXPECT_EQ(-1, m_session.CreateRTCPPacket(nullptr, &len));
}

// A sequence number fed in, the result update_seq must give, and the received count it must leave.
struct SeqStep {
    unsigned short seq;
    int result;
    uint32_t received;
};

struct SeqCase {
    const char* name;
    std::vector<SeqStep> steps;
};

TEST_F(RtcpSessionTest, UpdateSeqTable)
{
    // The first packet only starts probation, and the next consecutive one validates and counts as
    // 1. Treating 0 after 65535 as a gap restarts probation. A large jump is refused once, and if
    // the next number follows it the source restarts, reading 1 after 5001 and 2 after 5002.
    // Duplicates and late packets are counted.
    const SeqCase cases[] = {
        {"probation needs two in a row", {{10, 0, 0}, {11, 1, 1}, {12, 1, 2}}},
        {"probation restarts on a gap", {{10, 0, 0}, {12, 0, 0}, {13, 1, 1}}},
        {"no successor after 65535 in probation", {{65535, 0, 0}, {0, 0, 0}, {1, 1, 1}}},
        {"big jump refused once, then re-initialised", {{10, 0, 0}, {11, 1, 1}, {5000, 0, 1}, {5001, 1, 1}, {5002, 1, 2}}},
        {"big jump not continued stays refused", {{10, 0, 0}, {11, 1, 1}, {5000, 0, 1}, {9000, 0, 1}}},
        {"late duplicate is counted", {{10, 0, 0}, {11, 1, 1}, {11, 1, 2}, {5, 1, 3}}},
    };
    for (const SeqCase& c : cases) {
        SCOPED_TRACE(c.name);
        rtp_source s{};
        s.probation = CRtcpSession::MIN_SEQUENTIAL;
        for (const SeqStep& step : c.steps) {
            SCOPED_TRACE(step.seq);
            // The last two arguments feed only the jitter estimate; zeros keep it out.
            EXPECT_EQ(step.result, m_session.update_seq(&s, step.seq, 0, 0));
            EXPECT_EQ(step.received, s.received);
        }
    }
}

TEST_F(RtcpSessionTest, WrapAddsACycle)
{
    rtp_source s{};
    s.probation = CRtcpSession::MIN_SEQUENTIAL;
    m_session.update_seq(&s, 65534, 0, 0);
    m_session.update_seq(&s, 65535, 0, 0);
    EXPECT_EQ(1, m_session.update_seq(&s, 0, 0, 0));
    // A wrap from 65535 to 0 adds 65536 to cycles, so the extended sequence is 65536.
    EXPECT_EQ(65536u, s.cycles);
    EXPECT_EQ(65536u, m_session.get_seq(&s));
}

TEST_F(RtcpSessionTest, LossFractionAndCumulativeLoss)
{
    rtp_source s{};
    s.probation = CRtcpSession::MIN_SEQUENTIAL;
    // Packet 100 starts probation, so counting begins with 101.
    for (unsigned short seq = 100; seq < 110; ++seq)
        m_session.update_seq(&s, seq, 0, 0);
    EXPECT_EQ(0u, m_session.get_lost(&s));  // 9 expected since 101, 9 received
    for (unsigned short seq = 110; seq < 120; ++seq) {
        if (seq != 115)
            m_session.update_seq(&s, seq, 0, 0);
    }
    // 1 of 10 lost gives a fraction of 256/10 = 25.6, truncated to 25, in the top byte, and a
    // cumulative 1 below it.
    EXPECT_EQ((25u << 24) | 1u, m_session.get_lost(&s));  // 10 expected, 9 received
    m_session.update_seq(&s, 119, 0, 0);                   // a duplicate
    m_session.update_seq(&s, 119, 0, 0);
    // Expected 101..119 is 19, received 9+9+2 = 20, so the cumulative loss is -1.
    EXPECT_EQ(0xFFFFFFu, m_session.get_lost(&s) & 0xFFFFFFu);  // -1 in 24 bits
}

TEST_F(RtcpSessionTest, JitterFollowsTransitChanges)
{
    rtp_source s{};
    s.probation = CRtcpSession::MIN_SEQUENTIAL;
    m_session.update_seq(&s, 1, 0, 0);
    m_session.update_seq(&s, 2, 0, 500);  // validated without a jitter step
    EXPECT_EQ(0u, s.jitter);
    m_session.update_seq(&s, 3, 0, 1000);
    EXPECT_EQ(1000u, s.jitter);  // |1000 - 0| against the initial transit
    m_session.update_seq(&s, 4, 0, 1000);
    // Transit is unchanged, so jitter decays by (1000+8)>>4 = 63, to 937.
    EXPECT_EQ(1000u - ((1000u + 8) >> 4), s.jitter);
    // get_jitter drops the four fraction bits: 937>>4 = 58.
    EXPECT_EQ(s.jitter >> 4, m_session.get_jitter(&s));
}

TEST_F(RtcpSessionTest, ReceivedPacketsUpdateTheSender)
{
    for (unsigned short seq = 1; seq <= 5; ++seq)
        EXPECT_EQ(-1, m_session.RTPPacketRecv(0x42, seq * 10, seq * 10, seq));
    rtcp_participant* p = m_session.FindParticipant(0x42);
    ASSERT_NE(nullptr, p);
    // Each call returns -1, yet the source is recorded. Packet 1 only starts probation, so 4 are
    // received and the highest sequence is 5.
    EXPECT_EQ(4u, p->source.received);
    EXPECT_EQ(5u, m_session.get_seq(&p->source));
}

}  // namespace
