/*
 * Finds headers by case-blind name in the parsed message's header list and returns their values as
 * text.
 */
#include "rtspmsg/HeaderText.h"

#include "rtspmsg/TextView.h"

namespace rtspmsg {

namespace {

std::string ValueText(CRtspHeader& h)
{
    std::string text;
    h.as_string(text);
    // Strips every trailing CR and LF from what as_string gives, so the value ends at its last
    // byte that is no line end.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

}  // namespace

bool HeaderText(const CRtspMsg& msg, const char* name, std::string& out)
{
    for (const auto& h : msg.m_headers) {
        if (name != nullptr && EqualNoCase(h->m_name, name)) {
            out = ValueText(*h);
            return true;
        }
    }
    return false;
}

std::vector<std::string> HeaderTexts(const CRtspMsg& msg, const char* name)
{
    std::vector<std::string> texts;
    for (const auto& h : msg.m_headers) {
        if (name != nullptr && EqualNoCase(h->m_name, name))
            texts.push_back(ValueText(*h));
    }
    return texts;
}

}  // namespace rtspmsg
