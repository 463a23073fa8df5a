// One libavcodec decoder (H.264 or JPEG) with the conversion of its pictures
// to packed RGB24 through libswscale. Pictures are bounded in size: the
// decoder refuses larger ones.
#ifndef RENDO_VIDEO_DECODER_H
#define RENDO_VIDEO_DECODER_H

#include <stddef.h>

#include <vector>

#include "RendoSdp.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

class CRendoVideoDecoder;

// Receives every picture a decoder yields.
class IRendoPictureSink {
public:
    virtual ~IRendoPictureSink() = default;
    // `picture` converts the picture while this call lasts; `ms` is the
    // time stamp given with the frame that produced it.
    virtual void OnPicture(const CRendoVideoDecoder& picture, long long ms) = 0;
};

class CRendoVideoDecoder {
public:
    static constexpr int kMaxSide = 4096;
    static constexpr long long kMaxPixels = 4096LL * 2304;

    CRendoVideoDecoder() = default;
    ~CRendoVideoDecoder();
    CRendoVideoDecoder(const CRendoVideoDecoder&) = delete;
    CRendoVideoDecoder& operator=(const CRendoVideoDecoder&) = delete;

    // Opens the decoder of `codec`; H.264 parameter sets (Annex B) go to it
    // before the first frame. False when libavcodec cannot open it.
    bool Open(RendoCodec codec, const std::vector<unsigned char>& parameterSets);
    // Decodes one whole frame (`size` bytes followed by zero padding) and
    // hands `sink` every picture that comes out. False when the decoder
    // refused the frame.
    bool Decode(const unsigned char* data, size_t size, long long ms, IRendoPictureSink& sink);
    // Forgets the reference pictures and any picture still held back.
    void Flush();

    // The picture being handed to a sink.
    int Width() const;
    int Height() const;
    // Writes it as packed RGB24 rows into `rgb` (Width*Height*3 bytes).
    bool ToRgb(unsigned char* rgb) const;

private:
    void Close();
    bool Drain(IRendoPictureSink& sink);

    AVCodecContext* m_context = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    mutable SwsContext* m_scaler = nullptr;
};

#endif
