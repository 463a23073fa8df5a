// A queue of RTP/RTCP port pairs: each entry is the even base port P of the
// pair (P for RTP, P + 1 for RTCP). Entries are taken from the front and
// given back at the back, so the pair returned longest ago is reused first.
// CTcpPortPool and CUdpPortPool are this pool under their own names.
#ifndef SC_PORT_PAIR_POOL_H
#define SC_PORT_PAIR_POOL_H

#include <pthread.h>

#include <deque>

#include "Export.h"

// Exported because the two exported pools inherit every operation from it.
class SC_EXPORT CPortPairPool {
public:
    CPortPairPool();
    ~CPortPairPool();

    CPortPairPool(const CPortPairPool&) = delete;
    CPortPairPool& operator=(const CPortPairPool&) = delete;

    // Fills the pool with low, low + 2, ... below high, the first time only.
    int CreatePortPairs(unsigned short low, unsigned short high);
    // The front base port, or 0 when the pool is empty.
    unsigned short GetPortPair();
    // Appends `port` at the back; it is not checked against the range.
    int ResusePortPair(unsigned short port);

    unsigned short m_low;
    unsigned short m_high;
    std::deque<unsigned short> m_ports;
    // Recursive; guards m_ports, m_low, m_high and m_created. Innermost: held
    // only inside the operations above, which call nothing else under it.
    pthread_mutex_t m_lock;
    bool m_created;
};

#endif
