#include "RequestLog.h"

#include <string>
#include <vector>

RequestLog::RequestLog(const testsrv::RtspTestServer& rtsp, const CMgmtTestServer& mgmt, std::FILE* out)
    : m_rtsp(rtsp), m_mgmt(mgmt), m_out(out)
{
}

void RequestLog::PrintNew()
{
    std::vector<testsrv::Request> rtsp = m_rtsp.Requests();
    for (; m_rtspSeen < rtsp.size(); ++m_rtspSeen) {
        const testsrv::Request& r = rtsp[m_rtspSeen];
        std::fprintf(m_out, "rtsp #%d %s %s\n", r.connection, r.method.c_str(), r.uri.c_str());
    }
    std::vector<std::string> mgmt = m_mgmt.Requests();
    for (; m_mgmtSeen < mgmt.size(); ++m_mgmtSeen)
        std::fprintf(m_out, "mf %s\n", CMgmtTestServer::MethodOf(mgmt[m_mgmtSeen]).c_str());
    std::fflush(m_out);
}
