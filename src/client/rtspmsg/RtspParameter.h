// One ';'-separated part of a header value: a name with an optional "=value".
#ifndef SC_RTSPMSG_RTSPPARAMETER_H
#define SC_RTSPMSG_RTSPPARAMETER_H

#include <string>

#include "Export.h"

class SC_EXPORT CRtspParameter {
public:
    CRtspParameter() = default;
    CRtspParameter(const std::string& name, const std::string& value);

    // Appends "name" or "name=value" (no '=' when the value is empty).
    void as_string(std::string& out) const;

    std::string m_name;
    std::string m_value;
};

#endif
