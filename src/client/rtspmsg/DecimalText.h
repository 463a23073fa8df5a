// Reading decimal numbers out of header and URL text without overflow.
#ifndef SC_RTSPMSG_DECIMALTEXT_H
#define SC_RTSPMSG_DECIMALTEXT_H

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace rtspmsg {

// The leading number as atoi reads it (white space, one sign, digits up to
// the first non-digit, 0 without digits), kept in its low 16 bits. Working
// modulo 2^16 gives the same bits without atoi's overflow on long runs.
inline uint16_t LeadingNumber16(const char* s)
{
    while (std::isspace(static_cast<unsigned char>(*s)))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = (*s++ == '-');
    uint16_t value = 0;
    for (; *s >= '0' && *s <= '9'; ++s)
        value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(*s - '0'));
    return negative ? static_cast<uint16_t>(0u - value) : value;
}

// The leading number as strtol reads it in base 10, clamped to the int range.
inline int LeadingInt(const char* s)
{
    long v = std::strtol(s, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace rtspmsg

#endif
