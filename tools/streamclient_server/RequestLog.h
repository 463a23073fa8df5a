// Prints each request the two servers received, one line each, as they come:
// "rtsp #<connection> <METHOD> <uri>" and "mf <message>".
#ifndef SC_REQUEST_LOG_H
#define SC_REQUEST_LOG_H

#include <cstddef>
#include <cstdio>

#include "MgmtTestServer.h"
#include "RtspTestServer.h"

class RequestLog {
public:
    RequestLog(const testsrv::RtspTestServer& rtsp, const CMgmtTestServer& mgmt, std::FILE* out);

    // Prints the requests that arrived since the last call.
    void PrintNew();
    std::size_t RtspCount() const { return m_rtspSeen; }
    std::size_t MgmtCount() const { return m_mgmtSeen; }

private:
    const testsrv::RtspTestServer& m_rtsp;
    const CMgmtTestServer& m_mgmt;
    std::FILE* m_out;
    std::size_t m_rtspSeen = 0;
    std::size_t m_mgmtSeen = 0;
};

#endif
