#include "transport/TransportWrapper.h"

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <stdint.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <memory>
#include <new>

#include "Log.h"
#include "StreamEnd.h"
#include "HostCalls.h"
#include "Syn.h"
#include "transport/RtpSession.h"
#include "net/SocketUtil.h"
#include "transport/Transmitter.h"

namespace {

// A receive size that holds any UDP datagram whole.
const int kReceiveSize = 64 * 1024;
const int kRetryPauseMs = 20;

// Calls a host callback; an exception thrown by it is reported and contained
// so that it never ends the receive thread.
template <class Fn, class... Args>
void CallHost(Fn fn, Args... args)
{
    try {
        fn(args...);
    } catch (...) {
        CLog::Printf(CLog::kError, "kqv----------data callback exception!\n");
    }
}

bool IsRetryLater(int err)
{
    return err == EAGAIN || err == EWOULDBLOCK || err == EINTR;
}

}  // namespace

CTransportWrapper::CTransportWrapper()
    : m_transInfo{static_cast<trans_mode>(-1), 0, 0, 0}, m_stop(false), m_index(-1), m_user(-1), m_renderer(nullptr),
      m_rtpSession(nullptr), m_wnd(nullptr), m_dataCallBack(nullptr), m_dataCallBackNW(nullptr), m_threadResult(-1),
      m_fileSize(0), m_downloaded(0), m_dlDelay(0), m_dlProgress(nullptr), m_dlPercent(nullptr), m_dlFile(nullptr),
      m_reporting(false), m_reportsDue(0), m_holds(1), m_mediaFd(-1), m_wakeFd(), m_started(false)
{
}

CTransportWrapper::~CTransportWrapper()
{
    ReleaseSource();
}

int CTransportWrapper::Initialize(int index, int user, void* hWnd, DataCallBack dataCallBack, trans_info* info)
{
    return Start(PlayConsumers(index, user, hWnd, dataCallBack), info, nullptr);
}

int CTransportWrapper::InitializeNW(int index, int user, void* hWnd, DataCallBackNW dataCallBackNW, trans_info* info)
{
    return Start(PlayConsumersNW(index, user, hWnd, dataCallBackNW), info, nullptr);
}

int CTransportWrapper::InitDownload(char* path, int* percent, int index, int user, ProgressCallBack progress, int delay,
                                    trans_info* info)
{
    return Start(DownloadConsumers(index, user, progress, percent, delay), info, path);
}

// The failure lines differ between the two playbacks; a download has its own
// start.
int CTransportWrapper::Start(const stream_consumers& who, const trans_info* info, const char* path)
{
    switch (who.kind) {
    case CONSUME_PLAY:
        m_dataCallBack = who.data;
        return StartPlayback(who, info, "kqv--------client CTransportWrapper Initialize failed 1!",
                             "kqv--------client CTransportWrapper Initialize failed 2!");
    case CONSUME_PLAY_NW:
        m_dataCallBackNW = who.dataNW;
        if (who.hWnd == nullptr && who.dataNW == nullptr)
            return -1;
        return StartPlayback(who, info, "kqv--------RTP Open failed!", "kqv--------TCP RTP Connect failed!");
    case CONSUME_DOWNLOAD:
        return StartDownload(who, info, path);
    }
    return -1;
}

void CTransportWrapper::TakeHandle(const stream_consumers& who)
{
    m_index = who.index;
    m_user = who.user;
}

int CTransportWrapper::StartPlayback(const stream_consumers& who, const trans_info* info, const char* openFailed,
                                     const char* connectFailed)
{
    if (info == nullptr || m_started)
        return -1;
    m_transInfo = *info;
    m_wnd = who.hWnd;
    TakeHandle(who);
    if (who.index < 0)
        return -1;
    if (OpenSession(openFailed, connectFailed) != 0)
        return -1;
    return StartThread();
}

// Both data callbacks are kept as given: every track's packets go to them.
int CTransportWrapper::InitializeStandard(const stream_consumers& who, std::unique_ptr<CStdMediaReceiver> media)
{
    if (!media || who.index < 0 || m_started)
        return -1;
    m_dataCallBack = who.data;
    m_dataCallBackNW = who.dataNW;
    m_wnd = who.hWnd;
    TakeHandle(who);
    m_stdMedia = std::move(media);
    m_stdMedia->Attach();
    return StartThread();
}

int CTransportWrapper::StartDownload(const stream_consumers& who, const trans_info* info, const char* path)
{
    if (path == nullptr || who.index < 0 || info == nullptr || m_started)
        return -1;
    m_dlFile = fopen(path, "wbe");
    if (m_dlFile == nullptr)
        return -1;
    m_transInfo = *info;
    m_dlPercent = who.percent;
    m_dlProgress = who.progress;
    m_dlDelay = who.delay;
    TakeHandle(who);
    if (OpenSession("kqv--------RTP Open failed!", "kqv--------TCP RTP Connect failed!") != 0)
        return -1;
    return StartThread();
}

int CTransportWrapper::OpenSession(const char* openFailed, const char* connectFailed)
{
    m_rtpSession = new (std::nothrow) CRtpSession(m_transInfo.mode);
    if (m_rtpSession == nullptr) {
        ReleaseSource();
        return -1;
    }
    if (m_rtpSession->Open(m_transInfo.local_port, nullptr, m_transInfo.remote_port, m_transInfo.remote_addr) == -1) {
        CLog::Printf(CLog::kError, "%s\n", openFailed);
        ReleaseSource();
        return -1;
    }
    if (m_transInfo.mode == TRANS_MODE_TCP && m_rtpSession->m_transmitter->Connect() == -1) {
        CLog::Printf(CLog::kError, "%s\n", connectFailed);
        ReleaseSource();
        return -1;
    }
    return 0;
}

int CTransportWrapper::StartThread()
{
    m_wakeFd.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!m_wakeFd.Valid()) {
        ReleaseSource();
        return -1;
    }
    // The standard profile's receiver has sockets of its own and no session.
    m_mediaFd = m_rtpSession != nullptr ? m_rtpSession->m_transmitter->GetHandle() : -1;
    if (m_end)
        m_end->Expect();
    pthread_t thread;
    int rc = pthread_create(&thread, nullptr, svcTrans, this);
    m_threadResult = rc;
    if (rc != 0) {
        if (m_end)
            m_end->Leave();
        ReleaseSource();
        m_wakeFd.Reset();
        return -1;
    }
    // Nobody joins the thread: it ends by deleting the wrapper.
    pthread_detach(thread);
    m_started = true;
    return 0;
}

void CTransportWrapper::SetStreamEnd(std::shared_ptr<CStreamEnd> end)
{
    m_end = std::move(end);
}

int CTransportWrapper::Stop()
{
    if (!m_started) {
        Release();
        return 0;
    }
    m_threadResult = -1;
    m_stop.store(true, std::memory_order_release);
    // The media socket stays open until the thread has read the wake-up
    // below, so waking its reader here is safe.
    if (m_mediaFd >= 0)
        sockutil::WakeReader(m_mediaFd);
    // The wake-up is the last touch of the wrapper: the thread leaves only
    // once it has read it, and may delete the wrapper right after.
    uint64_t one = 1;
    ssize_t n = write(m_wakeFd.Get(), &one, sizeof(one));
    (void)n;
    return 0;
}

int CTransportWrapper::ResetDataCallBack(DataCallBack dataCallBack)
{
    m_dataCallBack = dataCallBack;
    return 0;
}

void CTransportWrapper::SetRenderer(IMediaConsumer* renderer)
{
    delete m_renderer;
    m_renderer = renderer;
}

int CTransportWrapper::ResetWndHandle(void* hWnd)
{
    m_wnd = hWnd;
    return 0;
}

int CTransportWrapper::SetFileSize(unsigned int size)
{
    m_fileSize = size;
    return 0;
}

int CTransportWrapper::ReleaseSource()
{
    if (m_renderer != nullptr) {
        m_renderer->OnStop();
        delete m_renderer;
        m_renderer = nullptr;
    }
    if (m_rtpSession != nullptr) {
        m_rtpSession->Close();
        delete m_rtpSession;
        m_rtpSession = nullptr;
    }
    if (m_dlFile != nullptr) {
        fclose(m_dlFile);
        m_dlFile = nullptr;
    }
    m_stdMedia.reset();
    return 0;
}

namespace {

// An announced size of 0 counts as complete rather than dividing by it. A
// server that sends far more than it announced saturates the figure instead
// of overflowing the int.
int Percent(unsigned int downloaded, unsigned int fileSize)
{
    if (fileSize == 0)
        return 100;
    double ratio = static_cast<double>(downloaded) / static_cast<double>(fileSize) * 100.0;
    return ratio < static_cast<double>(INT_MAX) ? static_cast<int>(ratio) : INT_MAX;
}

}  // namespace

int CTransportWrapper::AddDownloaded(unsigned int bytes)
{
    int percent = Percent(m_downloaded += bytes, m_fileSize);
    if (m_dlProgress == nullptr)
        return percent;
    ++m_reportsDue;
    if (!CHostCalls::Deferring()) {
        ReportProgress();
        return percent;
    }
    // On a host thread inside the library: reported once it has left.
    ++m_holds;
    CHostCalls::Run([this] {
        ReportProgress();
        Release();
    });
    return percent;
}

void CTransportWrapper::Release()
{
    if (--m_holds == 0)
        delete this;
}

void CTransportWrapper::ReportProgress()
{
    // A report added after the reporting thread's last look, but before it
    // gave up the role, is taken by this thread on the next turn.
    while (m_reportsDue.load() != 0) {
        bool idle = false;
        if (!m_reporting.compare_exchange_strong(idle, true))
            return;
        while (m_reportsDue.exchange(0) != 0)
            ReportOnce();
        m_reporting.store(false);
    }
}

// The count is read afresh, so a later report never shows less. A stopped
// wrapper reports nothing more: the host may have let go of its integer.
void CTransportWrapper::ReportOnce()
{
    if (m_stop)
        return;
    unsigned int downloaded = m_downloaded;
    unsigned int fileSize = m_fileSize;
    int percent = Percent(downloaded, fileSize);
    if (m_dlPercent != nullptr)
        *m_dlPercent = percent;
    CallHost(m_dlProgress, m_index, percent, downloaded >= fileSize);
}

void* CTransportWrapper::svcTrans(void* wrapper)
{
    CTransportWrapper* self = static_cast<CTransportWrapper*>(wrapper);
    // Outlives the wrapper, which the thread deletes before it leaves.
    std::shared_ptr<CStreamEnd> end = self->m_end;
    if (end)
        end->Attach();
    if (self->m_stdMedia) {
        self->m_stdMedia->Run(self->m_wakeFd.Get(), *self);
        self->WaitForStop(0);
    } else {
        self->Receive();
    }
    self->ReleaseSource();
    self->Release();
    if (end)
        end->Leave();
    return nullptr;
}

bool CTransportWrapper::WaitForStop(int ms)
{
    if (!sockutil::WaitReady(m_wakeFd.Get(), POLLIN, ms))
        return false;
    uint64_t count;
    ssize_t n = read(m_wakeFd.Get(), &count, sizeof(count));
    (void)n;
    return true;
}

// One blocking read per block, nothing else per block: a read returns at
// once while blocks are queued, so one wake-up takes all that is queued, and
// the thread sleeps in the read itself when none is. Stop wakes it through the
// socket (sockutil::WakeReader) and then through the wake-up descriptor.
void CTransportWrapper::Receive()
{
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kReceiveSize]);
    CTransmitter* transmitter = m_rtpSession->m_transmitter;
    char* data = buffer.get();
    if (data == nullptr || m_mediaFd < 0) {
        WaitForStop(-1);
        return;
    }
    const bool tcp = m_transInfo.mode == TRANS_MODE_TCP;
    for (;;) {
        int n = transmitter->RecvPacket(data, kReceiveSize);
        int err = errno;
        // Stop is seen between any two blocks; its wake-up ends the thread.
        if (m_stop.load(std::memory_order_acquire))
            break;
        if (n < 0 && IsRetryLater(err))
            continue;
        // The per-packet line: tested inline so that a quiet log costs no call.
        if (CLog::Enabled(CLog::kAll))
            CLog::Printf(CLog::kAll, "kqv----------RecvPacket, Packet length is %d.\n", n);
        if (n > 0) {
            Deliver(data, n);
        } else if (n == 0 && tcp) {
            // The server closed the stream: nothing more can arrive, so only
            // Stop is waited for.
            break;
        } else if (n < 0 && WaitForStop(kRetryPauseMs)) {
            return;
        }
        // An empty datagram carries nothing; skipping it costs no pause, so a
        // sender of empty datagrams cannot stall the media.
    }
    WaitForStop(-1);
}

void CTransportWrapper::OnMediaBlock(char* data, int length, bool video)
{
    if (!m_stop)
        Deliver(data, length, video);
}

void CTransportWrapper::Deliver(char* data, int length, bool video)
{
    if (video && m_wnd.load() != nullptr && m_renderer != nullptr)
        m_renderer->OnPacket(data, length);
    DataCallBack dataCallBack = m_dataCallBack;
    if (dataCallBack != nullptr)
        CallHost(dataCallBack, m_index, m_user, kMediaBlock, data, length);
    DataCallBackNW dataCallBackNW = m_dataCallBackNW;
    if (dataCallBackNW != nullptr)
        CallHost(dataCallBackNW, m_index, m_user, kMediaBlock, data, length,
                 static_cast<unsigned long>(m_fileSize.load()));
    if (m_dlFile != nullptr)
        WriteDownload(data, length);
}

void CTransportWrapper::WriteDownload(const char* data, int length)
{
    fwrite(data, 1, static_cast<size_t>(length), m_dlFile);
    AddDownloaded(static_cast<unsigned int>(length));
}
