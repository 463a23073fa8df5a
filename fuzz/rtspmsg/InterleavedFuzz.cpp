// Arbitrary bytes as a control connection carrying interleaved media. The
// units read must not depend on how the bytes arrive: the stream is read
// whole, and again cut at a point the input picks, byte by byte after it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "rtspmsg/InterleavedReader.h"
#include "rtspmsg/RtspMsg.h"

namespace {

using Step = CInterleavedReader::Step;

void Check(bool ok)
{
    if (!ok)
        abort();
}

// Every unit and the final verdict, as text.
struct Trace {
    std::vector<std::string> units;
    Step last = Step::kNeedMore;
};

void Drain(CInterleavedReader& reader, Trace& trace)
{
    for (;;) {
        const Step step = reader.Next();
        if (step == Step::kFrame) {
            Check(reader.PayloadSize() <= 65535);
            trace.units.push_back("F" + std::to_string(reader.Channel()) + ":" +
                                  std::string(reinterpret_cast<const char*>(reader.Payload()), reader.PayloadSize()));
        } else if (step == Step::kMessage) {
            std::unique_ptr<CRtspMsg> msg = reader.TakeMessage();
            Check(msg != nullptr && msg->m_contentLength >= 0 &&
                  static_cast<size_t>(msg->m_contentLength) <= CInterleavedReader::kMaxMessage);
            std::string text;
            msg->as_string(text);
            trace.units.push_back("M" + std::to_string(msg->m_method) + ":" + text);
        } else {
            trace.last = step;
            return;
        }
    }
}

Trace Read(const std::vector<char>& bytes, size_t cut)
{
    CInterleavedReader reader;
    Trace trace;
    size_t at = 0;
    while (at < bytes.size() && trace.last != Step::kMalformed) {
        const size_t want = at < cut ? cut - at : 1;
        const size_t n = reader.Append(bytes.data() + at, std::min(want, bytes.size() - at));
        Check(n > 0);
        at += n;
        Drain(reader, trace);
    }
    return trace;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t cut = data[0] % (size < 64 ? size : 64);
    const std::vector<char> bytes(data + 1, data + size);
    const Trace whole = Read(bytes, bytes.size());
    const Trace pieces = Read(bytes, cut);
    Check(whole.units == pieces.units && whole.last == pieces.last);
    return 0;
}
