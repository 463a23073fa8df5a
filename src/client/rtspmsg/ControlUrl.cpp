/*
 * Derives the base URL from a DESCRIBE answer and resolves SDP control values against it, by plain
 * string splitting on "://" and on the first '/', '?' or '#' after it.
 */
#include "rtspmsg/ControlUrl.h"

#include <cctype>

#include "rtspmsg/HeaderText.h"

namespace {

bool IsSchemeChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// "scheme://authority" of an absolute URL, or the whole text when it has no
// path after its authority.
std::string Origin(const std::string& url)
{
    const std::string::size_type sep = url.find("://");
    if (sep == std::string::npos)
        return std::string();
    const std::string::size_type path = url.find_first_of("/?#", sep + 3);
    return url.substr(0, path);
}

}  // namespace

bool CControlUrl::IsAbsolute(const std::string& url)
{
    if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0])))
        return false;
    // Only the characters up to the first ':' are checked, so "trackID=1" counts as relative
    // because '=' comes before any colon.
    for (char c : url) {
        if (c == ':')
            return true;
        if (!IsSchemeChar(c))
            return false;
    }
    return false;
}

std::string CControlUrl::Base(const CRtspMsg& describeAnswer, const std::string& requestUrl)
{
    std::string base;
    // An empty header value counts as absent and falls through to the next source.
    if (rtspmsg::HeaderText(describeAnswer, "Content-Base", base) && !base.empty())
        return base;
    if (rtspmsg::HeaderText(describeAnswer, "Content-Location", base) && !base.empty())
        return Resolve(requestUrl, base);
    return requestUrl;
}

std::string CControlUrl::Resolve(const std::string& base, const std::string& control)
{
    if (control.empty() || control == "*")
        return base;
    if (IsAbsolute(control))
        return control;
    if (control[0] == '/') {
        const std::string origin = Origin(base);
        return origin.empty() ? control : origin + control;
    }
    if (base.empty() || base.back() == '/')
        return base + control;
    return base + "/" + control;
}
