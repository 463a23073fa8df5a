/*
 * Runs one port's lifecycle and data path. Allocate resets the whole object, Open chooses either a
 * byte ring (test picture) or a packet queue plus the decoder's work queue of equal capacity, and
 * Close returns the port to ALLOCATED. Input fills whichever buffer Open chose, and Drain empties
 * the ring at a pace scaled by speed. Played time is m_playedBase plus the speed-scaled run since
 * m_runSince, so SetState and StepSpeed fold the running time into the base before they change
 * state or speed. Record keeps a bounded call log and per-name counters, which FormatLog and
 * CountCalls read back.
 */
#include "RendoPort.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "RendoStreamDecoder.h"

namespace {

// Each speed step doubles or halves the value: at step 2, 1000 becomes 4000; at step -1, 1000
// becomes 500. The right shift truncates, so 3 at step -1 gives 1.
long long ScaleBySpeed(long long value, int step)
{
    return step >= 0 ? value << step : value >> -step;
}

}  // namespace

void CRendoPort::Allocate()
{
    // A callback of the port's previous life may still be finishing on the
    // play thread; keep its mark so that waiters still see it.
    bool calling = m_calling;
    std::thread::id callingThread = m_callingThread;
    *this = CRendoPort();
    m_calling = calling;
    m_callingThread = callingThread;
    // The state is set after the reset because a default-constructed port is FREE.
    m_state = RENDO_PORT_ALLOCATED;
}

void CRendoPort::Free()
{
    // Buffers, counters and the log are kept; only the state and the two callbacks change.
    m_state = RENDO_PORT_FREE;
    m_display = nullptr;
    m_draw = nullptr;
}

void CRendoPort::Open(unsigned int headerLength, unsigned int bufSize, std::shared_ptr<CRendoStreamDecoder> decoder)
{
    // An out-of-range size is clamped, not refused, so a bufSize of 0 still opens with
    // RENDO_MIN_BUFFER.
    unsigned int capacity = std::clamp<unsigned int>(bufSize, RENDO_MIN_BUFFER, RENDO_MAX_BUFFER);
    m_decoder = std::move(decoder);
    if (m_decoder) {
        // Input and the decoder's pass swap places: both get the same room.
        m_packets.Reset(capacity);
        m_decoder->Work().Reset(capacity);
    } else {
        // The ring's size is the capacity that Input's modulo and Drain's wrap rely on.
        m_ring.assign(capacity, 0);
    }
    // m_inputBytes and m_frames are not reset here, so they keep counting across reopenings until
    // the next Allocate.
    m_head = m_used = 0;
    m_restart = false;
    m_pictureMs = 0;
    m_headerLength = static_cast<int>(headerLength);
    m_speedStep = 0;
    m_playedBase = 0;
    m_state = RENDO_PORT_OPEN;
}

void CRendoPort::Close()
{
    SetState(RENDO_PORT_ALLOCATED);
    // Swapping with an empty vector releases the ring's memory, which clear would keep.
    std::vector<unsigned char>().swap(m_ring);
    m_head = m_used = 0;
    m_sharedSound = false;
    // A pass in progress keeps the decoder until it ends.
    m_decoder.reset();
    m_packets.Reset(0);
}

void CRendoPort::SetState(int state)
{
    Clock::time_point now = Clock::now();
    // The elapsed run is measured before the state changes, while m_state still says PLAYING.
    if (m_state == RENDO_PORT_PLAYING)
        m_playedBase = PlayedMicros(now);
    // Stopping or closing rewinds the clock to zero and makes a decoder start afresh at its next
    // pass.
    if (state == RENDO_PORT_STOPPED || state == RENDO_PORT_ALLOCATED) {
        m_playedBase = 0;
        m_pictureMs = 0;
        m_restart = m_decoder != nullptr;
    }
    // For example, after 2 s of play at step 0 a pause leaves m_playedBase at 2,000,000 µs, and
    // the next PLAYING counts its run from this point.
    m_runSince = now;
    m_state = state;
}

bool CRendoPort::Input(const unsigned char* data, unsigned int length)
{
    if (m_decoder) {
        // The packet queue keeps each block as one packet and decides by itself whether it fits.
        if (!m_packets.Push(data, length))
            return false;
        m_inputBytes += length;
        return true;
    }
    size_t capacity = m_ring.size();
    // m_used never exceeds capacity, so the subtraction cannot wrap, and a block is stored whole
    // or not at all.
    if (length > capacity - m_used)
        return false;
    // This also keeps the modulo below off a zero-size ring after Close.
    if (length == 0)
        return true;
    // For example, with capacity 10, head 7 and 2 bytes used, tail is 9; a 4-byte block puts 1
    // byte at 9 and 3 bytes at 0..2.
    size_t tail = (m_head + m_used) % capacity;
    size_t first = std::min<size_t>(length, capacity - tail);
    memcpy(m_ring.data() + tail, data, first);
    // When the block does not wrap, length - first is 0 and nothing more is copied.
    memcpy(m_ring.data(), data + first, length - first);
    m_used += length;
    m_inputBytes += length;
    return true;
}

void CRendoPort::ResetBuffer()
{
    m_head = m_used = 0;
    m_packets.Clear();
    // m_inputBytes is kept; only the buffered data goes.
    m_restart = m_decoder != nullptr;
}

bool CRendoPort::TakeRestart()
{
    // The flag is read and cleared in one step so that each restart is acted on once.
    bool restart = m_restart;
    m_restart = false;
    return restart;
}

void CRendoPort::NotePicture(long long ms, int width, int height)
{
    ++m_frames;
    // A negative time counts as 0; the cast keeps the low 32 bits, as PlayedMs documents.
    m_pictureMs = static_cast<unsigned int>(std::max(0LL, ms));
    m_pictureWidth = width;
    m_pictureHeight = height;
}

unsigned int CRendoPort::Drain()
{
    // The pace is at least 1 byte, so a slow step whose shift reaches zero still drains.
    long long pace = std::max<long long>(1, ScaleBySpeed(RENDO_DRAIN_PER_TICK, m_speedStep));
    size_t take = std::min<size_t>(m_used, static_cast<size_t>(pace));
    m_head = (m_head + take) % m_ring.size();
    m_used -= take;
    return static_cast<unsigned int>(take);
}

long long CRendoPort::PlayedMicros(Clock::time_point now) const
{
    if (m_state != RENDO_PORT_PLAYING)
        return m_playedBase;
    long long run = std::chrono::duration_cast<std::chrono::microseconds>(now - m_runSince).count();
    // For example, a base of 1,000,000 µs plus 500 ms run at step 1 gives 2,000,000 µs.
    return m_playedBase + ScaleBySpeed(run, m_speedStep);
}

unsigned int CRendoPort::PlayedMs() const
{
    // A decoder port reports the time of its last picture, not the wall clock.
    if (m_decoder)
        return m_pictureMs;
    return static_cast<unsigned int>(PlayedMicros(Clock::now()) / 1000);
}

bool CRendoPort::StepSpeed(int delta)
{
    int step = m_speedStep + delta;
    // Out of range, the speed and the clock stay unchanged.
    if (step < RENDO_MIN_SPEED_STEP || step > RENDO_MAX_SPEED_STEP)
        return false;
    // Fold the time played so far at the old speed before changing it.
    Clock::time_point now = Clock::now();
    m_playedBase = PlayedMicros(now);
    m_runSince = now;
    m_speedStep = step;
    return true;
}

void CRendoPort::Record(const char* name, bool ok)
{
    // Only back-to-back Rendo_InputData calls with the same result share one log entry, so steady
    // input does not fill the log; every other call is logged.
    bool repeat = m_logLen > 0 && strcmp(name, "Rendo_InputData") == 0 && m_log[m_logLen - 1].ok == ok &&
                  strcmp(m_log[m_logLen - 1].name, name) == 0;
    if (!repeat) {
        if (m_logLen < kLogSize)
            m_log[m_logLen++] = LogEntry{name, ok};
        else
            m_logOverflow = true;
    }
    // The first empty slot claims a new name; once all 32 slots are taken, further new names go
    // uncounted while the loop still ends.
    for (CallCounter& c : m_counters) {
        if (c.name == nullptr)
            c.name = name;
        if (strcmp(c.name, name) == 0) {
            ++c.count;
            return;
        }
    }
}

int CRendoPort::FormatLog(char* buffer, int size) const
{
    char dummy[1];
    // With no usable buffer, a one-byte scratch lets the caller learn the needed length.
    if (buffer == nullptr || size <= 0) {
        buffer = dummy;
        size = 1;
    }
    buffer[0] = '\0';
    int total = 0;
    for (int i = 0; i < m_logLen; ++i) {
        // Like snprintf, the result is the full length. For example, with size 8 and entries
        // "Open" and a failed "Play", the buffer holds "Open Pl" and the result is 10, so 11 bytes
        // are needed.
        int used = std::min(total, size - 1);
        total += snprintf(buffer + used, static_cast<size_t>(size - used), "%s%s%s", i ? " " : "", m_log[i].name,
                          m_log[i].ok ? "" : "!");
    }
    if (m_logOverflow) {
        int used = std::min(total, size - 1);
        total += snprintf(buffer + used, static_cast<size_t>(size - used), " ...");
    }
    return total;
}

int CRendoPort::CountCalls(const char* name) const
{
    // A null name, or one never recorded, gives 0.
    for (const CallCounter& c : m_counters) {
        if (c.name != nullptr && name != nullptr && strcmp(c.name, name) == 0)
            return c.count;
    }
    return 0;
}

void CRendoPort::Describe(RendoPortInfo* info) const
{
    *info = RendoPortInfo{};
    info->state = m_state;
    info->streamMode = m_streamMode;
    info->headerLength = m_headerLength;
    // The capacity reported is that of the buffer in use.
    info->bufferCapacity = static_cast<int>(m_decoder ? m_packets.Capacity() : m_ring.size());
    info->bufferedBytes = Buffered();
    info->inputBytes = m_inputBytes;
    info->framesShown = m_frames;
    info->playedMs = PlayedMs();
    info->speedStep = m_speedStep;
    info->volume = m_volume;
    info->soundMode = m_sharedSound ? 1 : 0;
    info->throwBFrames = m_throwBFrames;
    info->window = m_window;
    info->hasDisplayCallBack = m_display != nullptr;
    info->hasDrawCallBack = m_draw != nullptr;
    info->codec = m_decoder ? m_decoder->Codec() : RENDO_CODEC_NONE;
    info->framesDropped = m_framesDropped;
    info->packetsDecoded = m_packetsDecoded;
    info->pictureWidth = m_pictureWidth;
    info->pictureHeight = m_pictureHeight;
}
