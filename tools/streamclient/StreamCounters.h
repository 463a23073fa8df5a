// Counts what a stream delivered: blocks, bytes and RTP sequence gaps (per
// RTP source), and shows them on one line. OnBlock runs on the library's
// receive thread; the totals are read from any thread.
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

    // `packetPerBlock`: each block is one RTP packet (UDP, or the standard
    // profile over TCP), so sequence gaps can be counted. Over the dialect's
    // TCP blocks are cuts of a byte stream and are not.
    explicit StreamCounters(bool packetPerBlock);
    // Set once the open shows it, before the media flows.
    void SetPacketPerBlock(bool packetPerBlock) { m_packetPerBlock = packetPerBlock; }

    void OnBlock(const char* data, int length);
    Totals Read() const;
    bool CountsGaps() const { return m_packetPerBlock.load(); }
    // "1234 blocks, 1.2 MB, 2.0 Mbit/s, 0 sequence gaps" over `seconds`.
    std::string Line(double seconds) const;

private:
    void CountSequence(const unsigned char* packet, int length);

    static constexpr int kSources = 4;
    struct source {
        std::uint32_t ssrc;
        std::uint16_t last;
    };

    std::atomic<bool> m_packetPerBlock;
    std::atomic<std::uint64_t> m_blocks{0};
    std::atomic<std::uint64_t> m_bytes{0};
    std::atomic<std::uint64_t> m_gaps{0};
    // The receive thread's own: the latest sequence number of each source
    // (a stream with audio has two); sources beyond kSources are not counted.
    source m_sources[kSources] = {};
    int m_sourceCount = 0;
};

#endif
