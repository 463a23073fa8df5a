// Control URLs of a described presentation: the base a DESCRIBE answer gives
// and the resolution of an SDP "a=control" value against it.
#ifndef SC_RTSPMSG_CONTROLURL_H
#define SC_RTSPMSG_CONTROLURL_H

#include <string>

#include "rtspmsg/RtspMsg.h"

class CControlUrl {
public:
    // The base for relative control URLs: the answer's "Content-Base", else
    // its "Content-Location", else the URL the DESCRIBE was sent to.
    static std::string Base(const CRtspMsg& describeAnswer, const std::string& requestUrl);

    // `control` resolved against `base`: an absolute URL stands as it is; an
    // empty value or "*" means the base itself; "/path" keeps the base's
    // scheme and authority; anything else is appended to the base as a
    // further path segment (the way servers and cameras expect it, rather
    // than replacing the base's last segment).
    static std::string Resolve(const std::string& base, const std::string& control);

    // True for "scheme:..." with a scheme of letters, digits, '+', '-', '.'.
    static bool IsAbsolute(const std::string& url);
};

#endif
