// Counts what a receiver got: packets, bytes and the packets missing from
// the RTP sequence. One thread counts; any thread may read.
#ifndef SC_BENCH_RTP_COUNTER_H
#define SC_BENCH_RTP_COUNTER_H

#include <atomic>
#include <cstdint>

class RtpCounter {
public:
    void Count(const unsigned char* packet, long length)
    {
        if (length >= 4) {
            uint16_t seq = static_cast<uint16_t>(packet[2] << 8 | packet[3]);
            uint16_t gap = static_cast<uint16_t>(seq - m_next);
            if (m_started && gap < 0x8000)  // a late packet is not a loss
                Add(m_missing, gap);
            m_next = static_cast<uint16_t>(seq + 1);
            m_started = true;
        }
        Add(m_packets, 1);
        Add(m_bytes, static_cast<unsigned long>(length));
    }
    // Bytes of a stream that carries no packet boundaries.
    void CountBytes(long length) { Add(m_bytes, static_cast<unsigned long>(length)); }

    unsigned long Packets() const { return m_packets.load(std::memory_order_relaxed); }
    unsigned long Missing() const { return m_missing.load(std::memory_order_relaxed); }
    unsigned long Bytes() const { return m_bytes.load(std::memory_order_relaxed); }

private:
    // One writer: a plain load and store, no locked instruction.
    static void Add(std::atomic<unsigned long>& v, unsigned long n)
    {
        v.store(v.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
    }

    bool m_started = false;
    uint16_t m_next = 0;
    std::atomic<unsigned long> m_packets{0};
    std::atomic<unsigned long> m_missing{0};
    std::atomic<unsigned long> m_bytes{0};
};

#endif
