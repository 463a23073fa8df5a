/*
 * Splits the byte stream of an RTSP control connection into units: '$' frames carrying a channel
 * byte and a 16-bit length, and RTSP messages framed by their header block and Content-Length.
 * Bytes enter through Space and Commit or through Append. Next is then called until it reports
 * kNeedMore, and each kFrame or kMessage consumes its unit from the front of one fixed buffer. A
 * frame's payload points into that buffer, so it holds only until the next Space or Append may
 * compact it. A malformed unit sets a flag that only Reset clears.
 */
#include "rtspmsg/InterleavedReader.h"

#include <cstring>
#include <string_view>

#include "rtspmsg/DecimalText.h"
#include "rtspmsg/RtspMsgParser.h"
#include "rtspmsg/TextView.h"

namespace {

enum class Scan { kDone, kNeedMore, kMalformed };

bool IsMethodChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Whether the bytes held can start a status line ("RTSP/") or a request
// line (a method of capitals, then a space).
Scan FirstLine(std::string_view text)
{
    const std::string_view status = "RTSP/";
    // Compares only the bytes held against "RTSP/", so a partial "RTS" asks for more rather than
    // failing.
    if (status.compare(0, text.size() < 5 ? text.size() : 5, text.substr(0, 5)) == 0)
        return text.size() >= 5 ? Scan::kDone : Scan::kNeedMore;
    // A request line needs a capital first letter and method characters up to a space: "PLAY " is
    // done, "play" is malformed.
    if (text.empty() || text[0] < 'A' || text[0] > 'Z')
        return Scan::kMalformed;
    for (char c : text) {
        if (c == ' ')
            return Scan::kDone;
        if (!IsMethodChar(c))
            return Scan::kMalformed;
    }
    return Scan::kNeedMore;
}

// The length of the header block through its empty line. Lines end in CR LF
// or LF; a CR elsewhere, or any other control byte but a tab, is malformed.
Scan HeaderBlock(std::string_view text, size_t& headerLen)
{
    const size_t limit = text.size() < CInterleavedReader::kMaxHeader ? text.size() : CInterleavedReader::kMaxHeader;
    bool lineStart = false;
    for (size_t i = 0; i < limit; ++i) {
        const char c = text[i];
        if (c == '\r') {
            // A CR as the last byte held waits for its LF.
            if (i + 1 == text.size())
                return Scan::kNeedMore;
            if (text[i + 1] != '\n')
                return Scan::kMalformed;
            continue;
        }
        if (c == '\n') {
            // lineStart is set by each LF and cleared by any other byte except CR, so "\r\n\r\n"
            // ends the block with headerLen just past the second LF.
            if (lineStart) {
                headerLen = i + 1;
                return Scan::kDone;
            }
            lineStart = true;
            continue;
        }
        if (rtspmsg::HasControlByte(std::string_view(&c, 1), true))
            return Scan::kMalformed;
        lineStart = false;
    }
    // With no empty line inside kMaxHeader bytes, the unit fails once that many bytes are held.
    return text.size() >= CInterleavedReader::kMaxHeader ? Scan::kMalformed : Scan::kNeedMore;
}

// The body length from every "Content-Length" line (any case): digits
// between blanks, the same in every line. 0 without one.
bool BodyLength(std::string_view block, size_t& bodyLen)
{
    const std::string_view name = "content-length";
    bool seen = false;
    uint32_t length = 0;
    // Starting after the first LF keeps the status or request line from being read as a header.
    for (size_t at = block.find('\n'); at != std::string_view::npos; at = block.find('\n', at + 1)) {
        std::string_view line = block.substr(at + 1);
        line = line.substr(0, line.find('\n'));
        const std::string_view::size_type colon = line.find(':');
        if (colon == std::string_view::npos || !rtspmsg::EqualNoCase(rtspmsg::TrimBlanks(line.substr(0, colon)), name))
            continue;
        std::string_view value = line.substr(colon + 1);
        if (!value.empty() && value.back() == '\r')
            value.remove_suffix(1);
        uint32_t n = 0;
        // Values must be bare digits up to kMaxMessage, and repeated headers must agree.
        if (!rtspmsg::ParseDecimal(rtspmsg::TrimBlanks(value), CInterleavedReader::kMaxMessage, n) || (seen && n != length))
            return false;
        seen = true;
        length = n;
    }
    bodyLen = length;
    return true;
}

}  // namespace

CInterleavedReader::CInterleavedReader() : m_buf(new char[kCapacity])
{
}

void CInterleavedReader::Reset()
{
    m_begin = m_end = 0;
    m_failed = false;
    m_message.reset();
    m_payload = nullptr;
    m_payloadSize = 0;
}

char* CInterleavedReader::Space(size_t& room)
{
    if (m_begin == m_end) {
        m_begin = m_end = 0;
    } else if (m_begin > 0 && kCapacity - m_begin < kMaxFrame) {
        memmove(m_buf.get(), m_buf.get() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    room = kCapacity - m_end;
    return m_buf.get() + m_end;
}

void CInterleavedReader::Commit(size_t n)
{
    m_end += n < kCapacity - m_end ? n : kCapacity - m_end;
}

size_t CInterleavedReader::Append(const void* data, size_t len)
{
    size_t room = 0;
    char* space = Space(room);
    // Copies only what fits; the count returned tells the caller how much to offer again once Next
    // frees room.
    const size_t n = len < room ? len : room;
    if (n > 0)
        memcpy(space, data, n);
    Commit(n);
    return n;
}

CInterleavedReader::Step CInterleavedReader::Fail()
{
    m_failed = true;
    return Step::kMalformed;
}

CInterleavedReader::Step CInterleavedReader::Next()
{
    // The previous unit's results are cleared before any new step.
    m_message.reset();
    m_payload = nullptr;
    m_payloadSize = 0;
    if (m_failed)
        return Step::kMalformed;
    // Line ends between units are no unit.
    while (m_begin < m_end && (m_buf[m_begin] == '\r' || m_buf[m_begin] == '\n'))
        ++m_begin;
    if (m_begin == m_end)
        return Step::kNeedMore;
    const char* unit = m_buf.get() + m_begin;
    const size_t len = m_end - m_begin;
    return unit[0] == '$' ? NextFrame(unit, len) : NextMessage(unit, len);
}

CInterleavedReader::Step CInterleavedReader::NextFrame(const char* unit, size_t len)
{
    if (len < kFrameHeader)
        return Step::kNeedMore;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(unit);
    // Big-endian length in bytes 2 and 3: 0x01 then 0x2C gives 300.
    const size_t size = static_cast<size_t>(bytes[2]) << 8 | bytes[3];
    if (len < kFrameHeader + size)
        return Step::kNeedMore;
    m_channel = bytes[1];
    m_payload = bytes + kFrameHeader;
    m_payloadSize = size;
    m_begin += kFrameHeader + size;
    return Step::kFrame;
}

CInterleavedReader::Step CInterleavedReader::NextMessage(const char* unit, size_t len)
{
    const std::string_view text(unit, len);
    const Scan first = FirstLine(text);
    // kNeedMore leaves m_begin in place, so the next call rescans the same unit from its start.
    if (first != Scan::kDone)
        return first == Scan::kMalformed ? Fail() : Step::kNeedMore;
    size_t headerLen = 0;
    const Scan block = HeaderBlock(text, headerLen);
    if (block != Scan::kDone)
        return block == Scan::kMalformed ? Fail() : Step::kNeedMore;
    size_t bodyLen = 0;
    // The header block and the declared body together may not pass kMaxMessage.
    if (!BodyLength(text.substr(0, headerLen), bodyLen) || headerLen + bodyLen > kMaxMessage)
        return Fail();
    if (len < headerLen + bodyLen)
        return Step::kNeedMore;
    return ParseMessage(m_buf.get() + m_begin, headerLen, bodyLen);
}

// The parser reads the framed message; the body is the framed one, whatever
// the spelling of its length header.
CInterleavedReader::Step CInterleavedReader::ParseMessage(char* unit, size_t headerLen, size_t bodyLen)
{
    CRtspMsgParser parser;
    int taken = static_cast<int>(headerLen + bodyLen);
    std::unique_ptr<CRtspMsg> msg(parser.parse(unit, taken));
    if (!msg)
        return Fail();
    // When the parser's length differs from the framed one, or it kept no body, the framed bytes
    // are set as the content.
    if (static_cast<size_t>(msg->m_contentLength) != bodyLen || (bodyLen > 0 && msg->m_content == nullptr))
        msg->Content(unit + headerLen, static_cast<int>(bodyLen));
    // The unit is consumed only after a successful parse.
    m_begin += headerLen + bodyLen;
    m_message = std::move(msg);
    return Step::kMessage;
}
