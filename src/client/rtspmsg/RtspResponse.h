// An RTSP response: version, status row, headers and body.
#ifndef SC_RTSPMSG_RTSPRESPONSE_H
#define SC_RTSPMSG_RTSPRESPONSE_H

#include <string>

#include "Export.h"
#include "rtspmsg/RtspMsg.h"

class SC_EXPORT CRtspResponse : public CRtspMsg {
public:
    CRtspResponse() = default;
    explicit CRtspResponse(status_code_index s);
    ~CRtspResponse() override;

    // Code text and reason phrase of m_status; null outside the table.
    const char* Code() const;
    const char* Msg() const;

    // "RTSP/x.y code reason\r\n", headers, "\r\n", body. A status outside the
    // table renders nothing (as_binary -1).
    void as_string(std::string& out) override;
    int as_binary(char* buf, int size) override;

    // Building a reply from a request: copies of its "CSeq", "Session" and
    // "Transport" (with "server_port=port-(port+1)" added) headers.
    void AppendCSeq(CRtspMsg* request);
    void AppendSessionId(CRtspMsg* request);
    void AppendSessionId(const char* id);
    void AppendTransport(CRtspMsg* request, unsigned short port);

    status_code_index m_status = RTSP_STATUS_NONE;

private:
    void AppendCloneOf(CRtspMsg* request, const char* name);
};

#endif
