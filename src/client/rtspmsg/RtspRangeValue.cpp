/*
 * Builds the value of a Range header. The constructor turns the start and end milliseconds into
 * NPT or SMPTE text, joins them with '-', and stores the result as the only parameter. as_string
 * writes the unit prefix and then lets the base class render that parameter. A side equal to
 * kNoTime renders as empty text, which gives an open-ended range.
 */
#include "rtspmsg/RtspRangeValue.h"

#include <cstdio>

#include "rtspmsg/NPTime.h"
#include "rtspmsg/SMPTETimeCode.h"

namespace {

// Text of one side of the range; empty when that side is missing.
std::string SideText(uint32_t ms, CRtspRangeValue::RangeType type)
{
    // A missing side gives empty text, so a start of 0 with an end of kNoTime renders as
    // "00:00:00-" in SMPTE.
    if (ms == CRtspRangeValue::kNoTime)
        return std::string();
    if (type == CRtspRangeValue::RANGE_NPT)
        return NPTime(static_cast<int>(ms)).to_string();
    return SMPTETimeCode(static_cast<unsigned long>(ms)).to_string();
}

}  // namespace

CRtspRangeValue::CRtspRangeValue(unsigned long start, unsigned long end, RangeType type)
    : m_start(static_cast<uint32_t>(start)), m_end(static_cast<uint32_t>(end)), m_rangeType(type)
{
    if (type != RANGE_NPT && type != RANGE_SMPTE)
        return;
    // snprintf keeps at most 63 characters of "start-end" in this buffer.
    char text[64] = {};
    snprintf(text, sizeof(text), "%s-%s", SideText(m_start, type).c_str(), SideText(m_end, type).c_str());
    AddParameter(text);
}

CRtspRangeValue::~CRtspRangeValue() = default;

void CRtspRangeValue::as_string(std::string& out)
{
    if (m_rangeType == RANGE_NPT)
        out += "npt=";
    else if (m_rangeType == RANGE_SMPTE)
        out += "smpte=";
    else
        return;
    CRtspHeaderValue::as_string(out);
}
