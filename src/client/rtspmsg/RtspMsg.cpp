/*
 * Stores an RTSP message's headers in the order they are added, plus an owned raw body. It offers
 * text and integer lookups of a header's first value. Subclasses supply the first line through
 * RenderString or RenderBinary, which both build the full text in RenderWith. RenderWith walks the
 * headers with the shared m_cursor, so afterwards the cursor stands past the last header. Running
 * out of memory while rendering is logged rather than thrown.
 */
#include "rtspmsg/RtspMsg.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Log.h"
#include "rtspmsg/DecimalText.h"
#include "rtspmsg/OwnedList.h"

CRtspMsg::~CRtspMsg()
{
    delete[] m_content;
}

void CRtspMsg::AddHeader(const char* name, const char* value)
{
    auto h = std::make_unique<CRtspHeader>(name);
    h->AddHeaderValue(value);
    m_headers.push_back(std::move(h));
}

void CRtspMsg::AddHeader(const std::string& name, const std::string& value)
{
    AddHeader(name.c_str(), value.c_str());
}

void CRtspMsg::AddHeader(const char* name, int value)
{
    // 16 bytes hold any 32-bit int, the longest being "-2147483648" with its NUL.
    char text[16] = {};
    snprintf(text, sizeof(text), "%d", value);
    AddHeader(name, text);
}

void CRtspMsg::AddHeader(const char* name, unsigned long value)
{
    char text[24] = {};  // room for any 64-bit value
    snprintf(text, sizeof(text), "%lu", value);
    AddHeader(name, text);
}

void CRtspMsg::AddHeader(CRtspHeader* h)
{
    if (h != nullptr)
        m_headers.emplace_back(h);
}

CRtspHeader* CRtspMsg::GetHeader(const char* name) const
{
    return rtspmsg::FindNamed(m_headers, name);
}

bool CRtspMsg::GetHeaderValue(const char* name, std::string& out) const
{
    const CRtspHeader* h = GetHeader(name);
    // A header that exists but has no values counts as missing.
    CRtspHeaderValue* v = h != nullptr ? h->GetHeaderValue() : nullptr;
    if (v == nullptr)
        return false;
    v->as_string(out);
    return true;
}

bool CRtspMsg::GetHeaderValue(const char* name, int& out) const
{
    std::string text;
    if (!GetHeaderValue(name, text))
        return false;
    out = rtspmsg::LeadingInt(text.c_str());
    return true;
}

CRtspHeader* CRtspMsg::GetFirstHeader()
{
    // Restarting at 0 lets each walk, including every render, see all headers.
    m_cursor = 0;
    return GetNextHeader();
}

CRtspHeader* CRtspMsg::GetNextHeader()
{
    if (m_cursor >= m_headers.size())
        return nullptr;
    // The cursor only advances, so headers added during a walk are still reached.
    return m_headers[m_cursor++].get();
}

void CRtspMsg::Content(const char* data, int size)
{
    // The copy is made before the old body goes, so `data` may point into it.
    char* body = nullptr;
    if (data != nullptr && size > 0) {
        // nothrow makes a failed allocation leave the message without a body instead of throwing.
        body = new (std::nothrow) char[static_cast<size_t>(size)];
        if (body != nullptr)
            memcpy(body, data, static_cast<size_t>(size));
    }
    delete[] m_content;
    m_content = body;
    // The length is kept at 0 whenever there is no body, so the two fields always agree.
    m_contentLength = body != nullptr ? size : 0;
}

void CRtspMsg::Clear()
{
    m_headers.clear();
    // Only headers go; the body and the first-line fields are kept.
    m_cursor = 0;
}

void CRtspMsg::as_string(std::string& /*out*/)
{
}

int CRtspMsg::as_binary(char* /*buf*/, int /*size*/)
{
    return -1;
}

bool CRtspMsg::RenderWith(const std::string& firstLine, std::string& out)
{
    if (firstLine.empty())
        return false;
    std::string text = firstLine;
    for (CRtspHeader* h = GetFirstHeader(); h != nullptr; h = GetNextHeader()) {
        text += h->m_name;
        text += ": ";
        h->as_string(text);
    }
    // The empty line ends the header block even when there are no headers.
    text += "\r\n";
    if (m_content != nullptr && m_contentLength > 0)
        text.append(m_content, static_cast<size_t>(m_contentLength));
    // The text is built locally, so `out` gains the whole message or nothing.
    out += text;
    return true;
}

void CRtspMsg::RenderString(const std::function<std::string()>& firstLine, std::string& out, const char* failure)
{
    try {
        // A false result from RenderWith leaves `out` unchanged without any log line.
        RenderWith(firstLine(), out);
    } catch (const std::bad_alloc&) {
        CLog::Line(CLog::kError, failure);
    }
}

int CRtspMsg::RenderBinary(const std::function<std::string()>& firstLine, char* buf, int size, const char* failure)
{
    try {
        std::string text;
        // With size 100 and a 120-byte message, -1 is returned and buf is not touched.
        if (!RenderWith(firstLine(), text) || buf == nullptr || size < 0 || text.size() > static_cast<size_t>(size))
            return -1;
        memcpy(buf, text.data(), text.size());
        // No NUL is written after the text.
        return static_cast<int>(text.size());
    } catch (const std::bad_alloc&) {
        CLog::Line(CLog::kError, failure);
        return -1;
    }
}
