// The control thread of a stream source: a heartbeat every 4 s or more while
// the source is in use, then the deletion of the source once it is stopped.
// Between heartbeats it sleeps on the stop flag, so it costs nothing idle.
#include <memory>

#include "Syn.h"
#include "rtsp/RtspSource.h"
#include "rtsp/WakeFlag.h"

namespace {
const unsigned int kBeatPeriodMs = 4000;
}  // namespace

void* CRtspSource::svc(void* arg)
{
    CRtspSource* source = static_cast<CRtspSource*>(arg);
    // Keep the flag alive beyond the source: the closer may still be inside
    // Set() when this thread deletes the source.
    std::shared_ptr<CWakeFlag> stop = source->m_stop;
    for (;;) {
        unsigned int since = GetTickTime() - source->m_lastBeat;
        if (since > kBeatPeriodMs) {
            source->HeartBeat();
            source->m_lastBeat = GetTickTime();
            since = 0;
        }
        if (stop->WaitFor(kBeatPeriodMs + 1 - since))
            break;
    }
    // No operation of the source may still run on another thread's stack:
    // each holds the lock while it runs.
    { CSpinGuard wait(&source->m_lock); }
    delete source;
    return nullptr;
}
