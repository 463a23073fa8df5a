/*
 * Joins a codec-specific depacketiser to the video decoder. Create builds the depacketiser and
 * opens m_video. Run feeds every queued packet of m_work through the depacketiser, and each frame
 * it completes comes back to OnFrame, which turns RTP time into milliseconds and decodes into the
 * sink of the current Run. m_sink is set only for the length of Run.
 */
#include "RendoStreamDecoder.h"

#include "RendoH264Depacketizer.h"
#include "RendoJpegDepacketizer.h"

std::shared_ptr<CRendoStreamDecoder> CRendoStreamDecoder::Create(const RendoStreamDesc& desc)
{
    if (desc.clockRate == 0 || (desc.codec != kRendoCodecH264 && desc.codec != kRendoCodecJpeg))
        return nullptr;
    std::shared_ptr<CRendoStreamDecoder> decoder(new CRendoStreamDecoder(desc));
    // A decoder that cannot open gives null, as an unknown codec does.
    if (!decoder->m_video.Open(desc.codec, desc.parameterSets))
        return nullptr;
    return decoder;
}

CRendoStreamDecoder::CRendoStreamDecoder(const RendoStreamDesc& desc)
    : m_codec(desc.codec), m_clockRate(desc.clockRate)
{
    IRendoFrameSink& frames = *this;
    if (desc.codec == kRendoCodecH264)
        m_depacketizer = std::make_unique<CRendoH264Depacketizer>(desc.payloadType, frames);
    else
        m_depacketizer = std::make_unique<CRendoJpegDepacketizer>(desc.payloadType, frames, desc.width, desc.height);
}

void CRendoStreamDecoder::Restart()
{
    m_depacketizer->Restart();
    m_video.Flush();
}

size_t CRendoStreamDecoder::Run(IRendoPictureSink& sink)
{
    m_sink = &sink;
    const unsigned char* packet = nullptr;
    size_t size = 0;
    size_t count = 0;
    for (; m_work.Next(&packet, &size); ++count)
        m_depacketizer->Push(packet, size);
    // The work queue is emptied after each pass.
    m_work.Clear();
    m_sink = nullptr;
    return count;
}

void CRendoStreamDecoder::OnFrame(const unsigned char* data, size_t size, long long rtpTime)
{
    // At a 90000 clock, rtpTime 180000 gives 2000 ms.
    long long ms = rtpTime * 1000 / static_cast<long long>(m_clockRate);
    m_video.Decode(data, size, ms, *m_sink);
}
