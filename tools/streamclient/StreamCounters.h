// Counts what a stream delivered: blocks, bytes and RTP sequence gaps, and
// shows them on one line. OnBlock runs on the library's receive thread; the
// totals are read from any thread.
#ifndef SC_CLI_STREAM_COUNTERS_H
#define SC_CLI_STREAM_COUNTERS_H

#include <atomic>
#include <cstdint>
#include <string>

class StreamCounters {
public:
    struct Totals {
        std::uint64_t blocks;
        std::uint64_t bytes;
        std::uint64_t gaps;  // RTP packets missing by sequence number
    };

    // `packetPerBlock`: each block is one RTP packet (UDP), so sequence gaps
    // can be counted. Over TCP blocks are cuts of a byte stream and are not.
    explicit StreamCounters(bool packetPerBlock);

    void OnBlock(const char* data, int length);
    Totals Read() const;
    bool CountsGaps() const { return m_packetPerBlock; }
    // "1234 blocks, 1.2 MB, 2.0 Mbit/s, 0 sequence gaps" over `seconds`.
    std::string Line(double seconds) const;

private:
    void CountSequence(const unsigned char* packet, int length);

    const bool m_packetPerBlock;
    std::atomic<std::uint64_t> m_blocks{0};
    std::atomic<std::uint64_t> m_bytes{0};
    std::atomic<std::uint64_t> m_gaps{0};
    // The receive thread's own: the latest sequence number seen.
    bool m_haveSequence = false;
    std::uint16_t m_lastSequence = 0;
};

#endif
