// Unpacks arbitrary bytes as an RTP packet; the payload it reports must lie
// inside the buffer.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "transport/RtpPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    // An exact-size copy, so that any read past the end is caught.
    std::unique_ptr<unsigned char[]> buf(new unsigned char[size > 0 ? size : 1]);
    memcpy(buf.get(), data, size);
    CRtpPacket packet(buf.get(), static_cast<int>(size));
    rtp_packet_result* r = packet.unpack();
    if (r != nullptr) {
        unsigned char* payload = static_cast<unsigned char*>(r->data);
        if (payload < buf.get() || r->length < 0 || payload + r->length > buf.get() + size)
            abort();
        // A second pass over the converted header must stay inside as well.
        CRtpPacket again(buf.get(), static_cast<int>(size));
        again.unpack();
    }
    return 0;
}
