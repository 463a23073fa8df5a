/*
 * Reads fields of a Transport header from its first value only. Ports come from the leading number
 * of the client_port or server_port parameter. The delivery kind and protocol come from whether a
 * named parameter is present. The static forms work on any CRtspHeader.
 */
#include "rtspmsg/RtspTransport.h"

#include "rtspmsg/DecimalText.h"

namespace {

const CRtspParameter* FirstValueParameter(const CRtspHeader& h, const char* name)
{
    const CRtspHeaderValue* v = h.GetHeaderValue();
    return v != nullptr ? v->GetParameter(name) : nullptr;
}

unsigned short PortParameter(const CRtspHeader& h, const char* name)
{
    const CRtspParameter* p = FirstValueParameter(h, name);
    // A value of "5000-5001" gives 5000; an absent parameter or first value gives 0.
    return p != nullptr ? rtspmsg::LeadingNumber16(p->m_value.c_str()) : 0;
}

}  // namespace

CRtspTransport::CRtspTransport() : CRtspHeader("Transport")
{
}

CRtspTransport::~CRtspTransport() = default;

unsigned short CRtspTransport::GetClientPort(const CRtspHeader& h)
{
    return PortParameter(h, "client_port");
}

unsigned short CRtspTransport::GetServerPort(const CRtspHeader& h)
{
    return PortParameter(h, "server_port");
}

int CRtspTransport::GetTransType(const CRtspHeader& h)
{
    if (h.GetHeaderValue() == nullptr)
        return 0;
    // A first value that lacks "unicast" counts as 1, even when it names no delivery mode at all.
    return FirstValueParameter(h, "unicast") != nullptr ? 0 : 1;
}

int CRtspTransport::GetTransProtocol(const CRtspHeader& h)
{
    // No first value also gives 0.
    return FirstValueParameter(h, "RTP/AVP/TCP") != nullptr ? 1 : 0;
}
