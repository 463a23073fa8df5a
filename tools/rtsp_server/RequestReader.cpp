/*
 * Parses RTSP requests out of the bytes a connection has received. Next finds the end of the
 * header block, checks the request line and every header line, and takes the body length from
 * Content-Length; only once the whole body has arrived does it cut the request off the buffer.
 */
#include "RequestReader.h"

#include <cctype>
#include <cstring>

namespace testsrv {

namespace {

bool IsTokenChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool IsToken(const std::string& s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (!IsTokenChar(c))
            return false;
    return true;
}

// "METHOD URI RTSP/x.y": exactly two single blanks, a token method, a URI
// without blanks or control bytes.
bool ParseRequestLine(const std::string& line, std::string& method, std::string& uri)
{
    std::size_t sp1 = line.find(' ');
    if (sp1 == std::string::npos)
        return false;
    std::size_t sp2 = line.find(' ', sp1 + 1);
    // Exactly two spaces are allowed; a missing second space or any third one fails the line.
    if (sp2 == std::string::npos || line.find(' ', sp2 + 1) != std::string::npos)
        return false;
    std::string m = line.substr(0, sp1);
    std::string u = line.substr(sp1 + 1, sp2 - sp1 - 1);
    // Only the "RTSP/" prefix of the version is checked.
    if (!IsToken(m) || u.empty() || line.compare(sp2 + 1, 5, "RTSP/") != 0)
        return false;
    for (char c : u)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
            return false;
    method = std::move(m);
    uri = std::move(u);
    return true;
}

bool EqualsNoCase(const std::string& a, const char* b)
{
    std::size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A Content-Length value: 1 to 7 digits with optional surrounding blanks, at
// most kMaxBody.
bool ParseLength(const std::string& value, std::size_t& out)
{
    std::size_t b = value.find_first_not_of(" \t");
    std::size_t e = value.find_last_not_of(" \t");
    // More than seven characters between the blanks fail before the loop, so n cannot overflow.
    if (b == std::string::npos || e - b + 1 > 7)
        return false;
    std::size_t n = 0;
    for (std::size_t i = b; i <= e; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(value[i])))
            return false;
        n = n * 10 + static_cast<std::size_t>(value[i] - '0');
    }
    if (n > RequestReader::kMaxBody)
        return false;
    out = n;
    return true;
}

// Checks the header lines of [begin, end) and finds the body length.
bool ParseHeaders(const std::string& block, std::size_t begin, std::size_t end, std::size_t& bodyLen)
{
    bodyLen = 0;
    bool seenLength = false;
    while (begin < end) {
        std::size_t eol = block.find("\r\n", begin);
        if (eol == std::string::npos || eol > end)
            eol = end;
        std::string line = block.substr(begin, eol - begin);
        std::size_t colon = line.find(':');
        // Every header line needs a token name before a colon, so a blank line inside the block
        // fails.
        if (colon == std::string::npos || !IsToken(line.substr(0, colon)))
            return false;
        if (EqualsNoCase(line.substr(0, colon), "Content-Length")) {
            std::size_t n = 0;
            // A repeated Content-Length is accepted only with the same value.
            if (!ParseLength(line.substr(colon + 1), n) || (seenLength && n != bodyLen))
                return false;
            bodyLen = n;
            seenLength = true;
        }
        // On the last line eol equals end, so begin becomes end + 2 and the loop stops.
        begin = eol + 2;
    }
    return true;
}

}  // namespace

RequestReader::Result RequestReader::Next(Request& out)
{
    std::size_t end = m_buf.find("\r\n\r\n");
    if (end == std::string::npos)
        return m_buf.size() > kMaxHeader ? Result::Malformed : Result::NeedMore;
    if (end > kMaxHeader)
        return Result::Malformed;
    std::size_t lineEnd = m_buf.find("\r\n");
    std::string method, uri;
    std::size_t bodyLen = 0;
    // With no header lines lineEnd equals end, so ParseHeaders starts past end and checks nothing;
    // headers are validated before the body arrives, so a bad request fails early.
    if (!ParseRequestLine(m_buf.substr(0, lineEnd), method, uri) ||
        !ParseHeaders(m_buf, lineEnd + 2, end, bodyLen))
        return Result::Malformed;
    // Headers ending at offset 100 with Content-Length 20 need 124 bytes buffered.
    std::size_t total = end + 4 + bodyLen;
    if (m_buf.size() < total)
        return Result::NeedMore;
    out.method = std::move(method);
    out.uri = std::move(uri);
    out.text = m_buf.substr(0, total);
    m_buf.erase(0, total);
    return Result::Complete;
}

}  // namespace testsrv
