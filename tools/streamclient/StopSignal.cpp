#include "StopSignal.h"

#include <pthread.h>

#include <ctime>

StopSignal::StopSignal()
{
    sigemptyset(&m_signals);
    sigaddset(&m_signals, SIGINT);
    sigaddset(&m_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
}

bool StopSignal::Wait(int ms)
{
    if (m_requested)
        return true;
    timespec limit{ms / 1000, (ms % 1000) * 1000000L};
    int sig = sigtimedwait(&m_signals, nullptr, &limit);
    m_requested = sig == SIGINT || sig == SIGTERM;
    return m_requested;
}
