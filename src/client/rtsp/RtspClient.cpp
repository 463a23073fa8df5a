// Request composer and sender of CRtspClient. The answer side lives in
// RtspClientRecv.cpp.
#include "rtsp/RtspClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>

#include "Log.h"
#include "rtsp/AnswerHandler.h"
#include "rtspmsg/LineText.h"
#include "rtspmsg/RtspMsg.h"
#include "net/SocketUtil.h"
#include "rtspmsg/RtspRequest.h"

namespace {
// The longest wait, in milliseconds, for the control socket to take a request before SendRequest
// gives up with -1.
const int kSendWaitMs = 3000;
// An ANNOUNCE sent while five earlier ones went unanswered counts to 6 and triggers OnDisconnect;
// an answered ANNOUNCE resets the count to 0.
const int kBeatsBeforeNotice = 5;
// Scale values indexed by m_rateIndex; kNormalRate (index 3) is the 0 entry, and each answered
// rate change moves the index by at most one.
const int kRateStepTable[CRtspClient::kRateSteps] = {-8, -4, -2, 0, 2, 4, 8};
}  // namespace

CRtspClient::CRtspClient()
    : m_missedBeats(0),
      m_nextCSeq(1),
      m_userAgent("Zorplayer"),
      m_hasTimestamp(true),
      m_sendBuf(new char[kBufSize]()),
      m_recvBuf(new char[kBufSize]()),
      m_sendLen(0),
      m_recvLen(0),
      m_clientPort(0),
      m_serverPort(0),
      m_rateIndex(kNormalRate),
      m_requestKind(REQ_SETUP),
      m_lastStatus(-1),
      m_ctrlSocket(),
      m_source(nullptr),
      m_paramOut(nullptr),
      m_paramOutSize(0),
      m_paramOutLen(nullptr),
      m_replyFileSize(0),
      m_bri(0),
      m_con(0),
      m_sat(0),
      m_hue(0)
{
    memcpy(m_rateSteps, kRateStepTable, sizeof(m_rateSteps));
}

CRtspClient::~CRtspClient()
{
}

int CRtspClient::Init(int socket, IRtspAnswerHandler* source)
{
    if (socket < 0 || source == nullptr)
        return -1;
    m_ctrlSocket.Reset(socket);
    m_source = source;
    return 0;
}

void CRtspClient::URL(const char* url)
{
    // A null URL is stored as empty text, so URL() and the request lines never read a null
    // pointer.
    m_requestUrl = url != nullptr ? url : "";
}

const char* CRtspClient::URL()
{
    return m_requestUrl.c_str();
}

bool CRtspClient::TextsFitOneLine() const
{
    // These three strings are written verbatim into request lines, where a line break would end a
    // line early and start another.
    if (rtspmsg::FitsOneLine(m_requestUrl) && rtspmsg::FitsOneLine(m_session) && rtspmsg::FitsOneLine(m_userAgent))
        return true;
    CLog::Printf(CLog::kError, "kqv--------client CRtspClient request text holds a line break, not sent\n");
    return false;
}

bool CRtspClient::StartText()
{
    if (!TextsFitOneLine())
        return false;
    memset(m_sendBuf.get(), 0, kBufSize);
    return true;
}

// Adds a formatted piece to the text in the send buffer. `*length` grows by
// the piece's whole length even when it no longer fits, for SendText to
// refuse; false when it cannot be formatted at all.
bool CRtspClient::AppendTextV(int* length, const char* format, va_list args)
{
    // With length 1000 and a 40-character piece, room is 24: 23 characters and a NUL are written,
    // length becomes 1040, and SendText refuses it. Once length reaches 1024, room is 0 and
    // vsnprintf only measures.
    int room = *length < kBufSize ? kBufSize - *length : 0;
    int n = vsnprintf(room > 0 ? m_sendBuf.get() + *length : nullptr, static_cast<size_t>(room), format, args);
    if (n < 0)
        return false;
    *length += n;
    return true;
}

bool CRtspClient::AppendText(int* length, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    bool ok = AppendTextV(length, format, args);
    va_end(args);
    return ok;
}

int CRtspClient::SendText(int kind, int length)
{
    // A length of exactly kBufSize is already a cut text, since vsnprintf kept the last byte for
    // its NUL.
    if (length < 0 || length >= kBufSize) {
        // Too long for the send buffer: refuse rather than send a cut text.
        memset(m_sendBuf.get(), 0, kBufSize);
        CLog::Printf(CLog::kError, "kqv--------client CRtspClient request too long (%d bytes), not sent\n", length);
        return -1;
    }
    m_sendLen = length;
    m_requestKind = kind;
    return SendRequest();
}

int CRtspClient::SendFormatted(int kind, const char* format, ...)
{
    if (!StartText())
        return -1;
    int length = 0;
    va_list args;
    va_start(args, format);
    bool ok = AppendTextV(&length, format, args);
    va_end(args);
    // A formatting failure is passed on as length -1, which SendText refuses.
    return SendText(kind, ok ? length : -1);
}

int CRtspClient::SendLines(int kind, const char* method, const char* agent, const char* format, ...)
{
    if (!StartText())
        return -1;
    int length = 0;
    // The CSeq written is the current m_nextCSeq; SendRequest raises it only after the text is
    // built.
    bool ok = AppendText(&length, "%s %s RTSP/1.0\r\nCSeq: %u\r\n", method, m_requestUrl.c_str(), m_nextCSeq);
    if (ok && format != nullptr) {
        va_list args;
        va_start(args, format);
        ok = AppendTextV(&length, format, args);
        va_end(args);
    }
    ok = ok && AppendText(&length, "User-agent: %s\r\n\r\n", agent);
    return SendText(kind, ok ? length : -1);
}

int CRtspClient::SendMessage(int kind, CRtspMsg& request)
{
    if (!StartText())
        return -1;
    // One byte stays free, so the text always ends with a NUL.
    int n = request.as_binary(m_sendBuf.get(), kBufSize - 1);
    // A non-positive result from as_binary is treated as a request that did not fit the 1023 bytes
    // offered.
    if (n <= 0) {
        memset(m_sendBuf.get(), 0, kBufSize);
        CLog::Printf(CLog::kError, "kqv--------client CRtspClient request too long, not sent\n");
        return -1;
    }
    m_sendLen = n;
    m_requestKind = kind;
    return SendRequest();
}

int CRtspClient::SendSetup(const char* protocol, unsigned short port)
{
    // The port is stored before sending, so it stays recorded even when the request is refused or
    // fails. port + 1u is computed as unsigned int, so port 65535 advertises 65535-65536 rather
    // than wrapping to 0.
    m_clientPort = port;
    return SendLines(REQ_SETUP, "SETUP", m_userAgent.c_str(), "Transport: RTP/AVP/%s;unicast;client_port=%u-%u\r\n",
                     protocol, port, port + 1u);
}

int CRtspClient::SendUdpSetup(unsigned short port)
{
    return SendSetup("UDP", port);
}

int CRtspClient::SendTcpSetup(unsigned short port)
{
    return SendSetup("TCP", port);
}

int CRtspClient::SendTcpDownload(unsigned short port, int delay)
{
    m_clientPort = port;
    return SendLines(REQ_DOWNLOAD_SETUP, "SETUP", m_userAgent.c_str(),
                     "Download:1\r\nDelay:%d\r\nTransport: RTP/AVP/TCP;unicast;client_port=%u-%u\r\n", delay, port,
                     port + 1u);
}

int CRtspClient::SendRanged(int kind, const char* method, unsigned long start)
{
    // Only whole seconds of the start go out: start 75 gives "Range: npt=75.0-" with an open end,
    // and no end value is sent.
    return SendLines(kind, method, m_userAgent.c_str(), "Session:%s\r\nRange: npt=%lu.0-\r\n", m_session.c_str(), start);
}

int CRtspClient::SendPlay(unsigned long start, unsigned long /*end*/)
{
    return SendRanged(REQ_PLAY, "PLAY", start);
}

int CRtspClient::SendRandomPlay(unsigned long start, unsigned long /*end*/)
{
    return SendRanged(REQ_RANDOM_PLAY, "PLAY", start);
}

int CRtspClient::SendRecord(unsigned long start, unsigned long /*end*/)
{
    return SendRanged(REQ_RECORD, "RECORD", start);
}

int CRtspClient::SendChangeRate(unsigned long start, unsigned long /*end*/, int scale)
{
    return SendLines(REQ_CHANGE_RATE, "PLAY", m_userAgent.c_str(), "Session:%s\r\nScale:%d\r\nRange: npt=%lu.0-\r\n",
                     m_session.c_str(), scale, start);
}

// Resume, pause and teardown name the session in their User-agent line, as
// the server expects; they carry no Session line.
int CRtspClient::SendResume()
{
    return SendLines(REQ_PLAY, "PLAY", m_session.c_str(), nullptr);
}

int CRtspClient::SendPause()
{
    return SendLines(REQ_PAUSE, "PAUSE", m_session.c_str(), nullptr);
}

int CRtspClient::SendTeardown()
{
    return SendLines(REQ_TEARDOWN, "TEARDOWN", m_session.c_str(), nullptr);
}

int CRtspClient::SendHeartBeat()
{
    // A heartbeat is a bodiless ANNOUNCE, so it counts toward m_missedBeats in SendRequest, and
    // its answer resets that count.
    return SendAnnounce(nullptr);
}

int CRtspClient::SendAnnounce(char* sdp)
{
    if (sdp == nullptr)
        return SendLines(REQ_ANNOUNCE, "ANNOUNCE", m_userAgent.c_str(), "Accept: application/sdp\r\n");
    // Content-Length is the SDP's strlen; together with the headers, the whole text must stay
    // under 1024 bytes or SendText refuses it.
    return SendFormatted(REQ_ANNOUNCE,
                         "ANNOUNCE %s RTSP/1.0\r\nCSeq: %u\r\nContent-Type: application/sdp\r\nUser-agent: %s\r\n"
                         "Content-Length: %zu\r\n\r\n%s",
                         m_requestUrl.c_str(), m_nextCSeq, m_userAgent.c_str(), strlen(sdp), sdp);
}

int CRtspClient::SendOptions()
{
    // The request line names * rather than the URL, but StartText still rejects a URL that holds a
    // line break.
    return SendFormatted(REQ_OPTIONS, "OPTIONS * RTSP/1.0\r\nCSeq:%u\r\nUser-agent: %s\r\n\r\n", m_nextCSeq,
                         m_userAgent.c_str());
}

int CRtspClient::SendDescribe()
{
    return SendLines(REQ_DESCRIBE, "DESCRIBE", m_userAgent.c_str(), "Accept: application/sdp\r\n");
}

namespace {
// PTZ values are signed at the interface and written as unsigned 32-bit.
unsigned long AsUnsigned32(int value)
{
    // The value goes through unsigned int first, so -1 becomes 4294967295 even where unsigned long
    // is 64 bits wide.
    return static_cast<unsigned long>(static_cast<unsigned int>(value));
}
}  // namespace

int CRtspClient::SendBuilt(int kind, int method, const std::function<void(CRtspRequest&)>& fill)
{
    try {
        CRtspRequest request;
        // `method` chooses the request line's method, while `kind` chooses how the answer is
        // handled; the PTZ and video-parameter requests go out as OPTIONS.
        request.m_method = static_cast<rtsp_method>(method);
        request.m_uri = m_requestUrl;
        request.AddHeader("CSeq", static_cast<int>(m_nextCSeq));
        fill(request);
        return SendMessage(kind, request);
    } catch (const std::exception&) {
        CLog::Printf(CLog::kError, "kqv--------client CRtspClient request not built\n");
        return -1;
    }
}

int CRtspClient::SendPTZControl(unsigned int command, int param1, int param2, int param3, int param4)
{
    return SendBuilt(REQ_PTZ, REQ_OPTIONS, [&](CRtspRequest& request) {
        request.AddHeader("command", static_cast<unsigned long>(command));
        request.AddHeader("param1", AsUnsigned32(param1));
        request.AddHeader("param2", AsUnsigned32(param2));
        request.AddHeader("param3", AsUnsigned32(param3));
        request.AddHeader("param4", AsUnsigned32(param4));
    });
}

int CRtspClient::SendSetVideoParams(int bri, int con, int sat, int hue)
{
    return SendBuilt(REQ_SET_VIDEO_PARAMS, REQ_OPTIONS, [&](CRtspRequest& request) {
        request.AddHeader("bri", bri);
        request.AddHeader("con", con);
        request.AddHeader("sat", sat);
        request.AddHeader("hue", hue);
    });
}

int CRtspClient::SendGetVideoParams(int* bri, int* con, int* sat, int* hue)
{
    // The answer's four values land in m_bri, m_con, m_sat and m_hue during the exchange, in
    // ReadVideoParams; they are copied out only when the exchange returns 0.
    if (SendBuilt(REQ_GET_VIDEO_PARAMS, REQ_OPTIONS, [](CRtspRequest&) {}) != 0)
        return -1;
    if (bri != nullptr)
        *bri = m_bri;
    if (con != nullptr)
        *con = m_con;
    if (sat != nullptr)
        *sat = m_sat;
    if (hue != nullptr)
        *hue = m_hue;
    return 0;
}

int CRtspClient::SendSetParameter(char* content, int contentLength, char* reply, int replySize, int* replyLength)
{
    // A negative length, or missing content with a positive length, is refused before any reply
    // target is stored.
    if (contentLength < 0 || (content == nullptr && contentLength > 0))
        return -1;
    // The reply targets are kept in members because CopyParameterReply writes the answer's body
    // there while SendRequest runs; a body longer than replySize is not copied.
    m_paramOut = reply;
    m_paramOutSize = replySize;
    m_paramOutLen = replyLength;
    return SendBuilt(REQ_SET_PARAMETER, REQ_SET_PARAMETER, [&](CRtspRequest& request) {
        request.AddHeader("Content-length", contentLength);
        request.AddHeader("Content-type", "text/parameters");
        if (contentLength > 0)
            request.Content(content, contentLength);
    });
}

bool CRtspClient::WaitWritable()
{
    return sockutil::WaitReady(m_ctrlSocket.Get(), POLLOUT, kSendWaitMs);
}

int CRtspClient::SendRequest()
{
    // Every call uses up a CSeq, also when the request never leaves.
    ++m_nextCSeq;
    // Heartbeats are counted before sending, so the notice fires on a send rather than on a missed
    // answer, and the count restarts at 0 after it.
    if (m_requestKind == REQ_ANNOUNCE && ++m_missedBeats > kBeatsBeforeNotice) {
        CLog::Printf(CLog::kInfo, "kqv--------client try to disconnect!\n");
        if (m_source != nullptr)
            m_source->OnDisconnect();
        m_missedBeats = 0;
    }
    // An invalid socket, or one not writable within kSendWaitMs, fails with -1.
    if (!m_ctrlSocket.Valid() || !WaitWritable())
        return -1;
    // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE.
    ssize_t sent = send(m_ctrlSocket.Get(), m_sendBuf.get(), static_cast<size_t>(m_sendLen), MSG_NOSIGNAL);
    // A short send returns the byte count sent, or -1 on error, without waiting for an answer.
    if (sent != m_sendLen)
        return sent < 0 ? -1 : static_cast<int>(sent);
    try {
        // The answer is awaited and handled on this thread, so the handler's callbacks run before
        // SendRequest returns.
        return RecvRtspResponse();
    } catch (const std::exception&) {
        CLog::Printf(CLog::kError, "kqv---------RecvRtspResponse exception!\n");
        m_recvLen = 0;
        return -1;
    }
}
