// Header look-up for the standard profile: names compared without regard to
// case, values read back as the text the server sent.
#ifndef SC_RTSPMSG_HEADERTEXT_H
#define SC_RTSPMSG_HEADERTEXT_H

#include <string>
#include <vector>

#include "rtspmsg/RtspMsg.h"

namespace rtspmsg {

// The whole value of the first header called `name` (any case), without its
// line end; false, with `out` untouched, when there is none.
bool HeaderText(const CRtspMsg& msg, const char* name, std::string& out);

// The values of every header called `name` (any case), in message order.
std::vector<std::string> HeaderTexts(const CRtspMsg& msg, const char* name);

}  // namespace rtspmsg

#endif
