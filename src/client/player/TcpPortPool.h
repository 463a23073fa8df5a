// Port pairs for sessions that carry RTP over TCP.
#ifndef SC_TCP_PORT_POOL_H
#define SC_TCP_PORT_POOL_H

#include "Export.h"
#include "player/PortPairPool.h"

class SC_EXPORT CTcpPortPool : public CPortPairPool {
};

#endif
