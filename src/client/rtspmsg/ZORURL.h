// A URL split into scheme, host, port and path, with its scheme classified.
#ifndef SC_RTSPMSG_ZORURL_H
#define SC_RTSPMSG_ZORURL_H

#include <cstdint>
#include <string>

#include "Export.h"

enum url_type : int32_t {
    URL_HTTP = 0,
    URL_RTSP = 1,
    URL_FILE = 2,
    URL_UNKNOWN = 3,
};

// Every input yields an object; `m_valid` says whether the scheme is known
// and the text holds no line break (it is sent as the request URL).
// No names are resolved and no escapes decoded; the authority is split at its
// first ':' and nothing else (user info, brackets, '?', '#') is recognised.
class SC_EXPORT CZORURL {
public:
    explicit CZORURL(const char* url);
    virtual ~CZORURL();

    // Fills the members from m_url; the constructor calls it once.
    void Parse();

    std::string m_url;
    std::string m_scheme;
    std::string m_host;
    uint16_t m_port = 0;
    std::string m_path;
    url_type m_type = URL_UNKNOWN;
    bool m_valid = false;
};

#endif
