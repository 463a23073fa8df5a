// RTCP sender report: the packet view under the name of its kind.
#ifndef SC_RTCP_SR_PACKET_H
#define SC_RTCP_SR_PACKET_H

#include "transport/RtcpPacket.h"

class SC_EXPORT CRtcpSRPacket : public CRtcpPacket {
public:
    CRtcpSRPacket(void* data, int len) : CRtcpPacket(data, len) {}
};

#endif
