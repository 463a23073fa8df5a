// Answer side of CRtspClient: gathers the answer to the request in flight,
// has it parsed, and acts on it by the kind of the request.
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "rtsp/RtspClient.h"

#include "Log.h"
#include "rtsp/AnswerHandler.h"
#include "rtspmsg/RtspMsg.h"
#include "rtspmsg/RtspMsgParser.h"
#include "net/SocketUtil.h"
#include "rtspmsg/RtspResponse.h"
#include "rtspmsg/RtspTables.h"
#include "rtspmsg/RtspTransport.h"

namespace {
const int kAnswerWaitMs = 8000;
// The whole answer must be in within this time from the request's send, so
// that a server trickling bytes cannot hold the request (and the locks held
// around it) for longer.
const std::chrono::milliseconds kAnswerDeadline(3 * kAnswerWaitMs);
// Server requests dropped while one answer is awaited; more fail the request,
// so that a server cannot hold the caller with requests of its own.
const int kMaxDroppedRequests = 8;

// Resets the gathered byte count on every way out of the receiver.
class CRecvReset {
public:
    explicit CRecvReset(int& len) : m_len(len) {}
    ~CRecvReset() { m_len = 0; }
    CRecvReset(const CRecvReset&) = delete;
    CRecvReset& operator=(const CRecvReset&) = delete;

private:
    int& m_len;
};
}  // namespace

bool CRtspClient::IsSetupKind() const
{
    return m_requestKind == REQ_SETUP || m_requestKind == REQ_DOWNLOAD_SETUP;
}

void CRtspClient::ReportFailure(const char* line)
{
    CLog::Printf(CLog::kError, "%s\n", line);
    if (IsSetupKind() && m_source != nullptr)
        m_source->OnOpenFailed();
}

// A request sent by the server where the answer was expected is not an
// answer: its bytes are dropped and the wait goes on. Returns whether bytes
// are left to parse.
bool CRtspClient::DropServerRequest(int taken)
{
    CLog::Printf(CLog::kInfo, "kqv--------client CRtspClient drop server request in place of answer\n");
    if (taken <= 0 || taken > m_recvLen)
        taken = m_recvLen;
    memmove(m_recvBuf.get(), m_recvBuf.get() + taken, static_cast<size_t>(m_recvLen - taken));
    m_recvLen -= taken;
    memset(m_recvBuf.get() + m_recvLen, 0, static_cast<size_t>(kBufSize - m_recvLen));
    return m_recvLen > 0;
}

// One answer wait: kAnswerWaitMs, or what is left before the deadline.
int CRtspClient::AnswerWaitMs(std::chrono::steady_clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(0, std::min<long long>(kAnswerWaitMs, left.count())));
}

CRtspClient::Gather CRtspClient::GatherAnswer(std::unique_ptr<CRtspMsg>& answer)
{
    const auto deadline = std::chrono::steady_clock::now() + kAnswerDeadline;
    int dropped = 0;
    for (;;) {
        pollfd p{m_ctrlSocket.Get(), POLLIN, 0};
        int ready = sockutil::PollFor(&p, 1, AnswerWaitMs(deadline));
        if (ready <= 0) {
            ReportFailure("kqv--------client CRtspClient RecvRtspResponse failed 1");
            return Gather::kFailed;
        }
        if ((p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            ReportFailure("kqv--------client CRtspClient RecvRtspResponse failed 2");
            return Gather::kFailed;
        }
        ssize_t got = 0;
        if (m_recvLen < kBufSize)
            got = recv(m_ctrlSocket.Get(), m_recvBuf.get() + m_recvLen, static_cast<size_t>(kBufSize - m_recvLen), 0);
        if (got <= 0) {
            ReportFailure("kqv--------client CRtspClient RecvRtspResponse failed 3");
            return Gather::kFailed;
        }
        m_recvLen += static_cast<int>(got);
        for (;;) {
            int taken = m_recvLen;
            CRtspMsgParser parser;
            std::unique_ptr<CRtspMsg> msg(parser.parse(m_recvBuf.get(), taken));
            if (!msg) {
                CLog::Printf(CLog::kError, "kqv--------client CRtspClient get error packet!\n");
                break;
            }
            if (dynamic_cast<CRtspResponse*>(msg.get()) != nullptr) {
                answer = std::move(msg);
                return Gather::kMessage;
            }
            if (++dropped > kMaxDroppedRequests) {
                ReportFailure("kqv--------client CRtspClient RecvRtspResponse too many server requests!");
                return Gather::kFailed;
            }
            if (!DropServerRequest(taken))
                break;
        }
    }
}

int CRtspClient::RecvRtspResponse()
{
    CRecvReset reset(m_recvLen);
    memset(m_recvBuf.get(), 0, kBufSize);
    m_recvLen = 0;
    std::unique_ptr<CRtspMsg> msg;
    if (GatherAnswer(msg) != Gather::kMessage)
        return -1;
    CRtspResponse& answer = static_cast<CRtspResponse&>(*msg);
    m_lastStatus = answer.m_status;
    if (m_lastStatus != RTSP_STATUS_OK)
        return HandleStatus(answer);
    if (IsSetupKind())
        RecordSetupHeaders(answer);
    return ActOnAnswer(answer);
}

// Any status but 200. Errors (4xx, 5xx) fail the request; other codes are
// accepted without acting on them, except that a SETUP only succeeds on 200,
// since nothing would be set up otherwise.
int CRtspClient::HandleStatus(CRtspResponse& /*answer*/)
{
    if (m_lastStatus >= RTSP_STATUS_FIRST_ERROR) {
        ReportFailure("kqv--------client CRtspClient RecvRtspResponse receive error report!");
        return -1;
    }
    if (IsSetupKind()) {
        ReportFailure("kqv--------client CRtspClient RecvRtspResponse setup not accepted!");
        return -1;
    }
    return 0;
}

void CRtspClient::RecordSetupHeaders(CRtspResponse& answer)
{
    if (m_session.empty()) {
        CRtspHeader* session = answer.GetHeader("Session");
        CRtspHeaderValue* value = session != nullptr ? session->GetHeaderValue() : nullptr;
        if (value != nullptr)
            value->as_string(m_session);
    }
    CRtspHeader* transport = answer.GetHeader("Transport");
    if (transport != nullptr)
        m_serverPort = CRtspTransport::GetServerPort(*transport);
}

unsigned int CRtspClient::ReadFileSize(CRtspResponse& answer)
{
    std::string text;
    if (!answer.GetHeaderValue("filesize", text))
        return 0;
    return static_cast<unsigned int>(strtoul(text.c_str(), nullptr, 10));
}

int CRtspClient::ActOnAnswer(CRtspResponse& answer)
{
    void* body = answer.m_content;
    int bodyLen = answer.m_content != nullptr ? answer.m_contentLength : 0;
    switch (m_requestKind) {
    case REQ_SETUP: {
        m_replyFileSize = ReadFileSize(answer);
        m_source->SetFileSize(m_replyFileSize);
        std::string stamp;
        m_hasTimestamp = answer.GetHeaderValue("timestamp", stamp);
        m_source->OnSetup(body, bodyLen, m_hasTimestamp ? atoi(stamp.c_str()) : -1);
        break;
    }
    case REQ_DOWNLOAD_SETUP:
        m_replyFileSize = ReadFileSize(answer);
        m_source->OnOpenDownload(body, bodyLen, static_cast<int>(m_replyFileSize));
        break;
    case REQ_PLAY:
        m_source->OnBegin();
        break;
    case REQ_RANDOM_PLAY:
        m_source->OnRandomBegin();
        break;
    case REQ_PAUSE:
        m_source->OnPause();
        break;
    case REQ_ANNOUNCE:
        m_missedBeats = 0;
        break;
    case REQ_CHANGE_RATE:
        StepRate(answer);
        break;
    case REQ_SET_PARAMETER:
        CopyParameterReply(answer);
        break;
    case REQ_GET_VIDEO_PARAMS:
        return ReadVideoParams(answer);
    case REQ_PTZ:
        CLog::Printf(CLog::kInfo, "kqv--------client CRtspClient get command control back!");
        break;
    default:
        break;
    }
    return 0;
}

// One step per answer toward the scale the server reports, held inside the
// step table.
void CRtspClient::StepRate(CRtspResponse& answer)
{
    std::string text;
    if (!answer.GetHeaderValue("Scale", text) || !m_hasTimestamp)
        return;
    int scale = atoi(text.c_str());
    int current = m_rateSteps[m_rateIndex];
    if (scale < current && m_rateIndex > 0) {
        m_source->OnChangeRate(-1);
        --m_rateIndex;
    } else if (scale > current && m_rateIndex < kRateSteps - 1) {
        m_source->OnChangeRate(1);
        ++m_rateIndex;
    }
}

void CRtspClient::CopyParameterReply(CRtspResponse& answer)
{
    int len = answer.m_content != nullptr ? answer.m_contentLength : 0;
    if (len > m_paramOutSize || m_paramOut == nullptr)
        return;
    if (len > 0)
        memcpy(m_paramOut, answer.m_content, static_cast<size_t>(len));
    if (m_paramOutLen != nullptr)
        *m_paramOutLen = len;
}

int CRtspClient::ReadVideoParams(CRtspResponse& answer)
{
    static const char* const kNames[] = {"bri", "con", "sat", "hue"};
    int* const outs[] = {&m_bri, &m_con, &m_sat, &m_hue};
    for (int i = 0; i < 4; ++i) {
        if (!answer.GetHeaderValue(kNames[i], *outs[i]))
            return -1;
    }
    return 0;
}
