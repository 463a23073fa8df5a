// A view over an RTP packet buffer that writes or reads the 12-byte fixed
// header in place. It never owns the buffer.
#ifndef SC_RTP_PACKET_H
#define SC_RTP_PACKET_H

#include <stdint.h>

#include "Export.h"

// Sending parameters of a session.
struct rtp_param {
    uint32_t ssrc;
    uint16_t seq;  // of the next packed packet; incremented by each pack
    uint32_t timestamp;
    int marker;        // bit 0 only
    int payload_type;  // low 7 bits only
};

// What pack and unpack hand back: the packet (pack) or the payload (unpack).
struct rtp_packet_result {
    void* data;
    int length;
};

class SC_EXPORT CRtpPacket {
public:
    static constexpr int kHeaderSize = 12;

    // `buffer` holds kHeaderSize bytes of room for the header followed by
    // `length` payload bytes (pack), or a received packet of `length` bytes
    // (unpack).
    CRtpPacket(void* buffer, int length);

    // Writes the fixed header in front of the payload and advances p->seq.
    rtp_packet_result* pack(rtp_param* p);
    // Checks the header and converts its fields to host order in place, so a
    // buffer is unpacked once. Null for a malformed packet.
    rtp_packet_result* unpack();

    unsigned char* m_buffer;
    int m_length;
    bool m_valid;
    rtp_packet_result m_result;

private:
    // Header length with CSRCs and extension; -1 when it exceeds the packet.
    int HeaderLength() const;
};

#endif
