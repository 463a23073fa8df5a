// The real decoder of one port whose stream header is an SDP: RTP packets in,
// pictures out. It owns the depacketiser of the stream's codec, the
// libavcodec decoder and the packets of the pass being decoded. Only the
// play thread uses it, outside the engine's lock; the engine hands it the
// input of a port by swapping queues.
#ifndef RENDO_STREAM_DECODER_H
#define RENDO_STREAM_DECODER_H

#include <memory>

#include "RendoPacketQueue.h"
#include "RendoRtpDepacketizer.h"
#include "RendoSdp.h"
#include "RendoVideoDecoder.h"

class CRendoStreamDecoder : private IRendoFrameSink {
public:
    // A decoder for the stream `desc` describes; null when its codec cannot
    // be opened.
    static std::shared_ptr<CRendoStreamDecoder> Create(const RendoStreamDesc& desc);

    CRendoStreamDecoder(const CRendoStreamDecoder&) = delete;
    CRendoStreamDecoder& operator=(const CRendoStreamDecoder&) = delete;

    RendoCodec Codec() const { return m_codec; }
    // The packets of the next pass.
    CRendoPacketQueue& Work() { return m_work; }
    // The next packet does not follow the earlier ones (a reset or a stop):
    // the played time starts again at 0 and decoding at a key frame.
    void Restart();
    // Decodes every packet of Work() and empties it; pictures go to `sink`,
    // stamped with the played milliseconds of their RTP time. Returns the
    // number of packets.
    size_t Run(IRendoPictureSink& sink);

    unsigned long long FramesDropped() const { return m_depacketizer->FramesDropped(); }

private:
    explicit CRendoStreamDecoder(const RendoStreamDesc& desc);
    void OnFrame(const unsigned char* data, size_t size, long long rtpTime) override;

    const RendoCodec m_codec;
    const unsigned int m_clockRate;
    std::unique_ptr<CRendoRtpDepacketizer> m_depacketizer;
    CRendoVideoDecoder m_video;
    CRendoPacketQueue m_work;
    IRendoPictureSink* m_sink = nullptr;  // during Run
};

#endif
