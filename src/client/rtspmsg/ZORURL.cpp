#include "rtspmsg/ZORURL.h"

#include <cctype>

namespace {

struct SchemeRow {
    const char* text;
    url_type type;
};

const SchemeRow kSchemes[] = {
    {"http", URL_HTTP},
    {"rtsp", URL_RTSP},
    {"file", URL_FILE},
};

uint16_t DefaultPort(url_type type)
{
    switch (type) {
    case URL_HTTP:
        return 80;
    case URL_RTSP:
        return 554;
    default:
        return 0;
    }
}

// Reads a leading decimal number the way atoi does (white space, one sign,
// digits up to the first non-digit) and keeps its low 16 bits. Accumulating
// modulo 2^16 gives the same bits without atoi's overflow on long digit runs.
uint16_t LeadingNumber16(const char* s)
{
    while (std::isspace(static_cast<unsigned char>(*s)))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = (*s++ == '-');
    uint16_t value = 0;
    for (; *s >= '0' && *s <= '9'; ++s)
        value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(*s - '0'));
    return negative ? static_cast<uint16_t>(0u - value) : value;
}

}  // namespace

// A null URL is taken as empty text (and so is not valid) rather than crashing.
CZORURL::CZORURL(const char* url) : m_url(url ? url : "")
{
    Parse();
}

CZORURL::~CZORURL() = default;

void CZORURL::Parse()
{
    std::string rest = m_url;

    const std::string::size_type p = rest.find("://");
    if (p != std::string::npos) {
        m_scheme = rest.substr(0, p);
        rest.erase(0, p + 3);
        for (const SchemeRow& row : kSchemes) {
            if (m_scheme == row.text) {
                m_type = row.type;
                break;
            }
        }
    }

    const std::string::size_type q = rest.find('/');
    if (q != std::string::npos) {
        m_path = rest.substr(q);
        rest.resize(q);
    }

    const std::string::size_type c = rest.find(':');
    if (c == std::string::npos) {
        m_host = rest;
        m_port = DefaultPort(m_type);
    } else {
        m_host = rest.substr(0, c);
        m_port = LeadingNumber16(rest.c_str() + c + 1);
    }

    m_valid = (m_type != URL_UNKNOWN);
}
