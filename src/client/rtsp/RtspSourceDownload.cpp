// Download variant of the stream source: a SETUP with "Download:1" over TCP,
// then the transport writes every received block to a local file.
#include <cstdio>
#include <cstring>

#include "Log.h"
#include "Syn.h"
#include "rtsp/RtspClient.h"
#include "rtsp/RtspSource.h"
#include "transport/TransportWrapper.h"

int CRtspSource::InitDownload(int* percent, int index, int user, IZorClientAdviseSink* sink, MsgCallBack msgCallBack,
                              ProgressCallBack progress, int delay, int linkMode)
{
    if ((sink == nullptr && msgCallBack == nullptr) || index < 0)
        return -1;
    // Only a TCP download writes a file; over UDP there would be nothing to
    // receive into it.
    if (linkMode != 0) {
        CLog::Printf(CLog::kError, "kqv--------client CRtspSource InitDownload refused for UDP link mode\n");
        return -1;
    }
    if (StoreCommon(index, user, sink, msgCallBack, linkMode) != 0)
        return -1;
    m_dlProgress = progress;
    m_dlPercent = percent;
    m_dlDelay = delay;
    return StartThread();
}

int CRtspSource::OpenDownload(const char* url, const char* savePath)
{
    if (!ParseUrl(url))
        return -1;
    if (savePath == nullptr || strlen(savePath) >= sizeof(m_dlPath) || m_transport == nullptr)
        return -1;
    memset(m_dlPath, 0, sizeof(m_dlPath));
    memcpy(m_dlPath, savePath, strlen(savePath));

    CSpinGuard guard(&m_lock);
    if (!ConnectForOpen("kqv--------client CRtspSource OpenDownload failed 1"))
        return -1;
    unsigned short port = TakePort();
    return EndOpen(m_client->SendTcpDownload(port, m_dlDelay));
}

int CRtspSource::OnOpenDownload(void* body, int length, int fileSize)
{
    if (m_transport != nullptr)
        m_transport->SetFileSize(static_cast<unsigned int>(fileSize));
    if (!StatusOk()) {
        CLog::Printf(CLog::kError, "kqv--------OnSetup status seems not correct!\n");
        return -1;
    }
    m_transInfo.remote_port = m_client->m_serverPort;
    if (m_transport == nullptr ||
        m_transport->InitDownload(m_dlPath, m_dlPercent, m_index, m_user, m_dlProgress, m_dlDelay, &m_transInfo) ==
            -1) {
        DropTransport();
        ReportOpenFailed();
        return -1;
    }
    m_transportStarted = true;
    KeepHeader(m_savedHeader, &m_savedHeaderLen, body, length);
    ReportOpened(0, false);
    if (m_dlProgress != nullptr) {
        KeepHeader(m_header, &m_headerLen, body, length);
        // The header counts as downloaded although it is not written.
        m_transport->AddDownloaded(static_cast<unsigned int>(length > 0 ? length : 0));
    }
    return 0;
}
