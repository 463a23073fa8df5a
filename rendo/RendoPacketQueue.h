// A bounded buffer of whole packets in arrival order. Each packet keeps its
// own length, so that packet boundaries survive until the decoder reads them.
#ifndef RENDO_PACKET_QUEUE_H
#define RENDO_PACKET_QUEUE_H

#include <stddef.h>

#include <vector>

class CRendoPacketQueue {
public:
    // Empties the queue and gives it room for `capacity` bytes of packets
    // and their lengths; 0 frees the room.
    void Reset(size_t capacity);
    // Appends one packet; false (nothing taken) when it does not fit.
    bool Push(const unsigned char* data, size_t length);
    void Clear() { m_used = m_read = 0; }

    // The next unread packet; false when all have been read.
    bool Next(const unsigned char** data, size_t* length);

    size_t Used() const { return m_used; }
    size_t Capacity() const { return m_buffer.size(); }
    bool Empty() const { return m_used == 0; }

    void Swap(CRendoPacketQueue& other) noexcept;

    // Bytes of room each packet takes besides its own.
    static constexpr size_t kRecordHeader = 4;

private:
    std::vector<unsigned char> m_buffer;
    size_t m_used = 0;  // bytes of records written
    size_t m_read = 0;  // offset of the next record to read
};

#endif
