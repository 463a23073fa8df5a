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
    // Packs the download arguments into one consumer record and hands it, with the sink, the
    // message callback and the link mode, to InitFor, which does the setup shared with the other
    // kinds of source.
    return InitFor(DownloadConsumers(index, user, progress, percent, delay), sink, msgCallBack, linkMode);
}

int CRtspSource::OpenDownload(const char* url, const char* savePath)
{
    // A source whose consumers are of another kind refuses here, before the URL is parsed or the
    // path kept.
    if (m_consumers.kind != CONSUME_DOWNLOAD)
        return -1;
    if (!ParseUrl(url))
        return -1;
    // The path must fit with its terminating zero: with a 256-byte buffer, 255 characters is the
    // longest accepted, and the zeroed buffer keeps a zero at the end after the copy.
    if (savePath == nullptr || strlen(savePath) >= sizeof(m_dlPath) || m_transport == nullptr)
        return -1;
    memset(m_dlPath, 0, sizeof(m_dlPath));
    memcpy(m_dlPath, savePath, strlen(savePath));

    // The lock is held from the connect through the SETUP send, so the control thread's Beat,
    // which takes the same lock, cannot run a heartbeat on the half-open connection.
    CSpinGuard guard(&m_lock);
    if (!ConnectForOpen("kqv--------client CRtspSource OpenDownload failed 1"))
        return -1;
    unsigned short port = TakePort();
    return EndOpen(m_client->SendTcpDownload(port, m_consumers.delay));
}

int CRtspSource::OnOpenDownload(void* body, int length, int fileSize)
{
    // The size is handed over before the status check, so the transport holds it even when the
    // open fails below.
    if (m_transport != nullptr)
        m_transport->SetFileSize(static_cast<unsigned int>(fileSize));
    if (!StatusOk()) {
        CLog::Printf(CLog::kError, "kqv--------OnSetup status seems not correct!\n");
        return -1;
    }
    m_transInfo.remote_port = m_client->m_serverPort;
    if (m_transport == nullptr || m_transport->Start(m_consumers, &m_transInfo, m_dlPath) == -1) {
        DropTransport();
        ReportOpenFailed();
        return -1;
    }
    m_transportStarted = true;
    // The answer body is kept for every download; KeptHeader hands this copy out when no standard
    // session exists.
    KeepHeader(m_savedHeader, &m_savedHeaderLen, body, length);
    ReportOpened(0, false);
    if (m_consumers.progress != nullptr) {
        KeepHeader(m_header, &m_headerLen, body, length);
        // The header counts as downloaded although it is not written.
        m_transport->AddDownloaded(static_cast<unsigned int>(length > 0 ? length : 0));
    }
    return 0;
}
