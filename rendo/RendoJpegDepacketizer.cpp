/*
 * Rebuilds JPEG frames from RTP/JPEG packets. AddPayload takes the type, Q, size and restart
 * interval from a frame's first fragment, and it appends scan data only while each fragment's
 * offset matches the bytes gathered so far. ReadTables reads in-band quantisation tables and keeps
 * reusable ones across frames, because ClearFrame resets only per-frame state. Finish adds EOI and
 * prepends the headers CRendoJpegHeader builds.
 */
#include "RendoJpegDepacketizer.h"

#include <string.h>

namespace {

constexpr size_t kMainHeader = 8;
constexpr size_t kRestartHeader = 4;
constexpr size_t kTableHeader = 4;
constexpr int kRestartTypes = 64;  // types 64..127: 0..63 with restart markers
constexpr int kInBandQ = 128;      // Q from here on: tables in band
constexpr int kDynamicQ = 255;     // tables in every frame, never kept

// The fragment offset is 24-bit big-endian, in bytes 1 to 3 of the main header.
size_t Offset(const unsigned char* p)
{
    return static_cast<size_t>(p[1]) << 16 | static_cast<size_t>(p[2]) << 8 | p[3];
}

}  // namespace

// The base gets the largest size Write can return, which is the most Finish ever prepends.
CRendoJpegDepacketizer::CRendoJpegDepacketizer(int payloadType, IRendoFrameSink& sink, int width, int height)
    : CRendoRtpDepacketizer(payloadType, sink, CRendoJpegHeader::kMaxSize), m_defaultWidth(width),
      m_defaultHeight(height)
{
}

bool CRendoJpegDepacketizer::StartsFrame(const RendoRtpPacket& packet) const
{
    return packet.payloadSize >= kMainHeader && Offset(packet.payload) == 0;
}

bool CRendoJpegDepacketizer::AddPayload(const RendoRtpPacket& packet)
{
    const unsigned char* p = packet.payload;
    const unsigned char* end = p + packet.payloadSize;
    if (packet.payloadSize < kMainHeader)
        return false;
    size_t offset = Offset(p);
    // Sides travel in units of 8 pixels, so a byte of 255 gives 2040 and a byte of 0 leaves the
    // side to the constructor's default.
    FrameInfo info = {p[4], p[5], p[6] * 8, p[7] * 8, 0};
    p += kMainHeader;
    // Types 64 to 127 carry a 4-byte restart header. Subtracting 64 maps 64 and 65 onto 0 and 1,
    // and the check below rejects every other type.
    if (info.type >= kRestartTypes && info.type < 2 * kRestartTypes) {
        if (end - p < static_cast<ptrdiff_t>(kRestartHeader))
            return false;
        info.restartInterval = p[0] << 8 | p[1];
        info.type -= kRestartTypes;
        p += kRestartHeader;
    }
    if ((info.type != 0 && info.type != 1) || info.q == 0)
        return false;
    if (offset == 0) {
        if (m_started)
            return false;  // a second first fragment in one frame
        m_started = true;
        m_info = info;
        if (info.q >= kInBandQ) {
            if (!ReadTables(p, end))
                return false;
        } else {
            CRendoJpegHeader::ScaledTables(info.q, &m_tables);
        }
    } else if (!m_started || offset != m_scanBytes) {
        return false;  // the start, or a piece before this one, is missing
    }
    size_t size = static_cast<size_t>(end - p);
    m_scanBytes += size;
    return Append(p, size);
}

// Quantisation table header: MBZ, precision bits, length, then the tables.
// Length 0 refers to the tables sent earlier with the same Q.
bool CRendoJpegDepacketizer::ReadTables(const unsigned char*& p, const unsigned char* end)
{
    if (end - p < static_cast<ptrdiff_t>(kTableHeader))
        return false;
    int precision = p[1];
    size_t length = static_cast<size_t>(p[2]) << 8 | p[3];
    p += kTableHeader;
    if (length == 0) {
        // Length 0 works only after tables of this same Q were kept. m_keptQ starts at -1, and Q
        // 255 is never kept.
        if (m_info.q == kDynamicQ || m_info.q != m_keptQ)
            return false;
        m_tables = m_keptTables;
        return true;
    }
    size_t lumaSize = (precision & 1) ? 128 : 64;
    size_t chromaSize = (precision & 2) ? 128 : 64;
    // Precision 0 needs at least 128 bytes and precision 3 needs 256; bytes past the tables are
    // skipped.
    if (length > static_cast<size_t>(end - p) || length < lumaSize + chromaSize)
        return false;
    memcpy(m_tables.luma, p, lumaSize);
    memcpy(m_tables.chroma, p + lumaSize, chromaSize);
    m_tables.luma16 = lumaSize == 128;
    m_tables.chroma16 = chromaSize == 128;
    p += length;
    if (m_info.q != kDynamicQ) {
        m_keptTables = m_tables;
        m_keptQ = m_info.q;
    }
    return true;
}

bool CRendoJpegDepacketizer::Finish(bool* key)
{
    *key = true;
    if (!m_started || m_scanBytes == 0)
        return false;
    static const unsigned char kEoi[2] = {0xff, 0xd9};
    // EOI is appended only when the scan does not already end with it.
    if (memcmp(FrameEnd(2), kEoi, 2) != 0 && !Append(kEoi, sizeof(kEoi)))
        return false;
    int width = m_info.width > 0 ? m_info.width : m_defaultWidth;
    int height = m_info.height > 0 ? m_info.height : m_defaultHeight;
    unsigned char header[CRendoJpegHeader::kMaxSize];
    size_t size = CRendoJpegHeader::Write(header, m_info.type, width, height, m_tables, m_info.restartInterval);
    // If a packet gives a side of 0 and the default is also 0, Write returns 0 and the frame
    // fails.
    return size > 0 && Prepend(header, size);
}

void CRendoJpegDepacketizer::ClearFrame()
{
    m_started = false;
    m_scanBytes = 0;
}
