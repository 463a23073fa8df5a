// The text constructors of NPTime and SMPTETimeCode, their printing and
// arithmetic, and range values built from the results; a printed time must
// read back as the same milliseconds.
#include <cstdint>
#include <string>

#include "rtspmsg/NPTime.h"
#include "rtspmsg/RtspRangeValue.h"
#include "rtspmsg/SMPTETimeCode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const char* text = bytes.data();
    const int len = static_cast<int>(size);

    NPTime npt(text, len);
    bool ok = false;
    NPTime withUnits(text, len, true, ok);
    NPTime plain(text, len, false, ok);
    NPTime sum = npt + withUnits - plain;
    sum.compare(npt);
    sum.to_string();
    NPTime fromMs(npt.to_msec());
    const std::string written = fromMs.to_string();
    // A written time of milliseconds reads back as itself.
    if (npt.to_msec() >= 0 && NPTime(written.c_str(), static_cast<int>(written.size())).to_msec() != npt.to_msec())
        __builtin_trap();

    SMPTETimeCode smpte(text, len);
    SMPTETimeCode other(static_cast<unsigned long>(npt.to_msec()));
    SMPTETimeCode total = smpte + other;
    total -= smpte;
    total.compare(other);
    total.to_string();
    SMPTETimeCode fields(smpte.hours, smpte.minutes, smpte.seconds, smpte.frames);
    fields.to_string();

    std::string out;
    CRtspRangeValue(static_cast<uint32_t>(npt.to_msec()), withUnits, CRtspRangeValue::RANGE_NPT).as_string(out);
    CRtspRangeValue(smpte.msec, total.msec, CRtspRangeValue::RANGE_SMPTE).as_string(out);
    return 0;
}
