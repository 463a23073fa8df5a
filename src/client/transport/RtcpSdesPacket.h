// RTCP source description: the packet view under the name of its kind.
#ifndef SC_RTCP_SDES_PACKET_H
#define SC_RTCP_SDES_PACKET_H

#include "transport/RtcpPacket.h"

class SC_EXPORT CRtcpSdesPacket : public CRtcpPacket {
public:
    CRtcpSdesPacket(void* data, int len) : CRtcpPacket(data, len) {}
};

#endif
