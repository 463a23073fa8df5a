// The RTP session a transport wrapper opens for each stream. The receive
// path hands the transmitter's bytes on untouched, header included.
#ifndef SC_RTP_SESSION_H
#define SC_RTP_SESSION_H

#include <stdint.h>

#include "transport/RtpPacket.h"
#include "transport/Session.h"

class SC_EXPORT CRtpSession : public CSession {
public:
    explicit CRtpSession(trans_mode mode);
    ~CRtpSession() override;

    // Local port, address text, remote port, remote address; 0 or -1.
    int Open(int localPort, char const* addr, int remotePort, unsigned int remoteAddr);
    // Exactly what the transmitter received; the last two are unused.
    int RecvPacket(void* buf, int len, void** payload, int* payloadLen);
    // Sends nothing.
    int SendPacket(void* buf, int len);
    uint32_t GenInitialParams(int payloadType, int marker, int param);
    int Close();

    rtp_param m_rtpParam;
    int m_initialParam;           // set by GenInitialParams, read by nobody
};

#endif
