/*
 * Carries requests and their answers over one socket and, once a pump thread attaches, interleaved
 * media frames as well. Request sets the awaited CSeq and sends under the write lock. It then
 * either waits on the condition for the pump thread to hand the answer over through TakeMessage,
 * or, while nothing is attached, reads for itself through ReadForAnswer. Attach waits until no
 * requester is reading, so the reader has one user at a time. A send cut short, a receive error, a
 * close or unreadable input marks the connection broken, which wakes every waiter and fails later
 * requests and frames.
 */
#include "rtsp/StdConnection.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Log.h"
#include "net/SocketUtil.h"
#include "rtspmsg/RtspResponse.h"

namespace {

// A frame send waits at most this long for a full socket buffer; past it the connection is marked
// broken.
const auto kFrameSendWait = std::chrono::milliseconds(1000);
// Bounds the stack buffer in TrySendFrame; longer payloads are refused, not split.
const size_t kMaxFramePayload = 2048;  // frames sent are receiver reports

// Milliseconds left for the readiness wait, clamped to 0 once the deadline has passed, so a passed
// deadline never turns into a negative wait.
int MsUntil(CStdConnection::Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - CStdConnection::Clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}

}  // namespace

CStdConnection::CStdConnection(int socket) : m_socket(socket)
{
}

CStdConnection::~CStdConnection() = default;

void CStdConnection::MarkBroken()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_broken = true;
    m_cond.notify_all();
}

bool CStdConnection::Broken()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_broken;
}

std::unique_ptr<CRtspMsg> CStdConnection::Request(const std::string& text, uint32_t cseq, Clock::time_point deadline)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_broken || !m_socket.Valid())
            return nullptr;
        // Set before the request goes out: a reader may see the answer at once.
        m_awaited = cseq;
        // TakeMessage stores only into an empty slot, so an answer left over from an earlier
        // request would keep this one's out.
        m_answer.reset();
    }
    bool sent;
    {
        std::lock_guard<std::mutex> write(m_writeLock);
        sent = SendAll(text.data(), text.size(), deadline);
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    // Ends on an answer, a broken connection or the deadline; a failed send skips waiting, since
    // SendAll has already marked the connection broken. Between rounds an Attach may happen, and
    // the requester then switches from reading to waiting.
    while (sent && !m_answer && !m_broken && Clock::now() < deadline) {
        if (m_attached)
            m_cond.wait_until(lock, deadline);
        else
            ReadForAnswer(lock, deadline);
    }
    // With no CSeq awaited, a late answer to this request is dropped by TakeMessage.
    m_awaited = 0;
    return std::move(m_answer);
}

void CStdConnection::ReadForAnswer(std::unique_lock<std::mutex>& lock, Clock::time_point deadline)
{
    // m_selfReading holds Attach back while the lock is released for the reads below.
    m_selfReading = true;
    lock.unlock();
    // Units an earlier read left in the reader are taken first; only if they held no answer is one
    // more receive made and parsed.
    if (TakeUnits(nullptr)) {
        lock.lock();
        const bool waiting = !m_answer;
        lock.unlock();
        if (waiting && ReceiveSome(deadline))
            TakeUnits(nullptr);
    }
    lock.lock();
    m_selfReading = false;
    // Wakes an Attach blocked on m_selfReading, as well as waiting requesters.
    m_cond.notify_all();
}

bool CStdConnection::SendAll(const char* data, size_t length, Clock::time_point deadline)
{
    size_t at = 0;
    while (at < length) {
        if (!sockutil::WaitReady(m_socket.Get(), POLLOUT, MsUntil(deadline)))
            break;
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; EAGAIN, EINTR or a zero count
        // loop back to the wait above.
        const ssize_t n = send(m_socket.Get(), data + at, length - at, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            at += static_cast<size_t>(n);
        else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            break;
    }
    if (at == length)
        return true;
    // A request cut short leaves the stream unreadable for the server.
    MarkBroken();
    return false;
}

bool CStdConnection::ReceiveSome(Clock::time_point deadline)
{
    if (!sockutil::WaitReady(m_socket.Get(), POLLIN, MsUntil(deadline)))
        return false;
    size_t room = 0;
    char* space = m_reader.Space(room);
    // With no room in the reader n is -1 and the errno test below is skipped, so a full reader
    // marks the connection broken just as a close (n == 0) does.
    const ssize_t n = room > 0 ? recv(m_socket.Get(), space, room, MSG_DONTWAIT) : -1;
    if (n > 0) {
        m_reader.Commit(static_cast<size_t>(n));
        return true;
    }
    if (n < 0 && room > 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return false;
    MarkBroken();
    return false;
}

bool CStdConnection::TakeUnits(IInterleavedFrameSink* sink)
{
    for (;;) {
        switch (m_reader.Next()) {
        case CInterleavedReader::Step::kNeedMore:
            return true;
        case CInterleavedReader::Step::kMalformed:
            CLog::Printf(CLog::kError, "kqv--------client CStdConnection unreadable input on the control connection\n");
            MarkBroken();
            return false;
        case CInterleavedReader::Step::kFrame:
            // Without a sink, as while a requester reads for itself, frames are consumed and
            // dropped.
            if (sink != nullptr)
                sink->OnFrame(m_reader.Channel(), const_cast<uint8_t*>(m_reader.Payload()), m_reader.PayloadSize());
            break;
        case CInterleavedReader::Step::kMessage:
            TakeMessage(m_reader.TakeMessage());
            break;
        }
    }
}

void CStdConnection::TakeMessage(std::unique_ptr<CRtspMsg> msg)
{
    // Only a response to the CSeq in flight, while no answer is stored, is kept; server requests
    // and stray or repeated answers are logged and dropped.
    const bool answer = dynamic_cast<CRtspResponse*>(msg.get()) != nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (answer && m_awaited != 0 && msg->m_cseq == m_awaited && !m_answer) {
        m_answer = std::move(msg);
        m_cond.notify_all();
        return;
    }
    CLog::Printf(CLog::kInfo, "kqv--------client CStdConnection drop %s not awaited\n", answer ? "answer" : "server request");
}

void CStdConnection::Attach()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cond.wait(lock, [this] { return !m_selfReading; });
    m_attached = true;
}

void CStdConnection::Detach()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_attached = false;
    m_cond.notify_all();
}

bool CStdConnection::Pump(IInterleavedFrameSink& sink)
{
    // The deadline is now, so the receive waits no longer than the zero time that is left.
    ReceiveSome(Clock::now());
    return TakeUnits(&sink) && !Broken();
}

bool CStdConnection::TrySendFrame(uint8_t channel, const uint8_t* data, size_t length)
{
    // A frame is dropped rather than waiting behind a request in the middle of its send.
    std::unique_lock<std::mutex> write(m_writeLock, std::try_to_lock);
    if (!write.owns_lock() || length > kMaxFramePayload || Broken())
        return false;
    char frame[4 + kMaxFramePayload];
    frame[0] = '$';
    frame[1] = static_cast<char>(channel);
    // The length goes big-endian: a 300-byte report gives the bytes 0x01 and 0x2C.
    frame[2] = static_cast<char>(length >> 8);
    frame[3] = static_cast<char>(length);
    memcpy(frame + 4, data, length);
    return SendAll(frame, 4 + length, Clock::now() + kFrameSendWait);
}

int CStdConnection::Release()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    char byte;
    // A server that closed the connection leaves it readable with nothing to read.
    if (m_broken || !m_socket.Valid() || recv(m_socket.Get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0)
        return -1;
    return m_socket.Release();
}
