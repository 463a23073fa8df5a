// The tokenizer in both modes: the first byte picks the delimiter set (or
// word mode), the rest is scanned to its end. Every slice must lie inside
// the bytes, and the scan must make progress.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "rtspmsg/MimeScanner.h"
#include "rtspmsg/MimeStream.h"

namespace {

const char* const kSets[] = {nullptr, "\n", ":", ",", ";=", "=;", "-", " ", "=", ";"};

void Check(bool ok)
{
    if (!ok)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const char* delims = kSets[data[0] % (sizeof(kSets) / sizeof(kSets[0]))];
    std::vector<char> buf(data + 1, data + size);
    CMimeStream stream(buf.data(), static_cast<int>(buf.size()));
    CMimeScanner scanner(stream);
    char* const begin = buf.data();
    char* const end = begin + buf.size();
    for (size_t round = 0; round <= buf.size() + 1; ++round) {
        const int before = stream.pos;
        const CMimeToken t = scanner.next_token(delims);
        Check(stream.pos >= before && stream.pos <= stream.size);
        if (t.value != nullptr)
            Check(t.value >= begin && t.length >= 0 && t.value + t.length <= end);
        if (t.value == nullptr && t.type == CMimeToken::kEnd)
            return 0;
        // A word stopped by its first character leaves it unread.
        if (stream.pos == before && stream.read() == -1)
            return 0;
    }
    abort();  // no progress
}
