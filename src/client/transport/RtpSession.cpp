/*
 * Opens the transmitter of the chosen mode through the base class. Once it is open, the sending
 * parameters are reset to a fresh random SSRC with sequence and timestamp 0. Receiving forwards
 * the transmitter's bytes.
 */
#include "transport/RtpSession.h"

#include "transport/NetOrder.h"
#include "transport/Transmitter.h"

CRtpSession::CRtpSession(trans_mode mode) : CSession(mode), m_rtpParam{0, 0, 0, 0, 0}, m_initialParam(0)
{
}

CRtpSession::~CRtpSession()
{
    Close();
}

int CRtpSession::Open(int localPort, char const* addr, int remotePort, unsigned int remoteAddr)
{
    if (!InitTransmitter(localPort, addr, remotePort, remoteAddr))
        return -1;
    // Runs only after a successful open, so a failed Open leaves m_rtpParam as it was.
    GenInitialParams(0, 0, 0);
    return 0;
}

int CRtpSession::RecvPacket(void* buf, int len, void** /*payload*/, int* /*payloadLen*/)
{
    return m_transmitter ? m_transmitter->RecvPacket(buf, len) : -1;
}

int CRtpSession::SendPacket(void* /*buf*/, int /*len*/)
{
    return 0;
}

uint32_t CRtpSession::GenInitialParams(int payloadType, int marker, int param)
{
    m_rtpParam.payload_type = payloadType;
    m_rtpParam.marker = marker;
    m_initialParam = param;
    m_rtpParam.ssrc = GetRandom32();
    m_rtpParam.seq = 0;
    m_rtpParam.timestamp = 0;
    return m_rtpParam.ssrc;
}

int CRtpSession::Close()
{
    // The destructor calls this, and the base destructor releases again; the second release finds
    // null.
    ReleaseTransmitter();
    return 0;
}
