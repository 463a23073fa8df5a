/*
 * Encodes three input bytes at a time into four alphabet characters, padding a short final group
 * with '='.
 */
#include "rtspmsg/Base64.h"

#include <cstdint>

namespace rtspmsg {

std::string Base64Encode(std::string_view data)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    for (size_t i = 0; i < data.size(); i += 3) {
        const size_t n = data.size() - i < 3 ? data.size() - i : 3;
        uint32_t group = 0;
        for (size_t k = 0; k < 3; ++k)
            group = group << 8 | (k < n ? static_cast<uint8_t>(data[i + k]) : 0u);
        // Six bits per character from the 24-bit group; a final group of n bytes yields n+1
        // characters, so "M" gives "TQ==".
        for (size_t k = 0; k < 4; ++k)
            out += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

}  // namespace rtspmsg
