// Base64 encoding (RFC 4648), for Basic authentication.
#ifndef SC_RTSPMSG_BASE64_H
#define SC_RTSPMSG_BASE64_H

#include <string>
#include <string_view>

namespace rtspmsg {

// `data` in the standard alphabet with '=' padding.
std::string Base64Encode(std::string_view data);

}  // namespace rtspmsg

#endif
