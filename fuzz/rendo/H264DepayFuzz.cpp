// H.264 depacketiser on fuzzed RTP packet sequences.
#include "DepayFuzz.h"
#include "RendoH264Depacketizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return depayfuzz::Run<CRendoH264Depacketizer>(data, size, 96);
}
