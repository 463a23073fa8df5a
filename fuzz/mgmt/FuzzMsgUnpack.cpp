// Unpacks arbitrary bytes as one management message; the text is not
// NUL-terminated, so only the given length may be read.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "mgmt/SelfProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the slot count and whether a text buffer is declared.
    int valueCount = data[0] & 7;
    bool withText = (data[0] & 8) != 0;
    std::vector<char> text(data + 1, data + size);
    MFS_MSG_st msg;
    memset(&msg, 0, sizeof msg);
    int values[8] = {};
    char textBuffer[32];
    if (withText) {
        msg.text = textBuffer;
        msg.textSize = sizeof textBuffer;
    }
    MsgUnPack_Wrapper(&msg, values, valueCount, text.data(), static_cast<int>(text.size()));
    return 0;
}
