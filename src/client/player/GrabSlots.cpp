#include "player/GrabSlots.h"

#include <string.h>

#include <atomic>
#include <mutex>
#include <new>

#include "StreamClient.h"
#include "Syn.h"
#include "render/RendoLib.h"

namespace {

const int kGrabPolls = 100;
const unsigned int kGrabPollMs = 200;

// The path buffers live until the process ends: the decoder's thread may call
// grabpic at any time, also while the library is being unloaded.
char* g_pGrabPicFile[kGrabSlots];
unsigned short g_bPicType[kGrabSlots];
// Set by grabpic on the decoder's thread, polled by the grabbing host thread.
std::atomic<unsigned char> g_bHasGrab[kGrabSlots];
// Guards the path and type of one slot: a new grab may rewrite them while a
// callback left registered by an earlier grab on the slot reads them.
// Innermost: nothing is called while it is held.
std::mutex g_grabSlotLock[kGrabSlots];

struct GrabTarget {
    char path[kGrabPathMax + 1];
    unsigned short type;
    bool hasPath;
};

// A copy of the slot's request, so that the picture is written unlocked.
GrabTarget ReadSlot(int slot)
{
    GrabTarget target;
    std::lock_guard<std::mutex> guard(g_grabSlotLock[slot]);
    target.type = g_bPicType[slot];
    target.hasPath = g_pGrabPicFile[slot] != nullptr;
    if (target.hasPath)
        memcpy(target.path, g_pGrabPicFile[slot], sizeof(target.path));
    return target;
}

bool WriteSlot(int slot, const char* path, size_t length, unsigned short type)
{
    std::lock_guard<std::mutex> guard(g_grabSlotLock[slot]);
    if (g_pGrabPicFile[slot] == nullptr)
        return false;
    memcpy(g_pGrabPicFile[slot], path, length + 1);
    g_bPicType[slot] = type;
    g_bHasGrab[slot].store(0);
    return true;
}

}  // namespace

int InitGrabSlots()
{
    int rc = 0;
    for (int slot = 0; slot < kGrabSlots; ++slot) {
        std::lock_guard<std::mutex> guard(g_grabSlotLock[slot]);
        g_bPicType[slot] = GRAB_PIC_BMP;
        g_bHasGrab[slot].store(0);
        if (g_pGrabPicFile[slot] == nullptr)
            g_pGrabPicFile[slot] = new (std::nothrow) char[kGrabPathMax + 1]();
        if (g_pGrabPicFile[slot] == nullptr)
            rc = -1;
    }
    return rc;
}

int GrabFromChannel(int channel, const char* path, unsigned short type)
{
    if (channel < 0 || path == nullptr)
        return -1;
    size_t length = strnlen(path, kGrabPathMax + 1);
    int slot = channel % kGrabSlots;
    if (length > static_cast<size_t>(kGrabPathMax) || !WriteSlot(slot, path, length, type))
        return -1;
    if (CRendoLib::Instance().Rendo_SetDisplayCallBack(channel, grabpic) == 0)
        return -1;
    for (int i = 0; i < kGrabPolls && g_bHasGrab[slot].load() == 0; ++i)
        MF_Sleep(kGrabPollMs);
    return 0;
}

void grabpic(int port, char* buffer, int size, int width, int height, int /*stamp*/, int type, int /*reserved*/)
{
    if (port < 0)
        return;
    int slot = port % kGrabSlots;
    GrabTarget target = ReadSlot(slot);
    CRendoLib& rendo = CRendoLib::Instance();
    if (target.hasPath && target.type == GRAB_PIC_BMP)
        rendo.Rendo_ConvertToBmpFile(buffer, size, width, height, type, target.path);
    else if (target.hasPath && target.type == GRAB_PIC_JPEG)
        rendo.Rendo_ConvertToJpegFile(buffer, size, width, height, type, target.path);
    rendo.Rendo_SetDisplayCallBack(port, nullptr);
    g_bHasGrab[slot].store(1);
}
