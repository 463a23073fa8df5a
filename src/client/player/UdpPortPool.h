// Port pairs for sessions that carry RTP over UDP.
#ifndef SC_UDP_PORT_POOL_H
#define SC_UDP_PORT_POOL_H

#include "Export.h"
#include "player/PortPairPool.h"

class SC_EXPORT CUdpPortPool : public CPortPairPool {
};

#endif
