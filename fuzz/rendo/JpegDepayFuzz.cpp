// JPEG depacketiser on fuzzed RTP packet sequences.
#include "DepayFuzz.h"
#include "RendoJpegDepacketizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return depayfuzz::Run<CRendoJpegDepacketizer>(data, size, 26);
}
