/*
 * Keeps one header value as an ordered list of owned name/value parameters. Every text
 * AddParameter overload ends in the string-pair form, with a missing value stored as an empty
 * string. Lookup by name goes through the shared FindNamed helper; clone copies the name/value
 * pairs and as_string writes them joined by ';'.
 */
#include "rtspmsg/RtspHeaderValue.h"

#include <cstring>

#include "rtspmsg/OwnedList.h"

CRtspHeaderValue::CRtspHeaderValue(const char* name)
{
    AddParameter(name);
}

CRtspHeaderValue::CRtspHeaderValue(const std::string& name)
{
    AddParameter(name);
}

CRtspHeaderValue::CRtspHeaderValue(const char* name, const char* value)
{
    AddParameter(name, value);
}

CRtspHeaderValue::CRtspHeaderValue(const std::string& name, const std::string& value)
{
    AddParameter(name, value);
}

CRtspHeaderValue::~CRtspHeaderValue() = default;

void CRtspHeaderValue::AddParameter(const char* name)
{
    // A null name or value is stored as an empty string.
    AddParameter(std::string(name ? name : ""), std::string());
}

void CRtspHeaderValue::AddParameter(const std::string& name)
{
    AddParameter(name, std::string());
}

void CRtspHeaderValue::AddParameter(const char* name, const char* value)
{
    AddParameter(std::string(name ? name : ""), std::string(value ? value : ""));
}

void CRtspHeaderValue::AddParameter(const std::string& name, const std::string& value)
{
    m_params.push_back(std::make_unique<CRtspParameter>(name, value));
}

void CRtspHeaderValue::AddParameter(CRtspParameter* p)
{
    // Ownership passes only for a non-null pointer; a null one is dropped without effect.
    if (p != nullptr)
        m_params.emplace_back(p);
}

CRtspParameter* CRtspHeaderValue::GetParameter(const char* name) const
{
    return rtspmsg::FindNamed(m_params, name);
}

CRtspHeaderValue* CRtspHeaderValue::clone() const
{
    auto* copy = new CRtspHeaderValue();
    // Only each parameter's name and value are copied, into new parameter objects, so the copy
    // shares nothing with this value.
    for (const auto& p : m_params)
        copy->AddParameter(p->m_name, p->m_value);
    return copy;
}

void CRtspHeaderValue::Clear()
{
    m_params.clear();
}

void CRtspHeaderValue::as_string(std::string& out)
{
    for (size_t i = 0; i < m_params.size(); ++i) {
        // Three parameters p1, p2, p3 are written "p1;p2;p3", each by its own as_string.
        if (i > 0)
            out += ';';
        m_params[i]->as_string(out);
    }
}
