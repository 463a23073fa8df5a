// The "Transport" header. Its getters read only the first value, so the
// static forms serve any header, such as a parsed plain CRtspHeader.
#ifndef SC_RTSPMSG_RTSPTRANSPORT_H
#define SC_RTSPMSG_RTSPTRANSPORT_H

#include "Export.h"
#include "rtspmsg/RtspHeader.h"

class SC_EXPORT CRtspTransport : public CRtspHeader {
public:
    CRtspTransport();
    ~CRtspTransport() override;

    // Number that starts "client_port" / "server_port" (5000 for 5000-5001),
    // kept in 16 bits; 0 without a first value or without the parameter.
    unsigned short GetClientPort() const { return GetClientPort(*this); }
    unsigned short GetServerPort() const { return GetServerPort(*this); }
    // 0 without a first value; else 0 with "unicast", 1 without it.
    int GetTransType() const { return GetTransType(*this); }
    // 1 when the first value has a parameter named "RTP/AVP/TCP", else 0.
    int GetTransProtocol() const { return GetTransProtocol(*this); }

    static unsigned short GetClientPort(const CRtspHeader& h);
    static unsigned short GetServerPort(const CRtspHeader& h);
    static int GetTransType(const CRtspHeader& h);
    static int GetTransProtocol(const CRtspHeader& h);
};

#endif
