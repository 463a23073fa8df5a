#include "StreamUrl.h"

#include <strings.h>

#include "CliError.h"
#include "HostAddress.h"

namespace {

const char kScheme[] = "rtsp://";
const std::size_t kSchemeLength = sizeof kScheme - 1;
// The library keeps a URL's path in 1024 bytes.
const std::size_t kMaxLength = 1000;

bool PrintablePath(const std::string& path)
{
    for (unsigned char c : path) {
        if (c <= ' ' || c >= 0x7f)
            return false;
    }
    return path.size() > 1 && path[0] == '/';
}

// The text with a password in its user information left out.
std::string Masked(const std::string& text)
{
    const std::size_t start = text.find("://");
    const std::size_t end = start == std::string::npos ? std::string::npos : text.find('/', start + 3);
    const std::size_t at = text.rfind('@', end == std::string::npos ? std::string::npos : end);
    const std::size_t colon = start == std::string::npos ? std::string::npos : text.find(':', start + 3);
    if (at == std::string::npos || at < start + 3 || colon == std::string::npos || colon > at)
        return text;
    return text.substr(0, colon + 1) + "***" + text.substr(at);
}

CliError Malformed(const std::string& text, const std::string& why)
{
    return CliError(ExitCode::kUsage,
                    "malformed URL '" + Masked(text) + "': " + why + " (expected rtsp://[USER:PASSWORD@]HOST[:PORT]/PATH, e.g. " +
                        "rtsp://127.0.0.1:8554/live/av_stream)");
}

}  // namespace

StreamUrl StreamUrl::Parse(const std::string& text)
{
    if (text.size() > kMaxLength)
        throw Malformed(text.substr(0, 40) + "...", "longer than " + std::to_string(kMaxLength) + " characters");
    if (text.size() < kSchemeLength || strncasecmp(text.c_str(), kScheme, kSchemeLength) != 0)
        throw Malformed(text, "it does not begin with rtsp://");
    std::size_t slash = text.find('/', kSchemeLength);
    std::size_t authorityLength = slash == std::string::npos ? std::string::npos : slash - kSchemeLength;
    std::string authority = text.substr(kSchemeLength, authorityLength);
    // User information ends at the last '@' of the authority.
    const std::size_t at = authority.rfind('@');
    const std::string userInfo = at == std::string::npos ? std::string() : authority.substr(0, at + 1);
    if (at == 0 || (at != std::string::npos && authority[0] == ':'))
        throw Malformed(text, "the user name before '@' is missing");
    if (at != std::string::npos)
        authority.erase(0, at + 1);
    StreamUrl url;
    url.m_path = slash == std::string::npos ? std::string() : text.substr(slash);
    std::size_t colon = authority.rfind(':');
    std::string host = authority.substr(0, colon);
    if (colon != std::string::npos) {
        url.m_port = HostAddress::ParsePort(authority.substr(colon + 1));
        if (url.m_port == 0)
            throw Malformed(text, "the port is not a number from 1 to 65535");
    }
    if (!HostAddress::ValidHost(host))
        throw Malformed(text, "the host is missing or not a name or IPv4 address");
    if (!PrintablePath(url.m_path))
        throw Malformed(text, "the path is missing or has blanks or control characters");
    url.m_ip = HostAddress::Resolve(host);
    std::string port = colon != std::string::npos ? ":" + std::to_string(url.m_port) : "";
    const std::string hostPart = url.m_ip + port + url.m_path;
    url.m_text = "rtsp://" + userInfo + hostPart;
    const std::size_t userEnd = userInfo.find(':');
    url.m_shown = "rtsp://" + userInfo.substr(0, userEnd) + (userEnd != std::string::npos ? ":***@" : "") + hostPart;
    return url;
}

bool StreamUrl::IsLive() const
{
    std::size_t last = m_path.rfind('/');
    return m_path.compare(last + 1, 9, "av_stream") == 0;
}
