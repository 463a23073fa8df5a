/*
 * Frames RTP data in place inside a caller's buffer. pack writes a version-2 fixed header with no
 * CSRCs, padding or extension into the first 12 bytes and advances the caller's sequence number.
 * unpack checks a received packet, converts its header to host order in the buffer, and returns
 * the payload that follows the CSRCs and extension. Both return a pointer to m_result, which
 * points into the buffer and is overwritten by the next call.
 */
#include "transport/RtpPacket.h"

#include <arpa/inet.h>
#include <limits.h>
#include <string.h>

#include "transport/NetOrder.h"

namespace {

const unsigned char kVersion2 = 0x80;
const unsigned char kVersionMask = 0xC0;
const unsigned char kPadding = 0x20;
const unsigned char kExtension = 0x10;
const unsigned char kCsrcMask = 0x0F;

// Goes through memcpy, so `at` need not be aligned.
void StoreWord(unsigned char* at, uint32_t hostValue)
{
    uint32_t w = htonl(hostValue);
    memcpy(at, &w, 4);
}

}  // namespace

CRtpPacket::CRtpPacket(void* buffer, int length)
    : m_buffer(static_cast<unsigned char*>(buffer)), m_length(length), m_valid(false), m_result{nullptr, 0}
{
}

rtp_packet_result* CRtpPacket::pack(rtp_param* p)
{
    // The result length, payload plus header, must fit an int.
    if (p == nullptr || m_buffer == nullptr || m_length < 0 || m_length > INT_MAX - kHeaderSize)
        return nullptr;
    m_buffer[0] = kVersion2;
    // The marker goes in the top bit of byte 1 and the payload type in the other seven.
    m_buffer[1] = static_cast<unsigned char>(((p->marker & 1) << 7) | (p->payload_type & 0x7F));
    uint16_t seq = htons(p->seq);
    memcpy(m_buffer + 2, &seq, 2);
    StoreWord(m_buffer + 4, p->timestamp);
    StoreWord(m_buffer + 8, p->ssrc);
    // Only seq advances; the timestamp is left for the caller to set for each frame.
    p->seq = static_cast<uint16_t>(p->seq + 1);
    m_result.data = m_buffer;
    m_result.length = m_length + kHeaderSize;
    m_valid = true;
    return &m_result;
}

int CRtpPacket::HeaderLength() const
{
    // Example: CSRC count 2 with the extension bit gives 12 + 8 = 20. An extension length word of
    // 3 at bytes 22-23 then gives 20 + 4 + 12 = 36. unpack calls this before converting, so that
    // length is still in network order here.
    long h = kHeaderSize + 4L * (m_buffer[0] & kCsrcMask);
    if (m_buffer[0] & kExtension) {
        if (h + 4 > m_length)
            return -1;
        uint16_t words = ntohs(LoadShort(m_buffer + h + 2));
        h += 4 + 4L * words;
    }
    return h > m_length ? -1 : static_cast<int>(h);
}

rtp_packet_result* CRtpPacket::unpack()
{
    if (m_buffer == nullptr || m_length < kHeaderSize || (m_buffer[0] & kVersionMask) != kVersion2)
        return nullptr;
    int h = HeaderLength();
    if (h < 0)
        return nullptr;
    int csrcCount = m_buffer[0] & kCsrcMask;
    ConvertShortFromNetwork(m_buffer + 2);
    ConvertFromNetwork(m_buffer, 1, 2 + csrcCount);  // timestamp, SSRC, CSRCs
    if (m_buffer[0] & kExtension) {
        int ext = kHeaderSize + 4 * csrcCount;
        ConvertShortFromNetwork(m_buffer + ext);
        ConvertShortFromNetwork(m_buffer + ext + 2);
    }
    int length = m_length;
    // The last byte holds the padding count: 100 bytes with header 12 and padding 4 leave an
    // 84-byte payload. A count larger than the payload makes length - h negative, and the packet
    // is rejected.
    if (m_buffer[0] & kPadding)
        length -= m_buffer[m_length - 1];
    if (length - h < 0)
        return nullptr;
    m_result.data = m_buffer + h;
    m_result.length = length - h;
    m_valid = true;
    return &m_result;
}
