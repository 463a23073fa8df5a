#include "transport/RtcpPacket.h"

#include <arpa/inet.h>

#include "transport/NetOrder.h"

CRtcpPacket::CRtcpPacket(void* data, int len)
    : m_data(static_cast<unsigned char*>(data)), m_length(len), m_chunks(), m_chunkCount(0)
{
    if (m_data == nullptr || m_length < kHeaderSize)
        return;
    ConvertShortFromNetwork(m_data + 2);
    if (!IsComplete())
        return;
    switch (PacketType()) {
    case RTCP_SR:
        unpack_sr();
        break;
    case RTCP_RR:
        unpack_rr();
        break;
    case RTCP_SDES:
        unpack_sdes();
        break;
    case RTCP_BYE:
        unpack_bye();
        break;
    case RTCP_APP:
        unpack_app();
        break;
    default:
        break;
    }
}

int CRtcpPacket::PacketType() const
{
    return m_length >= kHeaderSize ? m_data[1] : -1;
}

int CRtcpPacket::Count() const
{
    return m_length >= kHeaderSize ? (m_data[0] & 0x1F) : 0;
}

int CRtcpPacket::LengthField() const
{
    return m_length >= kHeaderSize ? LoadShort(m_data + 2) : 0;
}

int CRtcpPacket::Size() const
{
    return m_length >= kHeaderSize ? (LengthField() + 1) * 4 : 0;
}

bool CRtcpPacket::IsComplete() const
{
    return m_length >= kHeaderSize && Size() <= m_length;
}

int CRtcpPacket::Extent() const
{
    return Size() < m_length ? Size() : m_length;
}

int CRtcpPacket::ReportBlocks(int firstByte) const
{
    int room = (Extent() - firstByte) / (kReportBlockWords * 4);
    if (room < 0)
        room = 0;
    return Count() < room ? Count() : room;
}

void CRtcpPacket::ConvertWords(int words)
{
    int room = Extent() / 4 - 1;
    ConvertFromNetwork(m_data, 1, words < room ? words : room);
}

void CRtcpPacket::unpack_sr()
{
    ConvertWords(6 + kReportBlockWords * Count());
}

void CRtcpPacket::unpack_rr()
{
    ConvertWords(1 + kReportBlockWords * Count());
}

void CRtcpPacket::unpack_bye()
{
    ConvertWords(Count());
}

void CRtcpPacket::unpack_app()
{
    ConvertWords(1);
}

void CRtcpPacket::unpack_sdes()
{
    m_chunkCount = 0;
    int offset = kHeaderSize;
    for (int i = 0; i < Count() && offset >= 0; ++i)
        offset = UnpackChunk(offset);
}

int CRtcpPacket::UnpackChunk(int offset)
{
    const int end = Extent();
    if (offset + 4 > end || m_chunkCount >= kMaxChunks)
        return -1;
    rtcp_sdes_chunk& chunk = m_chunks[m_chunkCount++];
    chunk = rtcp_sdes_chunk();  // a repeated unpack records the chunk afresh
    ConvertFromNetwork(m_data + offset, 0, 1);
    chunk.ssrc = m_data + offset;
    int item = offset + 4;
    while (item < end && m_data[item] != RTCP_SDES_END) {
        if (item + 2 > end || item + 2 + m_data[item + 1] > end)
            return -1;  // an item running past the packet ends the walk
        if (chunk.itemCount < rtcp_sdes_chunk::kMaxItems) {
            chunk.items[chunk.itemCount++] = m_data + item;
            chunk.itemBytes += 2 + m_data[item + 1];
        }
        item += 2 + m_data[item + 1];
    }
    if (item >= end)
        return -1;
    return (item + 4) & ~3;  // first multiple of 4 after the END byte
}
