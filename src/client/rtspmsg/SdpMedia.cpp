/*
 * Parses one SDP media section. ParseMediaLine reads the "m=" line and records each RTP payload
 * type as a format, prefilled from the static table when the type is listed there. Attribute lines
 * then arrive through TakeAttribute. There "a=rtpmap" fills or replaces a format's mapping, and
 * "a=fmtp" stores its parameter text. The media line must come first, since rtpmap and fmtp for a
 * type not yet offered are ignored. Formats keep the order of the "m=" line, so the first one
 * listed is the default.
 */
#include "rtspmsg/SdpMedia.h"

#include "rtspmsg/ControlUrl.h"
#include "rtspmsg/DecimalText.h"
#include "rtspmsg/TextView.h"

using rtspmsg::NextWord;
using rtspmsg::TrimBlanks;

namespace {

// RTP payload types are 7 bits wide, hence the range 0..127.
const uint32_t kMaxPayloadType = 127;

struct StaticFormat {
    int payloadType;
    const char* encoding;
    uint32_t clockRate;
    uint32_t channels;
};

// The static payload types of the RTP audio/video profile that servers
// still send without an "a=rtpmap".
const StaticFormat kStaticFormats[] = {
    {0, "PCMU", 8000, 1},   {3, "GSM", 8000, 1},    {4, "G723", 8000, 1},  {8, "PCMA", 8000, 1},
    {9, "G722", 8000, 1},   {10, "L16", 44100, 2},  {11, "L16", 44100, 1}, {14, "MPA", 90000, 0},
    {26, "JPEG", 90000, 0}, {31, "H261", 90000, 0}, {32, "MPV", 90000, 0}, {33, "MP2T", 90000, 0},
    {34, "H263", 90000, 0},
};

bool ParsePayloadType(std::string_view text, int& pt)
{
    uint32_t value = 0;
    // ParseDecimal is called with 127 as the limit; pt is written only on success.
    if (!rtspmsg::ParseDecimal(text, kMaxPayloadType, value))
        return false;
    pt = static_cast<int>(value);
    return true;
}

// "<port>" or "<port>/<count>".
bool ParsePort(std::string_view text, uint16_t& port)
{
    const std::string_view::size_type slash = text.find('/');
    uint32_t value = 0;
    uint32_t count = 0;
    // With no slash, substr takes the whole text. For "5004/2" the port is 5004, and the count 2
    // is checked against 65535 but not kept.
    if (!rtspmsg::ParseDecimal(text.substr(0, slash), 65535, value))
        return false;
    if (slash != std::string_view::npos && !rtspmsg::ParseDecimal(text.substr(slash + 1), 65535, count))
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

bool CSdpMedia::ParseMediaLine(std::string_view text)
{
    const std::string_view type = NextWord(text);
    const std::string_view port = NextWord(text);
    const std::string_view proto = NextWord(text);
    // ParsePort runs only when type and proto are present, and m_port is written only when the
    // port parses.
    if (type.empty() || proto.empty() || !ParsePort(port, m_port))
        return false;
    m_type.assign(type);
    m_proto.assign(proto);
    // Only protocols starting with "RTP/", such as "RTP/AVP", have their formats stored. Others,
    // such as "udp", still need at least one format word.
    const bool rtp = m_proto.compare(0, 4, "RTP/") == 0;
    bool any = false;
    for (std::string_view fmt = NextWord(text); !fmt.empty(); fmt = NextWord(text)) {
        any = true;
        // A bad payload type fails the line, and formats added before it stay in m_formats.
        if (rtp && !AddFormat(fmt))
            return false;
    }
    // A line with no format word is rejected.
    return any;
}

bool CSdpMedia::AddFormat(std::string_view text)
{
    int pt = 0;
    // A 33rd distinct format, or text that is not a payload type of 0..127, fails the line.
    if (m_formats.size() >= kMaxFormats || !ParsePayloadType(text, pt))
        return false;
    // A repeated payload type is accepted but kept once.
    if (FindFormat(pt) != nullptr)
        return true;
    sdp_format f;
    f.payloadType = pt;
    // Type 0 gets "PCMU" at 8000 Hz with 1 channel. A dynamic type such as 96 keeps an empty
    // encoding and clock rate 0 until an rtpmap arrives.
    for (const StaticFormat& s : kStaticFormats) {
        if (s.payloadType == pt) {
            f.encoding = s.encoding;
            f.clockRate = s.clockRate;
            f.channels = s.channels;
        }
    }
    m_formats.push_back(f);
    return true;
}

bool CSdpMedia::TakeAttribute(const sdp_attribute& a)
{
    if (a.name == "rtpmap")
        return TakeRtpmap(a.value);
    if (a.name == "fmtp")
        return TakeFmtp(a.value);
    return true;
}

// "<pt> <encoding>/<clock rate>[/<channels>]"; a mapping for a payload type
// the section does not offer is ignored.
bool CSdpMedia::TakeRtpmap(const std::string& value)
{
    std::string_view rest(value);
    int pt = 0;
    if (!ParsePayloadType(NextWord(rest), pt))
        return false;
    // For "96 H264/90000", the rest gives encoding "H264", clock 90000 and channels 0. "97
    // opus/48000/2" gives channels 2.
    std::string_view map = TrimBlanks(rest);
    const std::string_view::size_type slash = map.find('/');
    // An empty encoding or a missing slash rejects the line.
    if (slash == 0 || slash == std::string_view::npos)
        return false;
    const std::string_view encoding = map.substr(0, slash);
    std::string_view rate = map.substr(slash + 1);
    const std::string_view::size_type slash2 = rate.find('/');
    uint32_t clock = 0;
    uint32_t channels = 0;
    // A clock rate of zero is rejected, and channels must fit in 0..255.
    if (!rtspmsg::ParseDecimal(rate.substr(0, slash2), 0xFFFFFFFFu, clock) || clock == 0)
        return false;
    if (slash2 != std::string_view::npos && !rtspmsg::ParseDecimal(rate.substr(slash2 + 1), 255, channels))
        return false;
    sdp_format* f = FindFormat(pt);
    // A type not offered, or one already mapped by an earlier rtpmap, leaves the formats alone but
    // still succeeds. A static prefill has mapped false, so the first rtpmap replaces it.
    if (f == nullptr || f->mapped)
        return true;
    f->encoding.assign(encoding);
    f->clockRate = clock;
    f->channels = channels;
    f->mapped = true;
    return true;
}

// "<pt> <parameters>"; only the first for each payload type counts.
bool CSdpMedia::TakeFmtp(const std::string& value)
{
    std::string_view rest(value);
    int pt = 0;
    if (!ParsePayloadType(NextWord(rest), pt))
        return false;
    sdp_format* f = FindFormat(pt);
    // Only a format with empty fmtp text takes the value, so the first non-empty fmtp wins.
    if (f != nullptr && f->fmtp.empty())
        f->fmtp.assign(TrimBlanks(rest));
    return true;
}

sdp_format* CSdpMedia::FindFormat(int payloadType)
{
    for (sdp_format& f : m_formats) {
        if (f.payloadType == payloadType)
            return &f;
    }
    return nullptr;
}

const sdp_format* CSdpMedia::Format(int payloadType) const
{
    // const_cast lets the const lookup share FindFormat; the result goes back to the caller as
    // const.
    return const_cast<CSdpMedia*>(this)->FindFormat(payloadType);
}

const sdp_format* CSdpMedia::FirstFormat() const
{
    return m_formats.empty() ? nullptr : &m_formats.front();
}

bool CSdpMedia::FmtpParameter(const char* name, std::string& out) const
{
    const sdp_format* f = FirstFormat();
    if (f == nullptr || name == nullptr)
        return false;
    std::string_view rest(f->fmtp);
    // For fmtp "a=1; mode=hbr", the name "MODE" gives "hbr". An item without '=' matches by its
    // whole trimmed text and gives an empty out.
    while (!rest.empty()) {
        const std::string_view::size_type semi = rest.find(';');
        const std::string_view item = TrimBlanks(rest.substr(0, semi));
        // Drops the item and its ';', or everything left when no ';' follows.
        rest.remove_prefix(semi == std::string_view::npos ? rest.size() : semi + 1);
        const std::string_view::size_type eq = item.find('=');
        if (rtspmsg::EqualNoCase(TrimBlanks(item.substr(0, eq)), name)) {
            out.assign(eq == std::string_view::npos ? std::string_view() : TrimBlanks(item.substr(eq + 1)));
            return true;
        }
    }
    return false;
}

std::string CSdpMedia::ControlUrl(const std::string& base) const
{
    // An empty m_control is passed to Resolve as it stands.
    return CControlUrl::Resolve(base, m_control);
}
