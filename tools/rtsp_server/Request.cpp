// Header look-up on a recorded request.
#include <cctype>

#include "RtspTestServer.h"

namespace testsrv {

namespace {

bool NameIs(const std::string& text, std::size_t pos, std::size_t len, const std::string& name)
{
    if (len != name.size())
        return false;
    for (std::size_t i = 0; i < len; ++i)
        if (std::tolower(static_cast<unsigned char>(text[pos + i])) != std::tolower(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

}  // namespace

std::optional<std::string> Request::Header(const std::string& name) const
{
    // Only a request with a complete header block is searched, and the body is never scanned.
    std::size_t end = text.find("\r\n\r\n");
    if (end == std::string::npos)
        return std::nullopt;
    // The search starts after the request line.
    std::size_t pos = text.find("\r\n");
    while (pos < end) {
        pos += 2;
        std::size_t eol = text.find("\r\n", pos);
        std::size_t colon = text.find(':', pos);
        // Names match whole and case-insensitively; a line with no colon before its end is
        // skipped.
        if (colon < eol && NameIs(text, pos, colon - pos, name)) {
            // Blanks around the value are trimmed: "CSeq:  5 " gives "5", and a value of only
            // blanks gives an empty string.
            std::size_t b = text.find_first_not_of(" \t", colon + 1);
            if (b == std::string::npos || b > eol)
                b = eol;
            std::size_t e = eol;
            while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t'))
                --e;
            return text.substr(b, e - b);
        }
        pos = eol;
    }
    return std::nullopt;
}

std::string Request::Body() const
{
    std::size_t end = text.find("\r\n\r\n");
    // The body is everything after the blank line, which RequestReader limits to Content-Length
    // bytes.
    return end == std::string::npos ? std::string() : text.substr(end + 4);
}

}  // namespace testsrv
