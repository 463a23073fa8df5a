/*
 * Parses and checks comma-separated lists of whole numbers in option values; Check wraps Parse
 * into the reason string a CLI11 validator expects.
 */
#include "NumberList.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

bool NumberList::Parse(const std::string& text, std::size_t count, long low, long high, std::vector<long>& out)
{
    std::vector<long> values;
    std::size_t from = 0;
    for (;;) {
        std::size_t comma = text.find(',', from);
        // The text is split at each comma; an empty piece, as in "3,,4" or a trailing comma, fails
        // the digit test below.
        std::string part = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        char* end = nullptr;
        errno = 0;
        long v = std::strtol(part.c_str(), &end, 10);
        // strtol would also accept leading spaces and '+', so the first character must be a digit
        // or '-'. *end must be the terminator, so "3x" fails, and errno catches a value too large
        // for long.
        bool digitFirst = !part.empty() && (std::isdigit(static_cast<unsigned char>(part[0])) || part[0] == '-');
        if (!digitFirst || errno != 0 || *end != '\0' || v < low || v > high)
            return false;
        values.push_back(v);
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    // The count is checked only after the whole text parses. `out` is assigned only on success:
    // "3,10" with count 2 and range 0..20 gives {3, 10}, while "3" with count 2 leaves `out` as it
    // was.
    if (values.size() != count)
        return false;
    out = values;
    return true;
}

std::string NumberList::Check(const std::string& text, std::size_t count, long low, long high, const std::string& form)
{
    std::vector<long> values;
    if (Parse(text, count, low, high, values))
        return std::string();
    return "expected " + form + " (whole numbers from " + std::to_string(low) + " to " + std::to_string(high) +
           "), got '" + text + "'";
}
