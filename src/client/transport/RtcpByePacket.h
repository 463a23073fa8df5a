// RTCP goodbye: the packet view under the name of its kind.
#ifndef SC_RTCP_BYE_PACKET_H
#define SC_RTCP_BYE_PACKET_H

#include "transport/RtcpPacket.h"

class SC_EXPORT CRtcpByePacket : public CRtcpPacket {
public:
    CRtcpByePacket(void* data, int len) : CRtcpPacket(data, len) {}
};

#endif
