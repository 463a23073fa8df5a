/*
 * Renders one header-value parameter by appending to the caller's string, so several parameters
 * can be written into one buffer.
 */
#include "rtspmsg/RtspParameter.h"

CRtspParameter::CRtspParameter(const std::string& name, const std::string& value) : m_name(name), m_value(value)
{
}

void CRtspParameter::as_string(std::string& out) const
{
    out += m_name;
    if (!m_value.empty()) {
        out += '=';
        out += m_value;
    }
}
