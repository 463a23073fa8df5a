#include "rtspmsg/SdpSession.h"

#include "rtspmsg/ControlUrl.h"
#include "rtspmsg/TextView.h"

void CSdpSession::Clear()
{
    m_name.clear();
    m_session = CSdpSection();
    m_media.clear();
    m_started = false;
}

bool CSdpSession::Parse(const char* text, size_t len)
{
    Clear();
    if (text == nullptr || len > kMaxText)
        return false;
    std::string_view rest(text, len);
    while (!rest.empty()) {
        const std::string_view::size_type end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty() && !ParseLine(line)) {
            Clear();
            return false;
        }
    }
    if (!m_started)
        Clear();
    return m_started;
}

bool CSdpSession::ParseLine(std::string_view line)
{
    // Control bytes would reach request lines through control URLs.
    if (line.size() < 2 || line[1] != '=' || line[0] < 'a' || line[0] > 'z' || rtspmsg::HasControlByte(line, true))
        return false;
    const std::string_view value = line.substr(2);
    if (!m_started) {
        m_started = line[0] == 'v' && rtspmsg::TrimBlanks(value) == "0";
        return m_started;
    }
    switch (line[0]) {
    case 'v':
        return false;
    case 's':
        if (m_media.empty())
            m_name.assign(value);
        return true;
    case 'm':
        if (m_media.size() >= kMaxMedia)
            return false;
        m_media.emplace_back();
        return m_media.back().ParseMediaLine(value);
    case 'a':
        return CurrentSection().AddAttributeLine(value);
    default:
        return true;
    }
}

CSdpSection& CSdpSession::CurrentSection()
{
    if (m_media.empty())
        return m_session;
    return m_media.back();
}

const CSdpMedia* CSdpSession::FirstMedia(const char* type) const
{
    for (const CSdpMedia& m : m_media) {
        if (type != nullptr && rtspmsg::EqualNoCase(m.m_type, type))
            return &m;
    }
    return nullptr;
}

std::string CSdpSession::AggregateUrl(const std::string& base) const
{
    return CControlUrl::Resolve(base, m_session.m_control);
}
