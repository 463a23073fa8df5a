// The control thread of a stream source: a heartbeat every 4 s or more while
// the source is in use (the standard profile's beat every half second), then
// the deletion of the source once it is stopped. Between beats it sleeps on
// the stop flag, so it costs nothing idle.
#include <memory>

#include "StreamEnd.h"
#include "Syn.h"
#include "rtsp/RtspSource.h"
#include "rtsp/WakeFlag.h"

void* CRtspSource::svc(void* arg)
{
    CRtspSource* source = static_cast<CRtspSource*>(arg);
    // Keep the flag alive beyond the source: the closer may still be inside
    // Set() when this thread deletes the source.
    std::shared_ptr<CWakeFlag> stop = source->m_stop;
    std::shared_ptr<CStreamEnd> end = source->m_end;
    end->Attach();
    for (;;) {
        unsigned int period = source->BeatPeriodMs();
        unsigned int since = GetTickTime() - source->m_lastBeat;
        if (since > period) {
            source->Beat(period);
            source->m_lastBeat = GetTickTime();
            since = 0;
        }
        if (stop->WaitFor(period + 1 - since))
            break;
    }
    // No operation of the source may still run on another thread's stack:
    // each holds the lock while it runs.
    { CSpinGuard wait(&source->m_lock); }
    delete source;
    end->Leave();
    return nullptr;
}

void CRtspSource::Beat(unsigned int period)
{
    CSpinGuard guard(&m_lock);
    if (period != BeatPeriodMs())
        return;
    if (!m_std) {
        HeartBeat();
    } else if (m_std->Beat()) {
        OnDisconnect();
    }
}
