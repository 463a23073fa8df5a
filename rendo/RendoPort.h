// One port of the decoder stand-in: its state, input buffer, played-time
// clock, speed, sound, callbacks and call log. Not thread-safe by itself:
// CRendoEngine holds its lock around every use.
#ifndef RENDO_PORT_H
#define RENDO_PORT_H

#include <chrono>
#include <thread>
#include <vector>

#include "RendoApi.h"
#include "RendoInspect.h"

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
    // ALLOCATED -> OPEN with an empty input buffer of the bounded size.
    void Open(unsigned int headerLength, unsigned int bufSize);
    // Any stream state -> ALLOCATED; drops the buffer.
    void Close();
    // Moves between stream states, keeping the played-time clock right.
    void SetState(int state);

    // Copies the whole block into the input buffer; false if it does not fit.
    bool Input(const unsigned char* data, unsigned int length);
    // Drops up to one tick's worth of input at the current speed; the count.
    unsigned int Drain();
    void ResetBuffer() { m_head = m_used = 0; }
    int Buffered() const { return static_cast<int>(m_used); }
    bool Due() const { return m_state == RENDO_PORT_PLAYING && m_used > 0; }

    // Played milliseconds (modulo 2^32); runs only while playing, scaled by speed.
    unsigned int PlayedMs() const;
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

    LogEntry m_log[kLogSize] = {};
    int m_logLen = 0;
    bool m_logOverflow = false;
    CallCounter m_counters[kCounters] = {};
};

#endif
