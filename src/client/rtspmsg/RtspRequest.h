// An RTSP request: method, URI, version, headers and body.
#ifndef SC_RTSPMSG_RTSPREQUEST_H
#define SC_RTSPMSG_RTSPREQUEST_H

#include <string>

#include "Export.h"
#include "rtspmsg/RtspMsg.h"

class SC_EXPORT CRtspRequest : public CRtspMsg {
public:
    CRtspRequest() = default;
    ~CRtspRequest() override;

    // "METHOD uri RTSP/x.y\r\n", headers, "\r\n", body. A method outside the
    // table renders nothing (as_binary -1).
    void as_string(std::string& out) override;
    int as_binary(char* buf, int size) override;

    std::string m_uri;
};

#endif
