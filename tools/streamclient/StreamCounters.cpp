#include "StreamCounters.h"

#include "Format.h"

namespace {
const int kRtpHeader = 12;
// A sequence number this far behind the latest is late or repeated, not ahead.
const std::uint16_t kBehind = 0x8000;
}  // namespace

StreamCounters::StreamCounters(bool packetPerBlock) : m_packetPerBlock(packetPerBlock)
{
}

void StreamCounters::OnBlock(const char* data, int length)
{
    if (data == nullptr || length <= 0)
        return;
    m_blocks.fetch_add(1, std::memory_order_relaxed);
    m_bytes.fetch_add(static_cast<std::uint64_t>(length), std::memory_order_relaxed);
    if (m_packetPerBlock)
        CountSequence(reinterpret_cast<const unsigned char*>(data), length);
}

void StreamCounters::CountSequence(const unsigned char* packet, int length)
{
    if (length < kRtpHeader || (packet[0] & 0xC0) != 0x80)
        return;
    std::uint16_t sequence = static_cast<std::uint16_t>((packet[2] << 8) | packet[3]);
    std::uint32_t ssrc = static_cast<std::uint32_t>(packet[8]) << 24 | packet[9] << 16 | packet[10] << 8 | packet[11];
    source* s = nullptr;
    for (int i = 0; i < m_sourceCount && s == nullptr; ++i) {
        if (m_sources[i].ssrc == ssrc)
            s = &m_sources[i];
    }
    if (s == nullptr) {
        if (m_sourceCount < kSources)
            m_sources[m_sourceCount++] = source{ssrc, sequence};
        return;
    }
    std::uint16_t missing = static_cast<std::uint16_t>(sequence - s->last - 1);
    if (missing >= kBehind)
        return;
    m_gaps.fetch_add(missing, std::memory_order_relaxed);
    s->last = sequence;
}

StreamCounters::Totals StreamCounters::Read() const
{
    return Totals{m_blocks.load(std::memory_order_relaxed), m_bytes.load(std::memory_order_relaxed),
                  m_gaps.load(std::memory_order_relaxed)};
}

std::string StreamCounters::Line(double seconds) const
{
    Totals t = Read();
    double rate = seconds > 0 ? static_cast<double>(t.bytes) * 8 / seconds : 0;
    std::string gaps =
        m_packetPerBlock.load() ? std::to_string(t.gaps) + " sequence gaps" : "sequence gaps not counted over TCP";
    return std::to_string(t.blocks) + " blocks, " + Format::Bytes(t.bytes) + ", " + Format::Bitrate(rate) + ", " + gaps;
}
