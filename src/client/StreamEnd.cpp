/*
 * m_running, guarded by m_mutex, counts the expected threads. Leave decrements it and wakes
 * waiters at zero. WaitFor sleeps on the condition until the count is zero or the time runs out,
 * and refuses at once on one of the stream's own attached threads.
 */
#include "StreamEnd.h"

#include <chrono>

namespace {

// The stream the calling thread belongs to; null on a host thread.
thread_local const CStreamEnd* t_stream = nullptr;

}  // namespace

void CStreamEnd::Expect()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_running;
}

void CStreamEnd::Attach()
{
    t_stream = this;
}

void CStreamEnd::Leave()
{
    if (t_stream == this)
        t_stream = nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (--m_running == 0)
        m_left.notify_all();
}

bool CStreamEnd::WaitFor(int ms)
{
    // A thread that waited for itself would hold the count above zero for the whole wait.
    if (t_stream == this)
        return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_left.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_running == 0; });
}
