// Arbitrary bytes into the message parser; any message is rendered with
// as_string and as_binary and the rendering parsed again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "rtspmsg/RtspMsg.h"
#include "rtspmsg/RtspMsgParser.h"
#include "rtspmsg/RtspTransport.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

std::unique_ptr<CRtspMsg> ParseCopy(const char* data, size_t size, int& len)
{
    // An exact-size heap copy, so that any read past the end is reported.
    std::vector<char> buf(data, data + size);
    CRtspMsgParser parser;
    len = static_cast<int>(size);
    std::unique_ptr<CRtspMsg> msg(parser.parse(buf.data(), len));
    Check(msg ? (len > 0 && len <= static_cast<int>(size)) : len == 0);
    return msg;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int len = 0;
    std::unique_ptr<CRtspMsg> msg = ParseCopy(reinterpret_cast<const char*>(data), size, len);
    if (!msg)
        return 0;

    std::string text;
    msg->as_string(text);
    std::vector<char> out(text.size() + 1);
    const int n = static_cast<int>(text.size());
    Check(msg->as_binary(out.data(), n + 1) == (text.empty() ? -1 : n));
    if (!text.empty()) {
        Check(memcmp(out.data(), text.data(), text.size()) == 0);
        Check(msg->as_binary(out.data(), n - 1) == -1);
    }

    // Walk everything the receiver reads.
    for (CRtspHeader* h = msg->GetFirstHeader(); h != nullptr; h = msg->GetNextHeader()) {
        CRtspTransport::GetServerPort(*h);
        CRtspTransport::GetTransType(*h);
        std::unique_ptr<CRtspHeader> copy(h->clone());
        std::string rendered;
        copy->as_string(rendered);
    }

    int again = 0;
    ParseCopy(text.data(), text.size(), again);
    return 0;
}
