// The control connection of a standard RTSP session: requests out, answers
// in, and the interleaved media frames that share the connection once the
// session runs over TCP. Before the receive thread attaches, a request reads
// its answer itself; while it is attached the thread reads everything and
// hands the awaited answer over, so that answers and media share the
// connection without loss.
#ifndef SC_STD_CONNECTION_H
#define SC_STD_CONNECTION_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "net/SocketFd.h"
#include "Export.h"
#include "rtspmsg/InterleavedReader.h"
#include "rtspmsg/RtspMsg.h"
#include "transport/InterleavedLink.h"

class SC_EXPORT CStdConnection : public IInterleavedLink {
public:
    using Clock = std::chrono::steady_clock;

    // Takes ownership of a connected socket.
    explicit CStdConnection(int socket);
    ~CStdConnection() override;
    CStdConnection(const CStdConnection&) = delete;
    CStdConnection& operator=(const CStdConnection&) = delete;

    // Sends `text` and waits until `deadline` for the answer that carries
    // `cseq`. Requests of the server and answers to other CSeq values are
    // dropped on the way. Null when the text cannot be sent, no answer comes
    // in time, or the connection closes or carries what cannot be read.
    std::unique_ptr<CRtspMsg> Request(const std::string& text, uint32_t cseq, Clock::time_point deadline);

    // Gives the socket up (the caller owns it then): -1 when the server has
    // closed the connection or it could not be followed.
    int Release();
    bool Broken();

    int Handle() const override { return m_socket.Get(); }
    void Attach() override;
    void Detach() override;
    bool Pump(IInterleavedFrameSink& sink) override;
    bool TrySendFrame(uint8_t channel, const uint8_t* data, size_t length) override;

private:
    bool SendAll(const char* data, size_t length, Clock::time_point deadline);
    // One receive into the reader, waiting until `deadline`: false on time-out,
    // close or error (the connection is then marked broken, except on time-out).
    bool ReceiveSome(Clock::time_point deadline);
    // Takes every whole unit the reader holds: frames to `sink` (or dropped
    // without one), answers to the waiting request. False when the stream
    // cannot be followed.
    bool TakeUnits(IInterleavedFrameSink* sink);
    void TakeMessage(std::unique_ptr<CRtspMsg> msg);
    // Reads the answer itself until it is there, the deadline passes or a
    // reader attaches; called with `lock` held.
    void ReadForAnswer(std::unique_lock<std::mutex>& lock, Clock::time_point deadline);
    void MarkBroken();

    CSocketFd m_socket;
    // The one reader's: the pump thread's while attached, the requester's
    // otherwise (m_selfReading says when).
    CInterleavedReader m_reader;
    // One request or frame on the wire at a time; held for its whole send.
    std::mutex m_writeLock;
    // Guards the fields below; never held across a read, a send or a call
    // out of this class.
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_attached = false;
    bool m_selfReading = false;
    bool m_broken = false;
    uint32_t m_awaited = 0;           // CSeq of the request in flight; 0: none
    std::unique_ptr<CRtspMsg> m_answer;
};

#endif
