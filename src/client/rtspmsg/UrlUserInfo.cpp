#include "rtspmsg/UrlUserInfo.h"

#include "rtspmsg/TextView.h"

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Percent escapes decoded; false for a malformed escape or a NUL.
bool Decode(const std::string& text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
        if (low < 0 || (high == 0 && low == 0))
            return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

}  // namespace

CUrlUserInfo::CUrlUserInfo(const char* url)
{
    Parse(url != nullptr ? url : "");
}

// The user information ends at the authority's last '@', so that an
// unescaped '@' in a password still works; the user ends at its first ':'.
void CUrlUserInfo::Parse(const std::string& url)
{
    m_url = url;
    const std::string::size_type scheme = url.find("://");
    if (scheme == std::string::npos)
        return;
    const std::string::size_type start = scheme + 3;
    const std::string::size_type end = url.find_first_of("/?#", start);
    const std::string::size_type at = url.rfind('@', end == std::string::npos ? std::string::npos : end - 1);
    if (at == std::string::npos || at < start)
        return;
    const std::string info = url.substr(start, at - start);
    m_url = url.substr(0, start) + url.substr(at + 1);
    const std::string::size_type colon = info.find(':');
    m_valid = Decode(info.substr(0, colon), m_user) && !rtspmsg::HasControlByte(m_user) &&
              (colon == std::string::npos || Decode(info.substr(colon + 1), m_password));
    m_hasUser = m_valid && !m_user.empty();
    if (!m_valid) {
        m_user.clear();
        m_password.clear();
    }
}
