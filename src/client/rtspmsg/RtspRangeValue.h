// The value of a "Range" header: start and end in milliseconds.
#ifndef SC_RTSPMSG_RTSPRANGEVALUE_H
#define SC_RTSPMSG_RTSPRANGEVALUE_H

#include <cstdint>
#include <string>

#include "Export.h"
#include "rtspmsg/RtspHeaderValue.h"

class SC_EXPORT CRtspRangeValue : public CRtspHeaderValue {
public:
    enum RangeType : int32_t {
        RANGE_SMPTE = 0,
        RANGE_NPT = 2,
    };
    static constexpr uint32_t kNoTime = 0xFFFFFFFFu;  // a missing start or end

    // The text "start-end" (either side may be missing) becomes the single
    // parameter; a type other than NPT or SMPTE gets no text.
    CRtspRangeValue(unsigned long start, unsigned long end, RangeType type);
    ~CRtspRangeValue() override;

    // "npt=" or "smpte=" and the text; nothing for any other type.
    void as_string(std::string& out) override;

    uint32_t m_start;
    uint32_t m_end;
    RangeType m_rangeType;
};

#endif
