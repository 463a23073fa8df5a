/*
 * Renders RTSP responses and builds replies from a request. Code, Msg and the status line all look
 * up m_status in the status table. as_string and as_binary pass the status-line builder to the
 * base-class renderers. The Append methods add clones of request headers, so the reply holds
 * headers separate from the request's. AppendTransport also adds a server_port parameter to the
 * cloned Transport header.
 */
#include "rtspmsg/RtspResponse.h"

#include "Log.h"

#include <cstdio>

namespace {

// "RTSP/x.y code reason\r\n"; empty for a status outside the table.
std::string StatusLine(const CRtspResponse& r)
{
    const rtsp_status* row = GetRtspStatus(r.m_status);
    if (row == nullptr)
        return std::string();
    char version[32] = {};
    // With version 1.0 and RTSP_STATUS_NOT_FOUND (row 14), the line becomes "RTSP/1.0 404 Not
    // Found\r\n".
    snprintf(version, sizeof(version), "RTSP/%d.%d ", r.m_major, r.m_minor);
    std::string line = version;
    line += row->code;
    line += ' ';
    line += row->reason;
    line += "\r\n";
    return line;
}

}  // namespace

CRtspResponse::CRtspResponse(status_code_index s) : m_status(s)
{
}

CRtspResponse::~CRtspResponse() = default;

const char* CRtspResponse::Code() const
{
    const rtsp_status* row = GetRtspStatus(m_status);
    return row != nullptr ? row->code : nullptr;
}

const char* CRtspResponse::Msg() const
{
    const rtsp_status* row = GetRtspStatus(m_status);
    return row != nullptr ? row->reason : nullptr;
}

void CRtspResponse::as_string(std::string& out)
{
    RenderString([this] { return StatusLine(*this); }, out, "kqv--------CRtspResponse as_string new pTmpBuf failed!");
}

int CRtspResponse::as_binary(char* buf, int size)
{
    return RenderBinary([this] { return StatusLine(*this); }, buf, size, "kqv--------CRtspResponse as_binary new pTmpBuf failed!");
}

void CRtspResponse::AppendCloneOf(CRtspMsg* request, const char* name)
{
    // A null request or an absent header adds nothing.
    CRtspHeader* h = request != nullptr ? request->GetHeader(name) : nullptr;
    if (h != nullptr)
        AddHeader(h->clone());
}

void CRtspResponse::AppendCSeq(CRtspMsg* request)
{
    AppendCloneOf(request, "CSeq");
}

void CRtspResponse::AppendSessionId(CRtspMsg* request)
{
    AppendCloneOf(request, "Session");
}

void CRtspResponse::AppendSessionId(const char* id)
{
    AddHeader("Session", id);
}

void CRtspResponse::AppendTransport(CRtspMsg* request, unsigned short port)
{
    CRtspHeader* h = request != nullptr ? request->GetHeader("Transport") : nullptr;
    if (h == nullptr)
        return;
    // The clone is held in a unique_ptr so it is freed on the early return. release hands it to
    // AddHeader only after the port has been added.
    std::unique_ptr<CRtspHeader> copy(h->clone());
    CRtspHeaderValue* first = copy->GetHeaderValue();
    if (first == nullptr) {
        CLog::Line(CLog::kError, "kqv--------CRtspResponse AppendTransport get header value failed!");
        return;
    }
    char ports[64] = {};
    // Port 6970 gives "6970-6971". port + 1 is computed as int, so 65535 gives "65535-65536".
    snprintf(ports, sizeof(ports), "%d-%d", port, port + 1);
    first->AddParameter("server_port", ports);
    AddHeader(copy.release());
}
