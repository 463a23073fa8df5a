// RTCP receiver report: the packet view under the name of its kind.
#ifndef SC_RTCP_RR_PACKET_H
#define SC_RTCP_RR_PACKET_H

#include "transport/RtcpPacket.h"

class SC_EXPORT CRtcpRRPacket : public CRtcpPacket {
public:
    CRtcpRRPacket(void* data, int len) : CRtcpPacket(data, len) {}
};

#endif
