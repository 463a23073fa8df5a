// When the threads of one stream have made their last host call. A stream's
// threads are detached and delete what they own as they leave; a stopper that
// must not return while one of them may still call the host waits here.
//
// The creator calls Expect() before it starts a thread (Leave() itself when
// the start fails); the thread calls Attach() first and Leave() last. A wait
// made on one of the stream's own threads returns at once: a host callback
// that stops its own stream cannot wait for itself.
#ifndef SC_STREAM_END_H
#define SC_STREAM_END_H

#include <condition_variable>
#include <mutex>

#include "Export.h"

class SC_EXPORT CStreamEnd {
public:
    void Expect();
    void Attach();
    void Leave();
    // Waits up to `ms` milliseconds for every expected thread to leave; true
    // when none runs, false on one of them or when the time ran out.
    bool WaitFor(int ms);
    // The wait a stopper makes: a stopped stream's threads end within
    // milliseconds unless a host callback still runs; one that waits for
    // the stopper itself (a host lock held across the stop) is given up on.
    bool WaitAfterStop() { return WaitFor(kStopWaitMs); }

    static constexpr int kStopWaitMs = 2000;

private:
    std::mutex m_mutex;
    std::condition_variable m_left;
    int m_running = 0;
};

#endif
