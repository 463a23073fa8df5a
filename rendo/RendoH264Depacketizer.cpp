#include "RendoH264Depacketizer.h"

namespace {

const unsigned char kStartCode[] = {0, 0, 0, 1};

enum : int {
    kNalIdr = 5,
    kNalDelimiter = 9,
    kStapA = 24,
    kFuA = 28,
};

int NalType(unsigned char header)
{
    return header & 0x1f;
}

}  // namespace

bool CRendoH264Depacketizer::AddPayload(const RendoRtpPacket& packet)
{
    const unsigned char* p = packet.payload;
    size_t size = packet.payloadSize;
    if (size == 0)
        return false;
    int type = NalType(p[0]);
    if (m_inFragment && type != kFuA)
        return false;  // the fragmented NAL unit lost its end
    if (type >= 1 && type <= 23)
        return AddNal(p, size);
    if (type == kStapA)
        return AddAggregate(p + 1, size - 1);
    if (type == kFuA)
        return AddFragment(p, size);
    // STAP-B, MTAP and FU-B belong to the interleaved mode; 0, 30, 31 are unused.
    return false;
}

bool CRendoH264Depacketizer::AddNal(const unsigned char* nal, size_t size)
{
    if (size == 0 || (nal[0] & 0x80) != 0)  // forbidden bit set: damaged on the way
        return false;
    if (NalType(nal[0]) == kNalIdr)
        m_key = true;
    return Append(kStartCode, sizeof(kStartCode)) && Append(nal, size);
}

// STAP-A: NAL units, each after its 16-bit size.
bool CRendoH264Depacketizer::AddAggregate(const unsigned char* p, size_t size)
{
    if (size == 0)
        return false;
    while (size > 0) {
        if (size < 2)
            return false;
        size_t length = static_cast<size_t>(p[0]) << 8 | p[1];
        if (length == 0 || length > size - 2 || !AddNal(p + 2, length))
            return false;
        p += 2 + length;
        size -= 2 + length;
    }
    return true;
}

// FU-A: indicator (F, NRI), header (start, end, type), then a piece of the NAL unit.
bool CRendoH264Depacketizer::AddFragment(const unsigned char* p, size_t size)
{
    if (size < 3)
        return false;
    bool start = (p[1] & 0x80) != 0;
    bool end = (p[1] & 0x40) != 0;
    if (start == m_inFragment || (start && end))
        return false;  // a start while one is open, a piece without a start, or both
    if (start) {
        unsigned char header = static_cast<unsigned char>((p[0] & 0xe0) | (p[1] & 0x1f));
        if (!AddNal(&header, 1))
            return false;
    }
    m_inFragment = !end;
    return Append(p + 2, size - 2);
}

bool CRendoH264Depacketizer::StartsFrame(const RendoRtpPacket& packet) const
{
    const unsigned char* p = packet.payload;
    size_t size = packet.payloadSize;
    if (size >= 4 && NalType(p[0]) == kStapA)
        return NalType(p[3]) == kNalDelimiter;
    return size >= 1 && NalType(p[0]) == kNalDelimiter;
}

bool CRendoH264Depacketizer::Finish(bool* key)
{
    *key = m_key;
    return !m_inFragment && FrameSize() > 0;
}

void CRendoH264Depacketizer::ClearFrame()
{
    m_inFragment = false;
    m_key = false;
}
