/*
 * Renders an RTSP request. It passes a lambda that builds the request line, plus an
 * allocation-failure log text, to the shared base-class renderers.
 */
#include "rtspmsg/RtspRequest.h"

#include <cstdio>

namespace {

// "METHOD uri RTSP/x.y\r\n"; empty for a method outside the table.
std::string RequestLine(const CRtspRequest& r)
{
    const char* method = GetRtspMethod(r.m_method);
    // An index outside the method table gives an empty line, which the renderers report as nothing
    // or -1.
    if (method == nullptr)
        return std::string();
    char version[40] = {};
    // Major 1 and minor 0 give " RTSP/1.0\r\n", which follows the URI.
    snprintf(version, sizeof(version), " RTSP/%d.%d\r\n", r.m_major, r.m_minor);
    std::string line = method;
    line += ' ';
    line += r.m_uri;
    line += version;
    return line;
}

}  // namespace

CRtspRequest::~CRtspRequest() = default;

void CRtspRequest::as_string(std::string& out)
{
    RenderString([this] { return RequestLine(*this); }, out, "kqv--------CRtspRequest as_string new pTmpBuf failed!");
}

int CRtspRequest::as_binary(char* buf, int size)
{
    return RenderBinary([this] { return RequestLine(*this); }, buf, size, "kqv--------CRtspRequest as_binary new pTmpBuf failed!");
}
