/*
 * Wraps one libavcodec decoding context plus a reusable packet and frame. Open sets up the
 * context, and Close frees everything. Decode sends one frame's bytes and then drains every
 * picture that is ready into the sink. During that sink call, Width, Height and ToRgb read the
 * frame currently held, and ToRgb converts it through a libswscale context cached across calls.
 */
#include "RendoVideoDecoder.h"

#include <string.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace {

// The full-range ("J") formats as their plain twins, the range given apart.
AVPixelFormat PlainFormat(AVPixelFormat format, bool* fullRange)
{
    // libswscale receives the plain pixel format, and the full-range flag travels separately into
    // sws_setColorspaceDetails.
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        *fullRange = true;
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        *fullRange = true;
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        *fullRange = true;
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        *fullRange = true;
        return AV_PIX_FMT_YUV440P;
    default:
        return format;
    }
}

}  // namespace

CRendoVideoDecoder::~CRendoVideoDecoder()
{
    Close();
}

void CRendoVideoDecoder::Close()
{
    // Each free call here accepts null and resets its pointer, so Close works on a partly opened
    // or already closed decoder.
    sws_freeContext(m_scaler);
    m_scaler = nullptr;
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_context);
}

bool CRendoVideoDecoder::Open(RendoCodec codec, const std::vector<unsigned char>& parameterSets)
{
    Close();
    // Any codec other than H.264 looks up MJPEG, and the check on the next line then rejects
    // codecs that are neither.
    const AVCodec* decoder = avcodec_find_decoder(codec == kRendoCodecH264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_MJPEG);
    if (decoder == nullptr || (codec != kRendoCodecH264 && codec != kRendoCodecJpeg))
        return false;
    m_context = avcodec_alloc_context3(decoder);
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    if (m_context == nullptr || m_packet == nullptr || m_frame == nullptr) {
        Close();
        return false;
    }
    // One thread: pictures come out as their frames go in, in the caller's thread.
    m_context->thread_count = 1;
    // 4096 × 2304 = 9,437,184 pixels, the most libavcodec will allocate for a picture.
    m_context->max_pixels = kMaxPixels;
    if (!parameterSets.empty()) {
        // Extradata must be followed by zeroed padding bytes. If this allocation fails, the
        // decoder opens without the parameter sets.
        m_context->extradata = static_cast<uint8_t*>(av_mallocz(parameterSets.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (m_context->extradata != nullptr) {
            memcpy(m_context->extradata, parameterSets.data(), parameterSets.size());
            m_context->extradata_size = static_cast<int>(parameterSets.size());
        }
    }
    if (avcodec_open2(m_context, decoder, nullptr) < 0) {
        Close();
        return false;
    }
    return true;
}

bool CRendoVideoDecoder::Decode(const unsigned char* data, size_t size, long long ms, IRendoPictureSink& sink)
{
    // The cap exists because AVPacket::size is an int.
    if (m_context == nullptr || size > static_cast<size_t>(INT32_MAX))
        return false;
    // A packet without a buffer of its own: the decoder copies what it keeps.
    m_packet->data = const_cast<uint8_t*>(data);
    m_packet->size = static_cast<int>(size);
    // The milliseconds ride through the decoder as pts and come back on the frame that this packet
    // produces.
    m_packet->pts = ms;
    int sent = avcodec_send_packet(m_context, m_packet);
    // Clearing the borrowed pointer keeps the packet from referring to the caller's buffer after
    // this call.
    m_packet->data = nullptr;
    m_packet->size = 0;
    // Draining runs even when the send failed, so pictures already decoded still reach the sink.
    bool drained = Drain(sink);
    return sent >= 0 && drained;
}

bool CRendoVideoDecoder::Drain(IRendoPictureSink& sink)
{
    int result;
    while ((result = avcodec_receive_frame(m_context, m_frame)) == 0) {
        // Pictures whose width or height exceeds 4096 are unreferenced without reaching the sink.
        if (m_frame->width <= kMaxSide && m_frame->height <= kMaxSide) {
            long long ms = m_frame->pts != AV_NOPTS_VALUE ? m_frame->pts : m_frame->best_effort_timestamp;
            sink.OnPicture(*this, ms);
        }
        av_frame_unref(m_frame);
    }
    // EAGAIN means the decoder needs more input and EOF means it is flushed; both are normal. Any
    // other code is a failure.
    return result == AVERROR(EAGAIN) || result == AVERROR_EOF;
}

void CRendoVideoDecoder::Flush()
{
    if (m_context != nullptr)
        avcodec_flush_buffers(m_context);
}

int CRendoVideoDecoder::Width() const
{
    return m_frame != nullptr ? m_frame->width : 0;
}

int CRendoVideoDecoder::Height() const
{
    return m_frame != nullptr ? m_frame->height : 0;
}

bool CRendoVideoDecoder::ToRgb(unsigned char* rgb) const
{
    if (m_frame == nullptr || m_frame->data[0] == nullptr || rgb == nullptr)
        return false;
    const int w = m_frame->width;
    const int h = m_frame->height;
    // Starts from the frame's own range; PlainFormat then forces it to full range for the J
    // formats.
    bool fullRange = m_frame->color_range == AVCOL_RANGE_JPEG;
    AVPixelFormat format = PlainFormat(static_cast<AVPixelFormat>(m_frame->format), &fullRange);
    m_scaler = sws_getCachedContext(m_scaler, w, h, format, w, h, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr,
                                    nullptr);
    if (m_scaler == nullptr)
        return false;
    // An unspecified colorspace uses the library default coefficients.
    int space = m_frame->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : m_frame->colorspace;
    // The output is full-range RGB with brightness 0. Contrast and saturation are 1 << 16, which
    // is 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(m_scaler, sws_getCoefficients(space), fullRange ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    uint8_t* planes[4] = {rgb, nullptr, nullptr, nullptr};
    // Rows are tightly packed: a width of 640 gives a stride of 1920 bytes.
    int strides[4] = {w * 3, 0, 0, 0};
    // Succeeds only when all h rows were written.
    return sws_scale(m_scaler, m_frame->data, m_frame->linesize, 0, h, planes, strides) == h;
}
