// RTCP application-defined packet: the packet view under the name of its kind.
#ifndef SC_RTCP_APP_PACKET_H
#define SC_RTCP_APP_PACKET_H

#include "transport/RtcpPacket.h"

class SC_EXPORT CRtcpAppPacket : public CRtcpPacket {
public:
    CRtcpAppPacket(void* data, int len) : CRtcpPacket(data, len) {}
};

#endif
