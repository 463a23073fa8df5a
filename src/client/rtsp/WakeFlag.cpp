/*
 * A flag under a mutex with a condition variable: Set wakes every waiter, and WaitFor returns as
 * soon as the flag is set or its time runs out.
 */
#include "rtsp/WakeFlag.h"

#include <chrono>

void CWakeFlag::Set()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_set = true;
    m_cond.notify_all();
}

bool CWakeFlag::IsSet()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_set;
}

bool CWakeFlag::WaitFor(unsigned int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_set; });
    return m_set;
}
