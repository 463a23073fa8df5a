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

CliError Malformed(const std::string& text, const std::string& why)
{
    return CliError(ExitCode::kUsage,
                    "malformed URL '" + text + "': " + why + " (expected rtsp://HOST[:PORT]/PATH, e.g. " +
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
    url.m_text = "rtsp://" + url.m_ip + port + url.m_path;
    return url;
}

bool StreamUrl::IsLive() const
{
    std::size_t last = m_path.rfind('/');
    return m_path.compare(last + 1, 9, "av_stream") == 0;
}
