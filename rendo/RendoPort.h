// One port of the decoder stand-in: its state, input buffer, played-time
// clock, speed, sound, callbacks and call log. Not thread-safe by itself:
// CRendoEngine holds its lock around every use. A port opened on an SDP
// header has a real decoder: its input then keeps packet boundaries and its
// clock follows the RTP time of the pictures shown.
#ifndef RENDO_PORT_H
#define RENDO_PORT_H

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "RendoApi.h"
#include "RendoInspect.h"
#include "RendoPacketQueue.h"

class CRendoStreamDecoder;

// Bit of one port state, for the masks of allowed states.
constexpr unsigned RendoStateBit(int state)
{
    return 1u << state;
}

class CRendoPort {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr unsigned kAllocated = RendoStateBit(RENDO_PORT_ALLOCATED);
    static constexpr unsigned kStream =
        RendoStateBit(RENDO_PORT_OPEN) | RendoStateBit(RENDO_PORT_PLAYING) | RendoStateBit(RENDO_PORT_PAUSED) | RendoStateBit(RENDO_PORT_STOPPED);
    static constexpr unsigned kStarted = RendoStateBit(RENDO_PORT_PLAYING) | RendoStateBit(RENDO_PORT_PAUSED);
    static constexpr unsigned kInUse = kAllocated | kStream;

    int State() const { return m_state; }
    bool In(unsigned mask) const { return (mask & RendoStateBit(m_state)) != 0; }

    // FREE -> ALLOCATED with everything reset, the call log included.
    void Allocate();
    // ALLOCATED -> FREE; the log stays readable until the next Allocate.
    void Free();
    // ALLOCATED -> OPEN with an empty input buffer of the bounded size;
    // `decoder` null shows the test picture.
    void Open(unsigned int headerLength, unsigned int bufSize, std::shared_ptr<CRendoStreamDecoder> decoder);
    // Any stream state -> ALLOCATED; drops the buffer.
    void Close();
    // Moves between stream states, keeping the played-time clock right.
    void SetState(int state);

    // Copies the whole block into the input buffer; false if it does not fit.
    bool Input(const unsigned char* data, unsigned int length);
    // Drops up to one tick's worth of test-picture input at the current
    // speed; the count.
    unsigned int Drain();
    // Drops the input; a decoder starts afresh at its next pass.
    void ResetBuffer();
    int Buffered() const { return static_cast<int>(m_decoder ? m_packets.Used() : m_used); }
    bool Due() const { return m_state == RENDO_PORT_PLAYING && Buffered() > 0; }

    // Played milliseconds (modulo 2^32). The test picture's clock runs only
    // while playing, scaled by speed; a decoder's is the RTP time of the
    // last picture shown.
    unsigned int PlayedMs() const;

    // The decoder of an SDP stream (null: test picture), and its input.
    const std::shared_ptr<CRendoStreamDecoder>& Decoder() const { return m_decoder; }
    CRendoPacketQueue& Packets() { return m_packets; }
    // Whether the decoder must start afresh before its next packets; clears it.
    bool TakeRestart();
    // A decoded picture was shown (`ms` its played time).
    void NotePicture(long long ms, int width, int height);
    // One speed step up (+1) or down (-1); false at the bound.
    bool StepSpeed(int delta);

    void Record(const char* name, bool ok);
    int FormatLog(char* buffer, int size) const;
    int CountCalls(const char* name) const;

    void Describe(RendoPortInfo* info) const;

    // Plain settings of an open port.
    int m_streamMode = 0;
    int m_volume = 0;
    bool m_sharedSound = false;
    unsigned int m_throwBFrames = 0;
    void* m_window = nullptr;
    RendoDisplayCallBack m_display = nullptr;
    RendoDrawCallBack m_draw = nullptr;
    int m_drawUser = 0;
    unsigned int m_frames = 0;
    unsigned long long m_framesDropped = 0;  // by the decoder, up to its last pass
    unsigned long long m_packetsDecoded = 0;

    // Set while the play thread runs a callback of this port with the
    // engine's lock released; m_callingThread is that thread.
    bool m_calling = false;
    std::thread::id m_callingThread;

private:
    struct LogEntry {
        const char* name;
        bool ok;
    };
    struct CallCounter {
        const char* name;
        int count;
    };
    static constexpr int kLogSize = 256;
    static constexpr int kCounters = 32;

    long long PlayedMicros(Clock::time_point now) const;

    int m_state = RENDO_PORT_FREE;
    int m_headerLength = 0;
    std::vector<unsigned char> m_ring;
    size_t m_head = 0;  // oldest buffered byte
    size_t m_used = 0;
    unsigned long long m_inputBytes = 0;
    int m_speedStep = 0;
    long long m_playedBase = 0;  // played microseconds before m_runSince
    Clock::time_point m_runSince;

    std::shared_ptr<CRendoStreamDecoder> m_decoder;
    CRendoPacketQueue m_packets;
    bool m_restart = false;
    unsigned int m_pictureMs = 0;
    int m_pictureWidth = 0;
    int m_pictureHeight = 0;

    LogEntry m_log[kLogSize] = {};
    int m_logLen = 0;
    bool m_logOverflow = false;
    CallCounter m_counters[kCounters] = {};
};

#endif
