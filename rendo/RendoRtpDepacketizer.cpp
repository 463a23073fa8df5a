/*
 * Parses each RTP packet, filters it by SSRC, sequence number and payload type, and gathers
 * payloads into one frame keyed by RTP timestamp; a timestamp change or the marker bit ends the
 * frame. Losses found by InSequence wait in m_lossPending for the next packet of the stream's own
 * type, which then marks the frame damaged and demands a key frame. The frame buffer reserves
 * m_headerRoom bytes in front for Prepend and kPadding zero bytes after the end. Subclasses fill
 * it through AddPayload, Finish and ClearFrame. m_rtpTime unwraps the 32-bit timestamps into the
 * running time handed to the sink.
 */
#include "RendoRtpDepacketizer.h"

#include <string.h>

#include <algorithm>

namespace {

constexpr size_t kRtpHeader = 12;

uint32_t Be32(const unsigned char* p)
{
    // Reads the four bytes as a big-endian number, the byte order of RTP headers.
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

}  // namespace

CRendoRtpDepacketizer::CRendoRtpDepacketizer(int payloadType, IRendoFrameSink& sink, size_t headerRoom)
    : m_payloadType(payloadType), m_sink(sink), m_headerRoom(headerRoom), m_frame(headerRoom + kPadding),
      m_begin(headerRoom), m_end(headerRoom)
{
}

bool CRendoRtpDepacketizer::Parse(const unsigned char* data, size_t size, RendoRtpPacket* packet)
{
    // The version is the top two bits of the first byte.
    if (data == nullptr || size < kRtpHeader || (data[0] >> 6) != 2)
        return false;
    // The low four bits count the 4-byte CSRCs: 0x82 means 2 CSRCs, so the payload starts at 20.
    size_t begin = kRtpHeader + 4u * (data[0] & 0x0f);
    if ((data[0] & 0x10) != 0) {  // header extension: 4 bytes, then its words
        if (begin + 4 > size)
            return false;
        // The extension length, at its bytes 2 and 3, is in 32-bit words: a length of 1 adds 4 + 4
        // bytes.
        begin += 4 + 4u * (static_cast<size_t>(data[begin + 2]) << 8 | data[begin + 3]);
    }
    if (begin > size)
        return false;
    size_t end = size;
    if ((data[0] & 0x20) != 0) {  // padding: its count is the last byte
        size_t padding = data[size - 1];
        // For example, with size 20 and begin 12, a padding count of 8 leaves an empty payload,
        // while 9 is refused.
        if (padding == 0 || padding > end - begin)
            return false;
        end -= padding;
    }
    packet->marker = (data[1] & 0x80) != 0;
    packet->payloadType = data[1] & 0x7f;
    packet->sequence = static_cast<uint16_t>(data[2] << 8 | data[3]);
    packet->timestamp = Be32(data + 4);
    packet->ssrc = Be32(data + 8);
    packet->payload = data + begin;
    packet->payloadSize = end - begin;
    return true;
}

void CRendoRtpDepacketizer::Push(const unsigned char* data, size_t size)
{
    RendoRtpPacket packet;
    if (!Parse(data, size, &packet) || !InSequence(packet))
        return;
    // Other payload types still passed InSequence, so their sequence numbers do not read as
    // losses.
    if (packet.payloadType != m_payloadType)
        return;  // another format of the same source: it only took a sequence number
    bool lost = m_lossPending;
    m_lossPending = false;
    // The signed 32-bit difference unwraps the timestamp: 0x10 after 0xFFFFFFF0 adds +32.
    m_rtpTime += static_cast<int32_t>(packet.timestamp - m_lastTimestamp);
    m_lastTimestamp = packet.timestamp;

    if (m_inFrame && packet.timestamp != m_frameTimestamp) {
        m_damaged = m_damaged || lost;  // its last packet (and marker) went missing
        EndFrame();
    }
    if (lost)
        m_needKey = true;
    // A new frame counts as damaged only when a loss came before it and the subclass cannot show
    // that this packet begins the frame.
    if (!m_inFrame)
        StartFrame(packet, lost && !StartsFrame(packet));
    else if (lost)
        m_damaged = true;
    // Once a frame is damaged, its later payloads are not gathered.
    if (!m_damaged && !AddPayload(packet))
        m_damaged = true;
    if (packet.marker)
        EndFrame();
}

bool CRendoRtpDepacketizer::InSequence(const RendoRtpPacket& packet)
{
    bool ours = packet.payloadType == m_payloadType;
    if (!m_synced || packet.ssrc != m_ssrc) {
        if (!ours)
            return false;  // only the stream's own format starts a source
        // A new source: its timeline goes on from here, its frames from a key frame.
        m_lossPending = m_synced;
        // Switching sources counts as a loss; the very first source does not.
        m_synced = true;
        m_ssrc = packet.ssrc;
        m_lastTimestamp = packet.timestamp;
    } else {
        // The 16-bit difference handles wrap: with 65535 expected, sequence 2 gives ahead 3, a
        // loss of three packets; a repeat gives -1.
        int16_t ahead = static_cast<int16_t>(packet.sequence - m_nextSequence);
        if (ahead < 0)
            return false;  // late or repeated: its frame was already given up
        m_lossPending = m_lossPending || ahead > 0;
    }
    m_nextSequence = static_cast<uint16_t>(packet.sequence + 1);
    return true;
}

void CRendoRtpDepacketizer::Restart()
{
    ClearFrame();
    m_inFrame = false;
    m_damaged = false;
    // Clearing the sync makes the next packet re-anchor the sequence and timeline, with times
    // starting again at 0.
    m_synced = false;
    m_lossPending = false;
    m_rtpTime = 0;
    m_needKey = true;
}

void CRendoRtpDepacketizer::StartFrame(const RendoRtpPacket& packet, bool damaged)
{
    ClearFrame();
    m_inFrame = true;
    m_damaged = damaged;
    m_frameTimestamp = packet.timestamp;
    // A frame's time is the unwrapped time of its first packet.
    m_frameTime = m_rtpTime;
    m_begin = m_end = m_headerRoom;
}

void CRendoRtpDepacketizer::EndFrame()
{
    if (!m_inFrame)
        return;
    m_inFrame = false;
    bool key = false;
    bool whole = !m_damaged && Finish(&key);
    // A whole frame that is not a key frame is dropped while a key frame is awaited, without
    // resetting the wait.
    if (whole && (key || !m_needKey)) {
        m_needKey = false;
        // The zero padding is written after the frame on each hand-off, since the buffer may hold
        // older bytes there.
        memset(m_frame.data() + m_end, 0, kPadding);
        ++m_framesOut;
        m_sink.OnFrame(m_frame.data() + m_begin, m_end - m_begin, m_frameTime);
        return;
    }
    if (!whole)
        m_needKey = true;
    ++m_framesDropped;
}

bool CRendoRtpDepacketizer::Append(const unsigned char* data, size_t size)
{
    size_t used = m_end - m_headerRoom;
    // m_end - m_headerRoom is at most kMaxFrame, so the subtraction cannot wrap.
    if (size > kMaxFrame - used)
        return false;
    size_t needed = m_end + size + kPadding;
    if (needed > m_frame.size()) {
        // Grows while the stream warms up, never past the bound.
        size_t bound = m_headerRoom + kMaxFrame + kPadding;
        // The buffer doubles up to the bound: at 1000 bytes, needing 1500 grows it to 2000.
        m_frame.resize(std::min(bound, std::max(needed, 2 * m_frame.size())));
    }
    if (size > 0)
        memcpy(m_frame.data() + m_end, data, size);
    m_end += size;
    return true;
}

bool CRendoRtpDepacketizer::Prepend(const unsigned char* data, size_t size)
{
    // The header must fit in the room still free in front of m_begin.
    if (size > m_begin)
        return false;
    m_begin -= size;
    memcpy(m_frame.data() + m_begin, data, size);
    return true;
}
