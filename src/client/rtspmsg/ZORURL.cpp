#include "rtspmsg/ZORURL.h"

#include "rtspmsg/DecimalText.h"
#include "rtspmsg/LineText.h"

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
        m_port = rtspmsg::LeadingNumber16(rest.c_str() + c + 1);
    }

    // The whole text becomes the request URL: a line break in it is refused.
    m_valid = m_type != URL_UNKNOWN && rtspmsg::FitsOneLine(m_url);
}
