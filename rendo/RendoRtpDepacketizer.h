// Reassembles the frames of one RTP video stream: checks each packet's
// header, follows the sequence numbers and the SSRC, gathers a frame's
// payloads (the codec's subclass turns them into its own stream format) and
// hands on every whole frame. A frame that lost a packet is dropped, and so
// is every frame after it until the next key frame. Buffers are bounded: a
// frame larger than kMaxFrame is dropped.
#ifndef RENDO_RTP_DEPACKETIZER_H
#define RENDO_RTP_DEPACKETIZER_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

// One RTP packet as a view into the received bytes.
struct RendoRtpPacket {
    bool marker;
    int payloadType;
    uint16_t sequence;
    uint32_t timestamp;
    uint32_t ssrc;
    const unsigned char* payload;
    size_t payloadSize;
};

// Receives the frames a depacketiser completes.
class IRendoFrameSink {
public:
    virtual ~IRendoFrameSink() = default;
    // One whole frame in the codec's stream format, followed by kPadding zero
    // bytes. `rtpTime` counts RTP clock units since the first packet after
    // the start or the last restart.
    virtual void OnFrame(const unsigned char* data, size_t size, long long rtpTime) = 0;
};

class CRendoRtpDepacketizer {
public:
    static constexpr size_t kMaxFrame = 4 * 1024 * 1024;
    static constexpr size_t kPadding = 64;

    CRendoRtpDepacketizer(int payloadType, IRendoFrameSink& sink, size_t headerRoom = 0);
    virtual ~CRendoRtpDepacketizer() = default;
    CRendoRtpDepacketizer(const CRendoRtpDepacketizer&) = delete;
    CRendoRtpDepacketizer& operator=(const CRendoRtpDepacketizer&) = delete;

    // Reads an RTP header (version 2, CSRCs, extension, padding); false when
    // the bytes are no such packet.
    static bool Parse(const unsigned char* data, size_t size, RendoRtpPacket* packet);

    // Takes one packet as received. Packets of another payload type are
    // ignored; late and repeated ones too.
    void Push(const unsigned char* data, size_t size);
    // The next packet starts afresh: the frame in progress is dropped and
    // decoding waits for a key frame.
    void Restart();

    unsigned long long FramesOut() const { return m_framesOut; }
    unsigned long long FramesDropped() const { return m_framesDropped; }

protected:
    // Adds one packet's payload to the frame in progress; false when it is
    // malformed or cannot be used (the frame is then dropped).
    virtual bool AddPayload(const RendoRtpPacket& packet) = 0;
    // Completes the frame; false when it cannot be. `*key` tells whether
    // decoding can start at this frame.
    virtual bool Finish(bool* key) = 0;
    // Forgets the codec's state of the frame in progress.
    virtual void ClearFrame() = 0;
    // Whether `packet` surely begins a frame, so that a loss just before it
    // did not touch that frame.
    virtual bool StartsFrame(const RendoRtpPacket&) const { return false; }

    // The frame in progress: bytes appended after a reserved room at the
    // front, into which Prepend writes a header once the frame is complete.
    bool Append(const unsigned char* data, size_t size);
    bool Prepend(const unsigned char* data, size_t size);
    const unsigned char* FrameEnd(size_t back) const { return m_frame.data() + m_end - back; }
    size_t FrameSize() const { return m_end - m_begin; }

private:
    // Follows the sequence numbers of the source; false for a packet to
    // ignore (late, repeated, or of no source followed).
    bool InSequence(const RendoRtpPacket& packet);
    void StartFrame(const RendoRtpPacket& packet, bool damaged);
    // Hands the frame in progress on, or drops it.
    void EndFrame();

    const int m_payloadType;
    IRendoFrameSink& m_sink;
    const size_t m_headerRoom;
    std::vector<unsigned char> m_frame;  // header room + kMaxFrame + kPadding
    size_t m_begin;
    size_t m_end;

    bool m_synced = false;  // m_nextSequence, m_ssrc and the timeline are set
    uint16_t m_nextSequence = 0;
    uint32_t m_ssrc = 0;
    uint32_t m_lastTimestamp = 0;
    long long m_rtpTime = 0;  // of the last packet, unwrapped, since the first
    bool m_lossPending = false;  // packets went missing before the next one of ours

    bool m_inFrame = false;
    bool m_damaged = false;
    uint32_t m_frameTimestamp = 0;
    long long m_frameTime = 0;
    bool m_needKey = true;  // frames are dropped until a key frame

    unsigned long long m_framesOut = 0;
    unsigned long long m_framesDropped = 0;
};

#endif
