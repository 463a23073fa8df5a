// Splits the byte stream of an RTSP control connection that also carries
// interleaved media ("$", channel, 16-bit length, payload) into whole RTSP
// messages, parsed by the message parser, and binary frames by channel.
// Messages are framed before they are parsed: their header block and
// "Content-Length" body must be whole, within the bounds, first.
#ifndef SC_RTSPMSG_INTERLEAVEDREADER_H
#define SC_RTSPMSG_INTERLEAVEDREADER_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "rtspmsg/RtspMsg.h"

class CInterleavedReader {
public:
    static constexpr size_t kMaxMessage = 16384;  // a message with its body
    static constexpr size_t kMaxHeader = 8192;    // its header block, empty line included
    static constexpr size_t kFrameHeader = 4;
    static constexpr size_t kMaxFrame = kFrameHeader + 65535;
    static constexpr size_t kCapacity = 2 * kMaxFrame;

    // kMessage and kFrame are the two kinds of a complete step.
    enum class Step { kMessage, kFrame, kNeedMore, kMalformed };

    CInterleavedReader();
    CInterleavedReader(const CInterleavedReader&) = delete;
    CInterleavedReader& operator=(const CInterleavedReader&) = delete;

    // Free room at the end of the buffer to receive into, moving the bytes
    // of an incomplete unit to the front when the unit might not fit
    // otherwise. After Next has given kNeedMore there is always room.
    char* Space(size_t& room);
    // Takes `n` bytes written into the room (at most the room given).
    void Commit(size_t n);
    // Copies bytes in through Space and Commit; returns how many fit.
    size_t Append(const void* data, size_t len);

    // The next unit of the bytes held. After kMalformed the stream cannot
    // be followed any more: every later step is kMalformed until Reset.
    Step Next();
    void Reset();

    // After kMessage: the message, to the caller.
    std::unique_ptr<CRtspMsg> TakeMessage() { return std::move(m_message); }
    // After kFrame: the frame, pointing into the buffer until the next call
    // of Space, Append, Next or Reset.
    uint8_t Channel() const { return m_channel; }
    const uint8_t* Payload() const { return m_payload; }
    size_t PayloadSize() const { return m_payloadSize; }

    // Bytes held and not yet given out.
    size_t Held() const { return m_end - m_begin; }

private:
    Step NextFrame(const char* unit, size_t len);
    Step NextMessage(const char* unit, size_t len);
    Step ParseMessage(char* unit, size_t headerLen, size_t bodyLen);
    Step Fail();

    std::unique_ptr<char[]> m_buf;
    size_t m_begin = 0;  // first byte not yet given out
    size_t m_end = 0;    // end of the bytes held
    bool m_failed = false;
    std::unique_ptr<CRtspMsg> m_message;
    uint8_t m_channel = 0;
    const uint8_t* m_payload = nullptr;
    size_t m_payloadSize = 0;
};

#endif
