#include "transport/RtcpReporter.h"

#include <cstring>

#include "transport/RtcpPacket.h"

namespace {

const uint32_t kDefaultClockRate = 90000;
const size_t kRtpHeader = 12;
const size_t kRtcpHeader = 4;
const size_t kReportBlock = 24;

uint32_t Be32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

void Put32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Version 2, `count` in the low five bits, the type, and the length in
// 32-bit words less one.
void PutHeader(uint8_t* p, int count, int type, size_t bytes)
{
    p[0] = static_cast<uint8_t>(0x80 | count);
    p[1] = static_cast<uint8_t>(type);
    const size_t words = bytes / 4 - 1;
    p[2] = static_cast<uint8_t>(words >> 8);
    p[3] = static_cast<uint8_t>(words);
}

size_t SdesSize(size_t cnameLength)
{
    // Header, SSRC, CNAME item (type, length, text), END, padding to a word.
    return (kRtcpHeader + 4 + 2 + cnameLength + 1 + 3) & ~size_t(3);
}

}  // namespace

CRtcpReporter::CRtcpReporter(uint32_t ssrc, uint32_t clockRate, const std::string& cname)
    : m_stats(TRANS_MODE_UDP), m_clockRate(clockRate != 0 ? clockRate : kDefaultClockRate),
      m_cname(cname.substr(0, kMaxCname)), m_senders()
{
    m_stats.m_ssrc = ssrc;
}

void CRtcpReporter::OnRtp(const uint8_t* packet, size_t length, uint64_t nowUs)
{
    if (packet == nullptr || length < kRtpHeader || (packet[0] & 0xC0) != 0x80)
        return;
    const uint16_t seq = static_cast<uint16_t>(packet[2] << 8 | packet[3]);
    const uint32_t timestamp = Be32(packet + 4);
    // The arrival time in the units of the RTP timestamps, modulo 2^32, as
    // the jitter computation takes it.
    const uint64_t whole = nowUs / 1000000;
    const uint64_t part = nowUs % 1000000;
    const uint32_t arrival = static_cast<uint32_t>(whole * m_clockRate + part * m_clockRate / 1000000);
    const uint32_t ssrc = Be32(packet + 8);
    m_stats.RTPPacketRecv(ssrc, timestamp, arrival, seq);
    // The statistics start the jitter from a transit of 0; the packet that
    // validates a source gives its first transit instead, so that the first
    // reports carry no jump of the size of the clock offset.
    rtcp_participant* p = m_stats.FindParticipant(ssrc);
    if (p != nullptr && p->source.received == 1)
        p->source.transit = arrival - timestamp;
}

void CRtcpReporter::OnRtcp(const uint8_t* data, size_t length, uint64_t nowUs)
{
    size_t at = 0;
    while (data != nullptr && length - at >= kRtcpHeader) {
        const uint8_t* p = data + at;
        const size_t size = (static_cast<size_t>(p[2] << 8 | p[3]) + 1) * 4;
        if ((p[0] & 0xC0) != 0x80 || size > length - at)
            return;
        // A sender report: header, sender SSRC, then the 64-bit NTP time.
        if (p[1] == RTCP_SR && size >= 16)
            NoteSenderReport(Be32(p + 4), Be32(p + 10), nowUs);
        at += size;
    }
}

void CRtcpReporter::NoteSenderReport(uint32_t ssrc, uint32_t lsr, uint64_t nowUs)
{
    sender_info* slot = nullptr;
    for (int i = 0; i < m_senderCount && slot == nullptr; ++i) {
        if (m_senders[i].ssrc == ssrc)
            slot = &m_senders[i];
    }
    if (slot == nullptr && m_senderCount < kMaxSenders)
        slot = &m_senders[m_senderCount++];
    if (slot == nullptr) {
        slot = &m_senders[m_nextSender];
        m_nextSender = (m_nextSender + 1) % kMaxSenders;
    }
    *slot = sender_info{ssrc, lsr, nowUs};
}

const CRtcpReporter::sender_info* CRtcpReporter::SenderInfo(uint32_t ssrc) const
{
    for (int i = 0; i < m_senderCount; ++i) {
        if (m_senders[i].ssrc == ssrc)
            return &m_senders[i];
    }
    return nullptr;
}

size_t CRtcpReporter::MaxSize()
{
    return kRtcpHeader + 4 + kReportBlock * kMaxBlocks + SdesSize(kMaxCname);
}

size_t CRtcpReporter::Build(uint8_t* out, size_t room, uint64_t nowUs)
{
    if (out == nullptr || room < MaxSize())
        return 0;
    Put32(out + 4, m_stats.m_ssrc);
    const size_t blocks = WriteBlocks(out + 8, nowUs);
    const size_t rr = 8 + blocks * kReportBlock;
    PutHeader(out, static_cast<int>(blocks), RTCP_RR, rr);
    return rr + WriteSdes(out + rr);
}

// One block per source that has passed its probation and not said BYE.
size_t CRtcpReporter::WriteBlocks(uint8_t* out, uint64_t nowUs)
{
    size_t blocks = 0;
    for (int i = 0; i < m_stats.m_participantCount && blocks < kMaxBlocks; ++i) {
        rtcp_participant& p = m_stats.m_participants[i];
        if (p.ssrc == 0 || p.source.received == 0)
            continue;
        uint8_t* block = out + blocks++ * kReportBlock;
        Put32(block, p.ssrc);
        Put32(block + 4, m_stats.get_lost(&p.source));
        Put32(block + 8, m_stats.get_seq(&p.source));
        Put32(block + 12, m_stats.get_jitter(&p.source));
        const sender_info* sr = SenderInfo(p.ssrc);
        // The delay since that report, in units of 1/65536 s.
        Put32(block + 16, sr != nullptr ? sr->lsr : 0);
        Put32(block + 20, sr != nullptr ? static_cast<uint32_t>((nowUs - sr->atUs) * 65536 / 1000000) : 0);
    }
    return blocks;
}

size_t CRtcpReporter::WriteSdes(uint8_t* out) const
{
    const size_t size = SdesSize(m_cname.size());
    memset(out, 0, size);
    PutHeader(out, 1, RTCP_SDES, size);
    Put32(out + 4, m_stats.m_ssrc);
    out[8] = RTCP_SDES_CNAME;
    out[9] = static_cast<uint8_t>(m_cname.size());
    memcpy(out + 10, m_cname.data(), m_cname.size());
    return size;
}
