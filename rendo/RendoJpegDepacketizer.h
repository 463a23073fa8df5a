// JPEG over RTP (RFC 2435): gathers the scan data of a frame from its
// fragments (in order, each at its offset), then puts the JPEG headers in
// front (types 0 and 1, with restart markers as types 64 and 65; quantisation
// tables scaled from Q below 128, sent in band from 128 on) and ends it with
// EOI. Every frame is a key frame. Sides above 2040 come from the stream
// description, as the RTP header cannot carry them.
#ifndef RENDO_JPEG_DEPACKETIZER_H
#define RENDO_JPEG_DEPACKETIZER_H

#include "RendoJpegHeader.h"
#include "RendoRtpDepacketizer.h"

class CRendoJpegDepacketizer : public CRendoRtpDepacketizer {
public:
    // `width` and `height` stand in where a packet gives a side as 0.
    CRendoJpegDepacketizer(int payloadType, IRendoFrameSink& sink, int width = 0, int height = 0);

private:
    // What the first fragment of a frame tells about the whole frame.
    struct FrameInfo {
        int type;
        int q;
        int width;
        int height;
        int restartInterval;
    };

    bool AddPayload(const RendoRtpPacket& packet) override;
    bool Finish(bool* key) override;
    void ClearFrame() override;
    bool StartsFrame(const RendoRtpPacket& packet) const override;

    // Reads the quantisation table header and its tables; false when malformed.
    bool ReadTables(const unsigned char*& p, const unsigned char* end);

    const int m_defaultWidth;
    const int m_defaultHeight;
    bool m_started = false;  // the first fragment of the frame arrived
    FrameInfo m_info = {};
    size_t m_scanBytes = 0;
    RendoJpegTables m_tables = {};
    // In-band tables of a Q from 128 to 254, which later frames may omit.
    RendoJpegTables m_keptTables = {};
    int m_keptQ = -1;
};

#endif
