// Whether a text may go into one line of a request (the request line or a
// header value): a CR, LF or NUL in it would end the line early and let the
// rest be read as further headers or a further request.
#ifndef SC_RTSPMSG_LINETEXT_H
#define SC_RTSPMSG_LINETEXT_H

#include <string>

namespace rtspmsg {

inline bool FitsOneLine(const std::string& text)
{
    return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

}  // namespace rtspmsg

#endif
