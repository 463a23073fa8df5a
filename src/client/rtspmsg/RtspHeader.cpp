/*
 * Holds one header's values as owned objects, adds them from text or by taking ownership, finds
 * one by position or by its rendered text, and writes them back joined by ','. clone keeps only
 * each value's rendered text, so a subclass value such as a range becomes a one-parameter plain
 * value in the copy.
 */
#include "rtspmsg/RtspHeader.h"

CRtspHeader::CRtspHeader(const char* name) : m_name(name ? name : "")
{
}

CRtspHeader::CRtspHeader(const std::string& name) : m_name(name)
{
}

CRtspHeader::~CRtspHeader() = default;

CRtspHeaderValue* CRtspHeader::AddHeaderValue(const char* text)
{
    // A null text becomes an empty parameter instead of a failure.
    return AddHeaderValue(std::string(text ? text : ""));
}

CRtspHeaderValue* CRtspHeader::AddHeaderValue(const std::string& text)
{
    m_values.push_back(std::make_unique<CRtspHeaderValue>(text));
    return m_values.back().get();
}

void CRtspHeader::AddHeaderValue(CRtspHeaderValue* v)
{
    if (v != nullptr)
        m_values.emplace_back(v);
}

CRtspHeaderValue* CRtspHeader::GetHeaderValue() const
{
    return m_values.empty() ? nullptr : m_values.front().get();
}

CRtspHeaderValue* CRtspHeader::GetHeaderValue(const char* text) const
{
    if (text == nullptr)
        return nullptr;
    for (const auto& v : m_values) {
        std::string rendered;
        v->as_string(rendered);
        // The match is on the full rendering, so a value holding parameters a and b matches only
        // their joined text, never "a" alone.
        if (rendered == text)
            return v.get();
    }
    return nullptr;
}

CRtspHeader* CRtspHeader::clone() const
{
    std::unique_ptr<CRtspHeader> copy(new CRtspHeader(m_name));
    for (const auto& v : m_values) {
        // Render through a plain copy: only the parameter text survives.
        std::unique_ptr<CRtspHeaderValue> plain(v->clone());
        // For "Range" the rendering is appended after "npt=", so a rendered "10-20" is stored as
        // "npt=10-20".
        std::string text = (m_name == "Range") ? "npt=" : "";
        plain->as_string(text);
        copy->AddHeaderValue(text);
    }
    return copy.release();
}

void CRtspHeader::Clear()
{
    m_values.clear();
}

void CRtspHeader::as_string(std::string& out)
{
    for (size_t i = 0; i < m_values.size(); ++i) {
        if (i > 0)
            out += ',';
        m_values[i]->as_string(out);
    }
    // A header with no values still ends its line.
    out += "\r\n";
}
