// The exported RendoInspect_* functions: a thin layer over the engine.
#include "RendoInspect.h"

#include "RendoEngine.h"

namespace {

// Every exported function goes through this one engine instance, so they all see the same ports,
// logs and failures.
CRendoEngine& Engine()
{
    return CRendoEngine::Instance();
}

}  // namespace

void RendoInspect_Reset(void)
{
    Engine().Reset();
}

int RendoInspect_GetPortInfo(int port, RendoPortInfo* info)
{
    return Engine().Describe(port, info);
}

int RendoInspect_CallLog(int port, char* buffer, int size)
{
    return Engine().CallLog(port, buffer, size);
}

int RendoInspect_CallCount(int port, const char* name)
{
    return Engine().CallCount(port, name);
}

void RendoInspect_SetFailure(int failures, int on)
{
    // Any nonzero `on` sets the bits. The conversion to unsigned keeps the mask's bit pattern, top
    // bit included.
    Engine().SetFailure(static_cast<unsigned>(failures), on != 0);
}

int RendoInspect_WaitFrames(int port, unsigned int count, int timeoutMs)
{
    // The engine's bool becomes 1 or 0 for C callers.
    return Engine().WaitFrames(port, count, timeoutMs) ? 1 : 0;
}

int RendoInspect_ThreadRunning(void)
{
    return Engine().ThreadRunning() ? 1 : 0;
}

int RendoInspect_PortsInUse(void)
{
    return Engine().PortsInUse();
}
