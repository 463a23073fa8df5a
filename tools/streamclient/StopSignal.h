// Ctrl-C (SIGINT) and SIGTERM as a stop request. Construct it first in
// main, before the library starts threads, so that every thread inherits the
// blocked signals and only Wait takes them.
#ifndef SC_CLI_STOP_SIGNAL_H
#define SC_CLI_STOP_SIGNAL_H

#include <signal.h>

class StopSignal {
public:
    StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    // Waits up to `ms` milliseconds; true once a stop was requested.
    bool Wait(int ms);
    bool Requested() const { return m_requested; }

private:
    sigset_t m_signals;
    bool m_requested = false;
};

#endif
