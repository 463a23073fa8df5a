// Two UDP sockets bound to a free even port P (RTP) and P + 1 (RTCP), as a
// standard RTSP SETUP names them in "client_port=P-(P+1)".
#ifndef SC_UDP_PORT_PAIR_H
#define SC_UDP_PORT_PAIR_H

#include "Export.h"
#include "net/SocketFd.h"

class SC_EXPORT CUdpPortPair {
public:
    CUdpPortPair() = default;
    ~CUdpPortPair();
    CUdpPortPair(const CUdpPortPair&) = delete;
    CUdpPortPair& operator=(const CUdpPortPair&) = delete;

    // Binds a pair the system has free; false when none was found in a few
    // tries (nothing stays open then).
    bool Open();

    unsigned short RtpPort() const { return m_port; }
    int RtpSocket() const { return m_rtp.Get(); }
    int RtcpSocket() const { return m_rtcp.Get(); }

private:
    void Close();
    // Binds `fd` to `port` (0: any); the port bound, or 0.
    static unsigned short Bind(int fd, unsigned short port);

    CSocketFd m_rtp;
    CSocketFd m_rtcp;
    unsigned short m_port = 0;
};

#endif
