// Small operations on slices of received text.
#ifndef SC_RTSPMSG_TEXTVIEW_H
#define SC_RTSPMSG_TEXTVIEW_H

#include <strings.h>

#include <string_view>

namespace rtspmsg {

// `s` without its leading and trailing spaces and tabs.
inline std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Cuts the next run of non-space bytes off the front of `text`; empty at the end.
inline std::string_view NextWord(std::string_view& text)
{
    std::string_view::size_type start = text.find_first_not_of(' ');
    if (start == std::string_view::npos)
        start = text.size();
    text.remove_prefix(start);
    const std::string_view word = text.substr(0, text.find(' '));
    text.remove_prefix(word.size());
    return word;
}

// ASCII case-insensitive equality.
inline bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && (a.empty() || strncasecmp(a.data(), b.data(), a.size()) == 0);
}

// Whether a comma-separated list (a "Public" header, a qop list) names
// `item`, without regard to case or the blanks around each entry.
inline bool ListHas(std::string_view list, std::string_view item)
{
    while (!list.empty()) {
        const std::string_view::size_type comma = list.find(',');
        if (EqualNoCase(TrimBlanks(list.substr(0, comma)), item))
            return true;
        list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
    }
    return false;
}

// Whether `text` holds a control byte (below 0x20, or 0x7f); a tab counts
// only when `tabs` is false.
inline bool HasControlByte(std::string_view text, bool tabs = false)
{
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u < 0x20 && !(tabs && c == '\t')) || u == 0x7f)
            return true;
    }
    return false;
}

}  // namespace rtspmsg

#endif
