/*
 * Keeps a fixed table of remote participants keyed by SSRC, with the RFC 3550 receive statistics
 * of each. RTPPacketRecv feeds update_seq, which runs the probation check and the wrap and restart
 * logic, counts the packet and updates the jitter. get_lost, get_jitter and get_seq read those
 * figures back. Compound RTCP buffers are split into packets and dispatched by type; this may add
 * participants, store the report block that names m_ssrc, copy a CNAME or mark a BYE. Open and
 * Close only create and release the base class transmitter.
 */
#include "transport/RtcpSession.h"

#include <string.h>

#include "transport/NetOrder.h"
#include "transport/RtcpPacket.h"

namespace {

// Byte offsets inside an SR or RR: the sender SSRC follows the 4-byte common header, and in an RR
// the first report block follows that SSRC.
const int kSenderSsrcByte = 4;
const int kFirstReportBlockByte = 8;

}  // namespace

CRtcpSession::CRtcpSession(trans_mode mode)
    : CSession(mode), m_ssrc(0), m_lastRtpTimestamp(0), m_packetsSent(0), m_octetsSent(0), m_participants(),
      m_participantCount(0)
{
}

CRtcpSession::~CRtcpSession()
{
    // Close releases the transmitter here; the base destructor's later release then finds a null
    // pointer and deletes nothing.
    Close();
}

int CRtcpSession::Open(int localPort, char const* addr, int remotePort, unsigned int remoteAddr)
{
    return InitTransmitter(localPort, addr, remotePort, remoteAddr) ? 0 : -1;
}

int CRtcpSession::Close()
{
    ReleaseTransmitter();
    return 0;
}

int CRtcpSession::RTPPacketSent(int length, unsigned int timestamp)
{
    // Both counters wrap modulo 2^32, and the timestamp kept is the last one given, not the
    // largest.
    ++m_packetsSent;
    m_octetsSent += static_cast<uint32_t>(length);
    m_lastRtpTimestamp = timestamp;
    return 0;
}

int CRtcpSession::RTPPacketRecv(unsigned int ssrc, unsigned int timestamp, unsigned int arrival, unsigned short seq)
{
    // Packets carrying our own SSRC are ignored, so looped-back traffic creates no participant.
    if (ssrc == m_ssrc)
        return -1;
    // A new sender starts on probation, so its first packets only go through the sequence check.
    // When the table is full the packet is not counted at all.
    rtcp_participant* p = FindOrInsert(ssrc);
    if (p != nullptr)
        update_seq(&p->source, seq, timestamp, arrival);
    return -1;
}

int CRtcpSession::ProcessCompoundRTCPPacket(void* data, int len)
{
    if (data == nullptr || len < 0)
        return -1;
    unsigned char* pos = static_cast<unsigned char*>(data);
    unsigned char* end = pos + len;
    // Each packet is handed its remaining bytes. A truncated one stops the walk with -1, while the
    // packets before it have already been applied.
    while (pos < end) {
        CRtcpPacket packet(pos, static_cast<int>(end - pos));
        if (!packet.IsComplete())
            return -1;
        ProcessRTCPPacket(&packet);
        pos += packet.Size();
    }
    return 0;
}

int CRtcpSession::ProcessRTCPPacket(CRtcpPacket* packet)
{
    if (packet == nullptr || !packet->IsComplete())
        return -1;
    // A length field of zero means the packet is only its header word, so there is nothing to
    // dispatch.
    if (packet->LengthField() == 0)
        return 0;
    switch (packet->PacketType()) {
    case RTCP_SR:
    case RTCP_RR:
        return ProcessReport(packet);
    case RTCP_SDES:
        ProcessSdes(packet);
        return 0;
    case RTCP_BYE:
        ProcessBye(packet);
        return 0;
    default:
        return 0;
    }
}

int CRtcpSession::ProcessReport(CRtcpPacket* packet)
{
    // The sender SSRC is read for both SR and RR; a report from our own SSRC returns -1.
    uint32_t sender = LoadWord(packet->m_data + kSenderSsrcByte);
    if (sender == m_ssrc)
        return -1;
    rtcp_participant* p = FindOrInsert(sender);
    // An SR only registers its sender here. Report blocks are scanned only in an RR, whose first
    // block starts at byte 8.
    if (p == nullptr || packet->PacketType() != RTCP_RR)
        return 0;
    const int blockBytes = CRtcpPacket::kReportBlockWords * 4;
    int blocks = packet->ReportBlocks(kFirstReportBlockByte);
    for (int k = 0; k < blocks; ++k) {
        const unsigned char* block = packet->m_data + kFirstReportBlockByte + blockBytes * k;
        // Only the first block naming m_ssrc is kept. The whole block, starting with its SSRC
        // word, is copied as it lies in the packet.
        if (LoadWord(block) == m_ssrc) {
            memcpy(&p->report, block, sizeof(p->report));
            break;
        }
    }
    return 0;
}

void CRtcpSession::ProcessSdes(CRtcpPacket* packet)
{
    // Chunks whose SSRC is not yet in the table are skipped, so SDES never creates a participant.
    for (int c = 0; c < packet->m_chunkCount; ++c) {
        const rtcp_sdes_chunk& chunk = packet->m_chunks[c];
        rtcp_participant* p = FindParticipant(LoadWord(chunk.ssrc));
        if (p == nullptr)
            continue;
        for (int i = 0; i < chunk.itemCount; ++i) {
            const unsigned char* item = chunk.items[i];
            // The copy keeps the type and length bytes. Since item[1] is at most 255, 2 + item[1]
            // fits the 257-byte cname.
            if (item[0] == RTCP_SDES_CNAME)
                memcpy(p->cname, item, 2u + item[1]);
        }
    }
}

void CRtcpSession::ProcessBye(CRtcpPacket* packet)
{
    // The SSRC count is clipped to the words after the header word, so a count larger than the
    // packet is not followed.
    int room = packet->Extent() / 4 - 1;
    int count = packet->Count() < room ? packet->Count() : room;
    for (int i = 0; i < count; ++i) {
        rtcp_participant* p = FindParticipant(LoadWord(packet->m_data + 4 + 4 * i));
        // The entry stays in the table with ssrc 0. Later lookups by the old SSRC no longer find
        // it, and its slot is not reused.
        if (p != nullptr)
            p->ssrc = 0;
    }
}

int CRtcpSession::CreateRTCPPacket(void* /*buf*/, int* /*len*/)
{
    return -1;
}

rtcp_participant* CRtcpSession::FindParticipant(unsigned int ssrc)
{
    for (int i = 0; i < m_participantCount; ++i) {
        if (m_participants[i].ssrc == ssrc)
            return &m_participants[i];
    }
    return nullptr;
}

rtcp_participant* CRtcpSession::InsertParticipant(unsigned int ssrc)
{
    if (m_participantCount >= kMaxParticipants)
        return nullptr;
    // Entries are only appended. memset clears the statistics, report and cname, which leaves
    // max_seq at 0.
    rtcp_participant* p = &m_participants[m_participantCount++];
    memset(p, 0, sizeof(*p));
    p->ssrc = ssrc;
    p->ssrc_copy = ssrc;
    // With probation 2, a first packet with seq 100 sets max_seq to 100 and probation to 1. Seq
    // 101 then ends probation and restarts the counters at 101.
    p->source.probation = MIN_SEQUENTIAL;
    return p;
}

rtcp_participant* CRtcpSession::FindOrInsert(unsigned int ssrc)
{
    rtcp_participant* p = FindParticipant(ssrc);
    return p != nullptr ? p : InsertParticipant(ssrc);
}

void CRtcpSession::init_seq(rtp_source* s, unsigned short seq)
{
    s->base_seq = seq;
    s->max_seq = seq;
    // RTP_SEQ_MOD + 1 is a value no 16-bit sequence number equals, so the first large jump only
    // records a candidate.
    s->bad_seq = RTP_SEQ_MOD + 1;
    s->cycles = 0;
    s->received = 0;
    s->received_prior = 0;
    s->expected_prior = 0;
}

int CRtcpSession::ProbationStep(rtp_source* s, unsigned short seq)
{
    // Only a packet exactly one after the previous one counts toward leaving probation. Any other
    // packet sets probation to MIN_SEQUENTIAL - 1 and becomes the new starting point.
    if (static_cast<unsigned int>(seq) == static_cast<unsigned int>(s->max_seq) + 1) {
        s->probation--;
        s->max_seq = seq;
        if (s->probation == 0) {
            init_seq(s, seq);
            s->received = 1;
            return 1;
        }
        return 0;
    }
    s->probation = MIN_SEQUENTIAL - 1;
    s->max_seq = seq;
    return 0;
}

int CRtcpSession::update_seq(rtp_source* s, unsigned short seq, unsigned int ts, unsigned int arrival)
{
    if (s->probation != 0)
        return ProbationStep(s, seq);
    // The 16-bit difference absorbs wrap-around. With max_seq 65530 and seq 2, udelta is 8, a
    // small step forward; because seq < max_seq, another 65536 is added to cycles.
    uint16_t udelta = static_cast<uint16_t>(seq - s->max_seq);
    if (udelta < MAX_DROPOUT) {
        if (seq < s->max_seq)
            s->cycles += RTP_SEQ_MOD;
        s->max_seq = seq;
    } else if (udelta <= RTP_SEQ_MOD - MAX_MISORDER) {
        if (seq == s->bad_seq) {
            init_seq(s, seq);
        } else {
            s->bad_seq = (seq + 1u) & (RTP_SEQ_MOD - 1);
            return 0;
        }
    }
    // Reached by in-order packets, by accepted restarts and by packets up to 100 behind max_seq.
    s->received++;
    UpdateJitter(s, ts, arrival);
    return 1;
}

void CRtcpSession::UpdateJitter(rtp_source* s, unsigned int ts, unsigned int arrival)
{
    // Transit is arrival minus RTP timestamp, so both must be in the same clock units. Only the
    // change between consecutive transits matters.
    uint32_t transit = arrival - ts;
    int32_t d = static_cast<int32_t>(transit - s->transit);
    s->transit = transit;
    uint32_t magnitude = d < 0 ? 0u - static_cast<uint32_t>(d) : static_cast<uint32_t>(d);
    // Jitter is stored times 16 as J += |D| - J/16, rounded. From 0, a difference of 160 gives J =
    // 160, which get_jitter reports as 10.
    s->jitter += magnitude - ((s->jitter + 8) >> 4);
}

uint32_t CRtcpSession::get_lost(rtp_source* s)
{
    // Example: base_seq 100, max_seq 199 and cycles 0 give expected 100. With received 90 and both
    // priors 0, 10 packets are lost in the interval, the fraction is 10*256/100 = 25, and the
    // result is 25 << 24 | 10. The priors advance, so each call covers only the interval since the
    // previous call.
    uint32_t expected = s->cycles + s->max_seq - s->base_seq + 1;
    int32_t expectedInterval = static_cast<int32_t>(expected - s->expected_prior);
    s->expected_prior = expected;
    int32_t receivedInterval = static_cast<int32_t>(s->received - s->received_prior);
    s->received_prior = s->received;
    int64_t lostInterval = static_cast<int64_t>(expectedInterval) - receivedInterval;
    uint32_t fraction = 0;
    // A zero interval, or more packets received than expected, gives fraction 0.
    if (expectedInterval != 0 && lostInterval > 0)
        fraction = static_cast<uint32_t>((lostInterval * 256) / expectedInterval) & 0xFF;
    uint32_t lost = expected - s->received;
    return (fraction << 24) | (lost & 0xFFFFFF);
}

uint32_t CRtcpSession::get_jitter(rtp_source* s)
{
    return s->jitter >> 4;
}

uint32_t CRtcpSession::get_seq(rtp_source* s)
{
    // The extended highest sequence number; cycles already holds multiples of 65536.
    return s->cycles + s->max_seq;
}
