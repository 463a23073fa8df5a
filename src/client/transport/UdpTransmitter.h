// Datagram transmitter: one UDP socket bound to the client media port.
#ifndef SC_UDP_TRANSMITTER_H
#define SC_UDP_TRANSMITTER_H

#include <netinet/in.h>

#include "net/SocketFd.h"
#include "transport/Transmitter.h"

class SC_EXPORT CUdpTransmitter : public CTransmitter {
public:
    CUdpTransmitter();
    ~CUdpTransmitter() override;

    CUdpTransmitter(const CUdpTransmitter&) = delete;
    CUdpTransmitter& operator=(const CUdpTransmitter&) = delete;

    // Local port, address text (ignored), remote port, remote address
    // (network order; 0 = unknown). 0 or -1.
    int Open(int localPort, char const* addr, int remotePort, unsigned int remoteAddr);
    int Close();
    // Sizes the socket's buffers (see sockutil::SetReceiveBuffer); a size of
    // 0 or less leaves that buffer. 0, or -1 without a socket or on failure.
    int SetBufferSize(int sendSize, int recvSize);

    int SendPacket(void* buf, int len) override;
    // Receives one datagram. When the server's address is known, datagrams
    // from any other sender are dropped; if only such datagrams were waiting
    // the result is -1 with errno EAGAIN.
    int RecvPacket(void* buf, int len) override;
    trans_mode GetTransMode() override { return TRANS_MODE_UDP; }
    int GetHandle() override { return m_socket.Get(); }
    int Connect() override { return 0; }
    int Accept() override { return 0; }

    int m_localPort;
    int m_remotePort;
    unsigned int m_remoteAddr;
    CSocketFd m_socket;
    sockaddr_in m_destAddr;
};

#endif
