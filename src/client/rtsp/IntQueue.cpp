/*
 * A ring-buffer queue whose every operation takes m_lock; size() is called again inside front,
 * pop_front and push_back while the lock is already held.
 */
#include "rtsp/IntQueue.h"

#include "Syn.h"

CIntQueue::CIntQueue() : m_head(0), m_tail(0)
{
    SpinLockInit(&m_lock, 4000);
}

CIntQueue::~CIntQueue()
{
    SpinFini(&m_lock);
}

unsigned int CIntQueue::size()
{
    CSpinGuard guard(&m_lock);
    if (m_head <= m_tail)
        return static_cast<unsigned int>(m_tail - m_head);
    // Wrapped ring: head 498 and tail 2 give 2 + 500 - 498 = 4 values, in slots 499, 0, 1 and 2.
    return static_cast<unsigned int>(m_tail + kSlots - m_head);
}

int CIntQueue::front()
{
    CSpinGuard guard(&m_lock);
    if (size() == 0)
        return 0;
    return m_items[(m_head + 1) % kSlots];
}

int CIntQueue::pop_front()
{
    CSpinGuard guard(&m_lock);
    if (size() != 0)
        m_head = (m_head + 1) % kSlots;
    return 0;
}

bool CIntQueue::push_back(int value)
{
    CSpinGuard guard(&m_lock);
    if (size() == kSlots - 1)
        return false;
    m_tail = (m_tail + 1) % kSlots;
    m_items[m_tail] = value;
    return true;
}

void CIntQueue::clear()
{
    CSpinGuard guard(&m_lock);
    m_head = m_tail;
}
