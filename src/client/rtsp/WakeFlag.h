// A stop flag that a sleeping thread can wait on. Shared between a stream
// source and its control thread, so that setting it stays safe while the
// thread deletes the source.
#ifndef SC_WAKE_FLAG_H
#define SC_WAKE_FLAG_H

#include <condition_variable>
#include <mutex>

class CWakeFlag {
public:
    // Sets the flag and wakes the waiting thread.
    void Set();
    bool IsSet();
    // Sleeps up to `ms` milliseconds or until the flag is set; returns the flag.
    bool WaitFor(unsigned int ms);

private:
    // Guards m_set; held only inside the three operations.
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_set = false;
};

#endif
