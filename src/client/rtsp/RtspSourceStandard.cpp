// Stream source in the standard profile: the open through a standard session
// (or, in the automatic profile, the dialect's SETUP when the DESCRIBE shows
// no standard server), the start of its media, and the controls it answers.
#include <arpa/inet.h>

#include <new>

#include "Log.h"
#include "Syn.h"
#include "render/ZORH264Renderer.h"
#include "rtsp/RtspClient.h"
#include "rtsp/RtspSource.h"
#include "rtspmsg/ZORURL.h"
#include "transport/TransportWrapper.h"

int CRtspSource::FailStandard(const char* line)
{
    CLog::Printf(CLog::kError, "%s\n", line);
    if (m_std)
        m_std->Teardown();  // nothing is sent before a session exists
    m_std.reset();
    DropTransport();
    ReportOpenFailed();
    return -1;
}

bool CRtspSource::ConnectStandard()
{
    m_openFailed = false;
    int fd = ConnectSocket();
    if (fd < 0)
        return false;
    m_stdParams.interleaved = m_transInfo.mode == TRANS_MODE_TCP;
    m_stdParams.audio = m_protocol.audio;
    m_stdParams.serverAddr = inet_addr(m_urlInfo->m_host.c_str());
    m_std.reset(new (std::nothrow) CStdSession(std::make_shared<CStdConnection>(fd), m_stdParams));
    return m_std != nullptr;
}

int CRtspSource::SetupStandard()
{
    if (!ConnectStandard())
        return FailStandard("kqv--------client CRtspSource Setup failed 1");
    CStdSession::Described described = m_std->Describe();
    if (described == CStdSession::Described::kOther && m_protocol.profile == PROFILE_AUTO)
        return FallBackToDialect();
    if (described != CStdSession::Described::kStandard)
        return FailStandard("kqv--------client CRtspSource standard DESCRIBE failed");
    m_beatPeriodMs = CStdSession::kBeatMs;
    if (!m_std->SetUp())
        return FailStandard("kqv--------client CRtspSource standard SETUP failed");
    return StartStandardMedia();
}

// The dialect goes on where the DESCRIBE left off: on the same connection
// with the next CSeq, or on a new one when the server closed it.
int CRtspSource::FallBackToDialect()
{
    CLog::Printf(CLog::kInfo, "kqv--------client CRtspSource no standard server, the dialect goes on\n");
    const unsigned int cseq = m_std->NextCSeq();
    const int fd = m_std->ReleaseSocket();
    m_std.reset();
    m_beatPeriodMs = kDialectBeatMs;
    if (fd >= 0 ? AdoptControl(fd) != 0 : !ConnectForOpen("kqv--------client CRtspSource Setup failed 1")) {
        if (fd >= 0) {
            DropTransport();
            ReportOpenFailed();
        }
        return -1;
    }
    m_client->m_nextCSeq = cseq;
    return SendDialectSetup();
}

int CRtspSource::StartStandardMedia()
{
    m_transInfo.remote_addr = m_stdParams.serverAddr;
    if (m_transport == nullptr || !AttachRenderer() ||
        m_transport->InitializeStandard(m_consumers, m_std->TakeMedia()) != 0)
        return FailStandard("kqv--------client CRtspSource standard media not started");
    m_transportStarted = true;
    const std::string& sdp = m_std->Sdp();
    if (m_consumers.hWnd != nullptr && !StartRenderer(const_cast<char*>(sdp.data()), static_cast<int>(sdp.size())))
        return FailStandard("kqv--------client CRtspSource standard renderer not started");
    HandHeaderToHost(sdp.data(), static_cast<int>(sdp.size()));
    ReportOpened(-1, true);
    return 0;
}

int CRtspSource::AfterStandard(int result, int (CZORH264Renderer::*step)())
{
    if (result == 0 && RendererReady())
        (m_renderer->*step)();
    return result;
}

void CRtspSource::KeptHeader(const char*& header, int& length)
{
    if (m_std) {
        header = m_std->Sdp().data();
        length = static_cast<int>(m_std->Sdp().size());
    } else {
        header = m_savedHeader;
        length = m_savedHeaderLen;
    }
}
