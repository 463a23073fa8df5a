// The SDP reader of the decoder on arbitrary headers; what it finds must be
// consistent.
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "RendoSdp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<unsigned char> exact(data, data + size);  // a read past the end is caught
    RendoStreamDesc desc;
    if (!CRendoSdp::Parse(exact.data(), exact.size(), &desc))
        return 0;
    bool known = desc.codec == kRendoCodecH264 || desc.codec == kRendoCodecJpeg;
    if (!known || desc.payloadType < 0 || desc.payloadType > 127 || desc.clockRate == 0 ||
        desc.parameterSets.size() > CRendoSdp::kMaxParameterSets || desc.width < 0 || desc.height < 0 ||
        (desc.codec == kRendoCodecJpeg && !desc.parameterSets.empty()))
        abort();
    return 0;
}
