/*
 * Implements the port-pair queue under m_lock, which each operation takes for its whole body.
 * CreatePortPairs fills the deque once; GetPortPair pops the front and ResusePortPair pushes at
 * the back.
 */
#include "player/PortPairPool.h"

#include <new>

#include "Syn.h"

CPortPairPool::CPortPairPool() : m_low(0), m_high(0), m_created(false)
{
    SpinLockInit(&m_lock, 4000);
}

CPortPairPool::~CPortPairPool()
{
    SpinFini(&m_lock);
}

int CPortPairPool::CreatePortPairs(unsigned short low, unsigned short high)
{
    CSpinGuard guard(&m_lock);
    // A second call is ignored and returns 0, even when it names a different range.
    if (m_created)
        return 0;
    m_low = low;
    m_high = high;
    m_ports.clear();
    try {
        // The int counter cannot wrap near 65535. Example: low 6000, high 6010 gives 6000, 6002,
        // 6004, 6006, 6008.
        for (int port = low; port < static_cast<int>(high); port += 2)
            m_ports.push_back(static_cast<unsigned short>(port));
    } catch (const std::bad_alloc&) {
        // m_created stays false, so a later call can try again.
        m_ports.clear();
        return -1;
    }
    m_created = true;
    return 0;
}

unsigned short CPortPairPool::GetPortPair()
{
    CSpinGuard guard(&m_lock);
    if (m_ports.empty())
        return 0;
    unsigned short port = m_ports.front();
    m_ports.pop_front();
    return port;
}

int CPortPairPool::ResusePortPair(unsigned short port)
{
    CSpinGuard guard(&m_lock);
    try {
        // Duplicates are not checked.
        m_ports.push_back(port);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}
