// H.264 over RTP (RFC 6184, non-interleaved mode): single NAL unit packets,
// STAP-A aggregates and FU-A fragments become one Annex B access unit per
// frame (a start code before every NAL unit). A frame is a key frame when it
// holds an IDR slice.
#ifndef RENDO_H264_DEPACKETIZER_H
#define RENDO_H264_DEPACKETIZER_H

#include "RendoRtpDepacketizer.h"

class CRendoH264Depacketizer : public CRendoRtpDepacketizer {
public:
    CRendoH264Depacketizer(int payloadType, IRendoFrameSink& sink) : CRendoRtpDepacketizer(payloadType, sink) {}

private:
    bool AddPayload(const RendoRtpPacket& packet) override;
    bool Finish(bool* key) override;
    void ClearFrame() override;
    // An access unit delimiter, alone or first in an aggregate, begins a frame.
    bool StartsFrame(const RendoRtpPacket& packet) const override;

    bool AddNal(const unsigned char* nal, size_t size);
    bool AddAggregate(const unsigned char* payload, size_t size);
    bool AddFragment(const unsigned char* payload, size_t size);

    bool m_inFragment = false;  // an FU-A started and has not ended
    bool m_key = false;
};

#endif
