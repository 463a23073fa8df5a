// A view over one RTCP packet that converts it to host byte order in place.
// It never owns the buffer; every read and conversion stays inside the
// packet's announced length and the buffer's length.
#ifndef SC_RTCP_PACKET_H
#define SC_RTCP_PACKET_H

#include "Export.h"

enum {
    RTCP_SR = 200,
    RTCP_RR = 201,
    RTCP_SDES = 202,
    RTCP_BYE = 203,
    RTCP_APP = 204,
};

enum {
    RTCP_SDES_END = 0,
    RTCP_SDES_CNAME = 1,
};

// Where one SDES chunk lies: its SSRC word and up to 16 items (each pointer
// to an item's type byte). Items beyond the sixteenth are skipped.
struct rtcp_sdes_chunk {
    static constexpr int kMaxItems = 16;
    unsigned char* ssrc;
    unsigned char* items[kMaxItems];
    int itemCount;
    int itemBytes;  // sum of 2 + item length
};

class SC_EXPORT CRtcpPacket {
public:
    static constexpr int kHeaderSize = 4;
    static constexpr int kMaxChunks = 31;  // the 5-bit source count
    static constexpr int kReportBlockWords = 6;

    // Converts the header's length field and, when the buffer holds the
    // whole packet, the packet's words of its type.
    CRtcpPacket(void* data, int len);
    virtual ~CRtcpPacket() {}

    CRtcpPacket(const CRtcpPacket&) = delete;
    CRtcpPacket& operator=(const CRtcpPacket&) = delete;

    void unpack_sr();
    void unpack_rr();
    void unpack_sdes();
    void unpack_bye();
    void unpack_app();

    int PacketType() const;
    // RC or SC: the low five bits of the first byte.
    int Count() const;
    // The length field, in 32-bit words less one.
    int LengthField() const;
    // Bytes the packet occupies, (length field + 1) * 4; 0 without a header.
    int Size() const;
    // The buffer holds the whole packet.
    bool IsComplete() const;
    // Bytes of the packet that lie inside the buffer: Size() when complete.
    int Extent() const;
    // Number of whole report blocks inside the packet and the buffer, at most
    // Count().
    int ReportBlocks(int firstByte) const;

    unsigned char* m_data;
    int m_length;
    rtcp_sdes_chunk m_chunks[kMaxChunks];
    int m_chunkCount;

private:
    // Converts up to `words` 32-bit words from byte 4, bounded by the packet
    // and the buffer (the unpack operations may be called on a cut packet).
    void ConvertWords(int words);
    // Records and converts one SDES chunk at `offset`; the next chunk's
    // offset, or -1 when the packet ends first.
    int UnpackChunk(int offset);
};

#endif
