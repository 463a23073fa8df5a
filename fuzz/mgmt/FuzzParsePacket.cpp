// Feeds the same bytes to the frame reassembly in chunks whose sizes the
// input chooses; every chunk is an exact-size copy so any over-read shows.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <vector>

#include "mgmt/MFClient.h"

namespace {

int Touch(MF_LOG_ITEM* item, int, void* user)
{
    int sum = 0;
    for (int i = 0; i < item->textLength; ++i)
        sum += item->text[i];
    *static_cast<int*>(user) += sum;
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // Header: number of chunk sizes, then the sizes; the rest is the stream.
    size_t cuts = data[0] % 8;
    if (size < 1 + cuts)
        return 0;
    const uint8_t* sizes = data + 1;
    const uint8_t* stream = data + 1 + cuts;
    size_t left = size - 1 - cuts;

    std::unique_ptr<MF_CLIENT> client(new MF_CLIENT());
    client->m_socket = -1;
    int sum = 0;
    client->m_logCallBack = Touch;
    client->m_logUser = &sum;
    for (size_t i = 0; left > 0; ++i) {
        size_t n = (cuts == 0) ? left : static_cast<size_t>(sizes[i % cuts]) * 4 + 1;
        if (n > left)
            n = left;
        std::vector<char> chunk(stream, stream + n);
        parsePacket(client.get(), chunk.data(), static_cast<int>(chunk.size()));
        stream += n;
        left -= n;
    }
    return 0;
}
