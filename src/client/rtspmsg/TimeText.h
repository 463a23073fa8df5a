// Helpers shared by the time values: bounded text copies and the 32-bit
// conversions and wrapping arithmetic their formats are defined with.
#ifndef SC_RTSPMSG_TIMETEXT_H
#define SC_RTSPMSG_TIMETEXT_H

#include <cmath>
#include <cstdint>
#include <cstring>

namespace rtspmsg {

// At most 31 bytes of text (at most len) in a NUL-terminated buffer.
struct TimeText {
    char buf[32] = {};
    TimeText(const char* text, int len)
    {
        if (text != nullptr && len > 0)
            memcpy(buf, text, static_cast<size_t>(len < 31 ? len : 31));
    }
};

// x clamped to 0..4294967295 and truncated toward zero; NaN gives 0.
inline uint32_t ClampU32(double x)
{
    if (!(x > 0.0))
        return 0;
    if (x >= 4294967295.0)
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(x);
}

// Two's-complement 32-bit results without signed overflow.
inline int32_t Wrap32(uint32_t v)
{
    return static_cast<int32_t>(v);
}

inline int32_t Add32(int32_t a, int32_t b)
{
    return Wrap32(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t Mul32(int32_t a, int32_t b)
{
    return Wrap32(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

}  // namespace rtspmsg

#endif
