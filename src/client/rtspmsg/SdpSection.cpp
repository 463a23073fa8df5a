/*
 * Stores a section's "a=" lines in order. Each name is checked, the first control and range values
 * are remembered, and then a derived class may act on the attribute through TakeAttribute.
 * NptRange parses the remembered range as "npt=start-end" into milliseconds, with kNoTime for an
 * open or "now" side.
 */
#include "rtspmsg/SdpSection.h"

#include "rtspmsg/NPTime.h"
#include "rtspmsg/TextView.h"

using rtspmsg::TrimBlanks;

namespace {

bool IsNameChar(char c)
{
    // Names allow visible ASCII other than ':', so a space or tab in the name rejects the line.
    return c > ' ' && c < 0x7f && c != ':';
}

// One side of an NPT range; "now" and an empty side give kNoTime.
bool NptSide(std::string_view text, uint32_t& ms)
{
    if (text.empty() || text == "now") {
        ms = CSdpSection::kNoTime;
        return true;
    }
    // Text longer than 31 bytes is refused before NPTime sees it.
    if (text.size() > 31)
        return false;
    bool ok = false;
    NPTime t(text.data(), static_cast<int>(text.size()), true, ok);
    // A failed parse or negative seconds gives -1, which rejects the side.
    const int value = ok && t.sec >= 0 ? t.to_msec() : -1;
    if (value < 0)
        return false;
    ms = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

CSdpSection::~CSdpSection() = default;

bool CSdpSection::AddAttributeLine(std::string_view text)
{
    if (m_attributes.size() >= kMaxAttributes)
        return false;
    const std::string_view::size_type colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    // An empty name, as in ":x", is refused.
    if (name.empty())
        return false;
    for (char c : name) {
        if (!IsNameChar(c))
            return false;
    }
    const std::string_view value = colon == std::string_view::npos ? std::string_view() : TrimBlanks(text.substr(colon + 1));
    // The attribute is stored before TakeAttribute runs, so it stays even when TakeAttribute
    // returns false.
    m_attributes.push_back({std::string(name), std::string(value)});
    const sdp_attribute& a = m_attributes.back();
    if (a.name == "control" && m_control.empty())
        m_control = a.value;
    else if (a.name == "range" && m_range.empty())
        m_range = a.value;
    return TakeAttribute(a);
}

bool CSdpSection::TakeAttribute(const sdp_attribute& /*a*/)
{
    return true;
}

const std::string* CSdpSection::Attribute(const char* name) const
{
    for (const sdp_attribute& a : m_attributes) {
        if (a.name == name)
            return &a.value;
    }
    return nullptr;
}

bool CSdpSection::NptRange(uint32_t& startMs, uint32_t& endMs) const
{
    const std::string_view range(m_range);
    // The prefix is case-sensitive, so "NPT=0-" is refused.
    if (range.substr(0, 4) != "npt=")
        return false;
    const std::string_view sides = range.substr(4);
    const std::string_view::size_type dash = sides.find('-');
    if (dash == std::string_view::npos)
        return false;
    uint32_t start = 0;
    uint32_t end = 0;
    // "npt=0-" gives start 0 and end kNoTime, "npt=now-" gives kNoTime for both, and "npt=10" has
    // no dash and fails earlier.
    if (!NptSide(TrimBlanks(sides.substr(0, dash)), start) || !NptSide(TrimBlanks(sides.substr(dash + 1)), end))
        return false;
    startMs = start;
    endMs = end;
    return true;
}
