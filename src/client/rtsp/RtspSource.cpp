// Stream source: initialisation, the control connection and SETUP, the
// reports to the host, the controls and the stop. The download variant is in
// RtspSourceDownload.cpp, the control thread in RtspSourceThread.cpp.
#include "rtsp/RtspSource.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "Log.h"
#include "StreamEnd.h"
#include "HostCalls.h"
#include "Syn.h"
#include "render/ZORH264Renderer.h"
#include "rtsp/PortSource.h"
#include "rtsp/RtspClient.h"
#include "rtsp/WakeFlag.h"
#include "rtspmsg/RtspTables.h"
#include "rtspmsg/UrlUserInfo.h"
#include "rtspmsg/ZORURL.h"
#include "net/SocketUtil.h"
#include "transport/TransportWrapper.h"

namespace {
const int kConnectWaitMs = 4000;
const int kSocketTimeoutSec = 3;
const int kLingerSec = 5;
const unsigned short kNWPortOffset = 1000;
// Pairs tried before a UDP open settles on one that may be taken.
const int kPortTries = 16;

void PrintNetworksFailed(int step)
{
    CLog::Printf(CLog::kError, "kqv--------client CRtspSource InitNetworks failed %d\n", step);
}
}  // namespace

CRtspSource::CRtspSource(IPortSource* ports)
    : m_client(nullptr),
      m_transport(nullptr),
      m_renderer(nullptr),
      m_transInfo(),
      m_header(),
      m_headerLen(0),
      m_urlInfo(nullptr),
      m_index(-1),
      m_user(-1),
      m_stop(std::make_shared<CWakeFlag>()),
      m_end(std::make_shared<CStreamEnd>()),
      m_sink(nullptr),
      m_msgCallBack(nullptr),
      m_savedHeader(),
      m_savedHeaderLen(0),
      m_lastBeat(0),
      m_threadResult(-1),
      m_dlPath(),
      m_fileSize(0),
      m_beatPeriodMs(kDialectBeatMs),
      m_transportStarted(false),
      m_openFailed(false),
      m_portTaken(false),
      m_ports(ports)
{
    m_transInfo.mode = TRANS_MODE_UDP;
    SpinLockInit(&m_lock, 4000);
}

CRtspSource::~CRtspSource()
{
    delete m_client;
    delete m_urlInfo;
    SpinFini(&m_lock);
}

void CRtspSource::Discard()
{
    delete this;
}

// ---- Initialisation --------------------------------------------------------

int CRtspSource::StoreCommon(const stream_consumers& who, IZorClientAdviseSink* sink, MsgCallBack msgCallBack,
                             int linkMode)
{
    m_transport = new (std::nothrow) CTransportWrapper();
    if (m_transport == nullptr)
        return -1;
    m_transport->SetStreamEnd(m_end);
    m_transInfo.mode = linkMode == 0 ? TRANS_MODE_TCP : TRANS_MODE_UDP;
    m_index = who.index;
    m_user = who.user;
    m_sink = sink;
    m_msgCallBack = msgCallBack;
    m_consumers = who;
    // A playback given the size callback's entry without that callback (a
    // window only) runs as a plain one: pool ports, plain transport start.
    if (who.kind == CONSUME_PLAY_NW && who.dataNW == nullptr)
        m_consumers.kind = CONSUME_PLAY;
    return 0;
}

int CRtspSource::StartThread()
{
    // The first heartbeat is due one period after the start.
    m_lastBeat = GetTickTime();
    pthread_t thread;
    m_end->Expect();
    m_threadResult = pthread_create(&thread, nullptr, &CRtspSource::svc, this);
    if (m_threadResult != 0) {
        m_end->Leave();
        DropTransport();
        return -1;
    }
    pthread_detach(thread);
    return 0;
}

int CRtspSource::Init(int index, int user, void* hWnd, IZorClientAdviseSink* sink, DataCallBack dataCallBack,
                      MsgCallBack msgCallBack, int linkMode)
{
    return InitFor(PlayConsumers(index, user, hWnd, dataCallBack), sink, msgCallBack, linkMode);
}

int CRtspSource::InitNW(int index, int user, void* hWnd, IZorClientAdviseSink* sink, DataCallBackNW dataCallBackNW,
                        MsgCallBack msgCallBack, int linkMode)
{
    return InitFor(PlayConsumersNW(index, user, hWnd, dataCallBackNW), sink, msgCallBack, linkMode);
}

// Refusals by kind: a playback with the size callback needs a window or that
// callback; a download needs TCP, as over UDP no file would be written.
bool CRtspSource::Acceptable(const stream_consumers& who, int linkMode) const
{
    if (who.kind == CONSUME_PLAY_NW && who.hWnd == nullptr && who.dataNW == nullptr)
        return false;
    if (who.kind == CONSUME_DOWNLOAD && linkMode != 0) {
        CLog::Printf(CLog::kError, "kqv--------client CRtspSource InitDownload refused for UDP link mode\n");
        return false;
    }
    return true;
}

int CRtspSource::InitFor(const stream_consumers& who, IZorClientAdviseSink* sink, MsgCallBack msgCallBack, int linkMode)
{
    if ((sink == nullptr && msgCallBack == nullptr) || who.index < 0 || !Acceptable(who, linkMode))
        return -1;
    if (StoreCommon(who, sink, msgCallBack, linkMode) != 0)
        return -1;
    return StartThread();
}

// ---- Opening ---------------------------------------------------------------

bool CRtspSource::ParseUrl(const char* url)
{
    try {
        if (m_urlInfo == nullptr && url != nullptr)
            m_urlInfo = new CZORURL(url);
    } catch (const std::exception&) {
        m_urlInfo = nullptr;
    }
    if (m_urlInfo == nullptr || !m_urlInfo->m_valid) {
        DropTransport();
        return false;
    }
    return true;
}

void CRtspSource::SetProtocol(const protocol_choice& choice)
{
    m_protocol = choice;
    m_beatPeriodMs = choice.profile == PROFILE_DIALECT ? static_cast<unsigned int>(kDialectBeatMs) : CStdSession::kBeatMs;
}

int CRtspSource::Open(const char* url)
{
    // A source initialised for a download opens by OpenDownload only.
    if (m_consumers.kind == CONSUME_DOWNLOAD)
        return -1;
    if (m_protocol.profile != PROFILE_DIALECT) {
        // The user information is answered to a 401 only: it is neither sent
        // in a request line nor printed.
        CUrlUserInfo info(url);
        if (!info.m_valid)
            return -1;
        m_stdParams.user = info.m_user;
        m_stdParams.password = info.m_password;
        m_stdParams.url = info.m_url;
        url = m_stdParams.url.c_str();
    }
    if (!ParseUrl(url) || m_transport == nullptr)
        return -1;
    return Setup();
}

unsigned short CRtspSource::TakePort()
{
    bool tcp = m_transInfo.mode == TRANS_MODE_TCP;
    unsigned short port = m_ports == nullptr ? 0 : tcp ? m_ports->GetTcpPort() : m_ports->GetUdpPort();
    // A UDP pair that another socket holds (another process on this host
    // using the same range) goes back to the end of the pool and the next
    // one is tried; when every try is taken the last one is used as it is.
    int offset = NWPorts() ? kNWPortOffset : 0;
    for (int tries = 1; !tcp && port != 0 && tries < kPortTries && !sockutil::UdpPairFree(port + offset); ++tries) {
        m_ports->ReleaseUdpPort(port);
        port = m_ports->GetUdpPort();
    }
    // 0 means the pool was empty: there is nothing to give back later.
    m_portTaken = port != 0;
    m_transInfo.local_port = port;
    m_transInfo.remote_addr = inet_addr(m_urlInfo->m_host.c_str());
    return port;
}

void CRtspSource::ReturnPort()
{
    if (!m_portTaken)
        return;
    m_portTaken = false;
    unsigned short port = m_transInfo.local_port;
    if (NWPorts())
        port = static_cast<unsigned short>(port - kNWPortOffset);
    if (m_transInfo.mode == TRANS_MODE_TCP)
        m_ports->ReleaseTcpPort(port);
    else
        m_ports->ReleaseUdpPort(port);
}

bool CRtspSource::ConnectForOpen(const char* failedLine)
{
    m_openFailed = false;
    if (InitNetworks() != -1)
        return true;
    CLog::Printf(CLog::kError, "%s\n", failedLine);
    DropTransport();
    ReportOpenFailed();
    return false;
}

// The open only succeeds when the host was told so.
int CRtspSource::EndOpen(int result)
{
    if (result == -1 || m_openFailed) {
        DropTransport();
        return -1;
    }
    return result;
}

int CRtspSource::Setup()
{
    CSpinGuard guard(&m_lock);
    if (m_protocol.profile != PROFILE_DIALECT)
        return SetupStandard();
    if (!ConnectForOpen("kqv--------client CRtspSource Setup failed 1"))
        return -1;
    return SendDialectSetup();
}

int CRtspSource::SendDialectSetup()
{
    unsigned short port = TakePort();
    if (NWPorts()) {
        port = static_cast<unsigned short>(port + kNWPortOffset);
        m_transInfo.local_port = port;
    }
    return EndOpen(m_transInfo.mode == TRANS_MODE_TCP ? m_client->SendTcpSetup(port) : m_client->SendUdpSetup(port));
}

int CRtspSource::ConnectControl(int fd)
{
    sockaddr_in addr = sockutil::MakeAddr(m_urlInfo->m_port, inet_addr(m_urlInfo->m_host.c_str()));
    return sockutil::ConnectWithin(fd, addr, kConnectWaitMs);
}

// The number of the step that failed in readying the control socket, or 0.
int CRtspSource::PrepareControl(int fd)
{
    if (sockutil::SetReuseAddr(fd) != 0)
        return 2;
    if (sockutil::SetLinger(fd, kLingerSec) != 0)
        return 3;
    if (sockutil::SetTimeout(fd, SO_SNDTIMEO, kSocketTimeoutSec) != 0)
        return 4;
    if (sockutil::SetTimeout(fd, SO_RCVTIMEO, kSocketTimeoutSec) != 0)
        return 5;
    return ConnectControl(fd) != 0 ? 7 : 0;
}

int CRtspSource::InitNetworks()
{
    int fd = ConnectSocket();
    return fd < 0 ? -1 : AdoptControl(fd);
}

// A connected control socket, or -1 (the failed step said).
int CRtspSource::ConnectSocket()
{
    CSocketFd fd = sockutil::Open(SOCK_STREAM);
    int step = fd.Valid() ? PrepareControl(fd.Get()) : 1;
    if (step != 0) {
        PrintNetworksFailed(step);
        return -1;
    }
    return fd.Release();
}

// Hands a connected socket to a new client; the socket is closed on failure.
int CRtspSource::AdoptControl(int socket)
{
    CSocketFd fd(socket);
    // A new connection gets a new client; an earlier one goes with its socket.
    delete m_client;
    m_client = new (std::nothrow) CRtspClient();
    int step = m_client == nullptr ? 9 : m_client->Init(fd.Get(), this) != 0 ? 10 : 0;
    if (step != 0) {
        PrintNetworksFailed(step);
        return -1;
    }
    fd.Release();  // the client owns it now
    m_client->URL(m_urlInfo->m_url.c_str());
    return 0;
}

// ---- SETUP answer and reports ---------------------------------------------

bool CRtspSource::StatusOk() const
{
    return m_client != nullptr && m_client->m_lastStatus == RTSP_STATUS_OK;
}

void CRtspSource::DropTransport()
{
    // Stop() hands a started wrapper to its receive thread and deletes one
    // that never started.
    if (m_transport != nullptr)
        m_transport->Stop();
    m_transport = nullptr;
    m_renderer = nullptr;  // it went with the wrapper
    m_transportStarted = false;
}

// Copies a header into a 1024-byte buffer; a longer one is not kept.
void CRtspSource::KeepHeader(char* dest, int* destLen, const void* body, int length)
{
    memset(dest, 0, kHeaderSize);
    *destLen = 0;
    if (body == nullptr || length <= 0 || length >= kHeaderSize)
        return;
    memcpy(dest, body, static_cast<size_t>(length));
    *destLen = length;
}

// Playback feeds a renderer adapter, which the wrapper owns from here on.
bool CRtspSource::AttachRenderer()
{
    m_renderer = new (std::nothrow) CZORH264Renderer();
    if (m_renderer != nullptr)
        m_transport->SetRenderer(m_renderer);
    return m_renderer != nullptr;
}

bool CRtspSource::StartRenderer(void* body, int length)
{
    CZORH264Renderer* renderer = m_renderer;
    if (renderer == nullptr || renderer->Init(m_index, m_consumers.hWnd, IsLocalFile(m_urlInfo->m_url.c_str())) != 0)
        return false;
    if (renderer->OnHeader(body, length) == -1) {
        CLog::Printf(CLog::kError, "kqv--------client CRtspSource OnSetup parse head failed!\n");
        return false;
    }
    return true;
}

void CRtspSource::DeliverHeader(void* body, int length)
{
    if (!HostTakesData())
        return;
    if (length > kHeaderSize - 1) {
        CLog::Printf(CLog::kError, "kqv--------client CRtspSource OnSetup the head is to long to be reserved\n");
        return;
    }
    KeepHeader(m_header, &m_headerLen, body, length);
    HandHeaderToHost(m_header, m_headerLen);
}

void CRtspSource::HandHeaderToHost(const char* text, int length)
{
    if (!HostTakesData())
        return;
    // The host gets a copy: the call may come after the source is gone.
    std::string header(text, static_cast<size_t>(length));
    DataCallBack data = m_consumers.data;
    DataCallBackNW dataNW = m_consumers.dataNW;
    int index = m_index;
    int user = m_user;
    unsigned int fileSize = m_fileSize;
    CHostCalls::Run([=]() mutable {
        if (data != nullptr)
            data(index, user, 0, &header[0], static_cast<int>(header.size()));
        if (dataNW != nullptr)
            dataNW(index, user, 0, &header[0], static_cast<int>(header.size()), fileSize);
    });
}

// The reports to the host are made once the thread holds no lock of ours
// (see CHostCalls), with what they carry taken now.
void CRtspSource::ReportOpened(int timestamp, bool withTimestamp)
{
    IZorClientAdviseSink* sink = m_sink;
    MsgCallBack msg = m_msgCallBack;
    int index = m_index;
    CHostCalls::Run([=] {
        if (sink != nullptr) {
            if (withTimestamp)
                sink->OnSetupTimestamp(timestamp);
            sink->OnOpenResult(1);
        }
        if (msg != nullptr) {
            if (withTimestamp)
                msg(index, 1, timestamp, 0);
            msg(index, 2, 1, 0);
        }
    });
}

void CRtspSource::ReportOpenFailed()
{
    m_openFailed = true;
    Report([](IZorClientAdviseSink* sink) { sink->OnOpenResult(0); }, 2, 0);
}

void CRtspSource::Report(void (*onSink)(IZorClientAdviseSink*), int message, int param)
{
    IZorClientAdviseSink* sink = m_sink;
    MsgCallBack msg = m_msgCallBack;
    int index = m_index;
    CHostCalls::Run([=] {
        if (sink != nullptr)
            onSink(sink);
        if (msg != nullptr)
            msg(index, message, param, 0);
    });
}

int CRtspSource::OnOpenFailed()
{
    ReportOpenFailed();
    return 0;
}

int CRtspSource::OnDisconnect()
{
    Report([](IZorClientAdviseSink* sink) { sink->OnDisconnected(); }, 14, 0);
    return 0;
}

int CRtspSource::OnSetup(void* body, int length, int timestamp)
{
    if (!StatusOk()) {
        CLog::Printf(CLog::kError, "kqv--------client CRtspSource OnSetup status seems not correct!\n");
        return -1;
    }
    m_transInfo.remote_port = m_client->m_serverPort;
    int started = -1;
    if (m_transport != nullptr && AttachRenderer())
        started = m_transport->Start(m_consumers, &m_transInfo, nullptr);
    if (started == -1) {
        DropTransport();
        ReportOpenFailed();
        return -1;
    }
    m_transportStarted = true;
    m_transport->SetFileSize(m_fileSize);
    KeepHeader(m_savedHeader, &m_savedHeaderLen, body, length);
    if (m_consumers.hWnd != nullptr && !StartRenderer(body, length)) {
        ReportOpenFailed();
        return -1;
    }
    DeliverHeader(body, length);
    ReportOpened(timestamp, true);
    return 0;
}

unsigned int CRtspSource::SetFileSize(unsigned int size)
{
    m_fileSize = size;
    return 0;
}

// ---- Closing ---------------------------------------------------------------

int CRtspSource::Teardown()
{
    CSpinGuard guard(&m_lock);
    DropTransport();
    if (m_std)
        return m_std->Teardown();
    if (m_client == nullptr)
        return -1;
    int result = m_client->SendTeardown();
    ReturnPort();
    return result;
}

int CRtspSource::ReleasePort()
{
    if (m_client == nullptr)
        return -1;
    bool taken = m_portTaken;
    ReturnPort();
    return taken ? 1 : -1;
}

int CRtspSource::Close()
{
    Teardown();
    m_threadResult = -1;
    // The control thread deletes the source once it sees the flag.
    std::shared_ptr<CWakeFlag> stop = m_stop;
    stop->Set();
    return 0;
}

int CRtspSource::Destroy()
{
    ReleasePort();
    DropTransport();
    m_threadResult = -1;
    std::shared_ptr<CWakeFlag> stop = m_stop;
    stop->Set();
    return 0;
}
