// Reads from a stream header in SDP form what the decoder needs of the first
// video stream: its payload type, codec (H.264 or JPEG), RTP clock rate, the
// H.264 parameter sets of `sprop-parameter-sets` and a picture size given by
// `a=x-dimensions` or `a=framesize`. Anything else in the text is ignored.
#ifndef RENDO_SDP_H
#define RENDO_SDP_H

#include <stddef.h>

#include <vector>

#include "RendoInspect.h"

// Codec of a stream, as RendoPortInfo.codec gives it.
enum RendoCodec : int {
    kRendoCodecNone = RENDO_CODEC_NONE,
    kRendoCodecH264 = RENDO_CODEC_H264,
    kRendoCodecJpeg = RENDO_CODEC_JPEG,
};

struct RendoStreamDesc {
    RendoCodec codec = kRendoCodecNone;
    int payloadType = -1;
    unsigned int clockRate = 0;
    // H.264 parameter sets, each after an Annex B start code.
    std::vector<unsigned char> parameterSets;
    int width = 0;  // 0: not given
    int height = 0;
};

class CRendoSdp {
public:
    // Longest description read; a longer header is not taken for one.
    static constexpr size_t kMaxText = 64 * 1024;
    static constexpr size_t kMaxParameterSets = 4096;

    // Whether the header is an SDP text (it starts with "v=0" on a line of its own).
    static bool IsSdp(const unsigned char* header, size_t length);
    // Fills `desc` from the first video stream whose format is H.264 or JPEG;
    // false (desc untouched) when the header is no SDP or has no such stream.
    static bool Parse(const unsigned char* header, size_t length, RendoStreamDesc* desc);
};

#endif
