// Reading decimal numbers out of header and URL text without overflow.
#ifndef SC_RTSPMSG_DECIMALTEXT_H
#define SC_RTSPMSG_DECIMALTEXT_H

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string_view>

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

// A whole text of 1 to 10 decimal digits whose value is at most `max`;
// false, with `out` untouched, for anything else (signs, blanks included).
inline bool ParseDecimal(std::string_view text, uint32_t max, uint32_t& out)
{
    if (text.empty() || text.size() > 10)
        return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10u + static_cast<unsigned>(c - '0');
    }
    if (value > max)
        return false;
    out = static_cast<uint32_t>(value);
    return true;
}

}  // namespace rtspmsg

#endif
