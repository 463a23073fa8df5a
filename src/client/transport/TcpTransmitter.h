// Stream transmitter: a TCP socket bound to the client media port that
// connects to the server's media port.
#ifndef SC_TCP_TRANSMITTER_H
#define SC_TCP_TRANSMITTER_H

#include "net/SocketFd.h"
#include "transport/Transmitter.h"

class SC_EXPORT CTcpTransmitter : public CTransmitter {
public:
    CTcpTransmitter();
    ~CTcpTransmitter() override;

    CTcpTransmitter(const CTcpTransmitter&) = delete;
    CTcpTransmitter& operator=(const CTcpTransmitter&) = delete;

    // Local port, address text (ignored), remote port, remote address
    // (network order). A failed bind is printed, not treated as failure.
    int Open(int localPort, char const* addr, int remotePort, unsigned int remoteAddr);
    int Close();
    // Sizes the buffers of the socket and of an accepted connection; set
    // before Connect, the receive size also sets the window offered. A size
    // of 0 or less leaves that buffer. 0, or -1 without a socket or on failure.
    int SetBufferSize(int sendSize, int recvSize);

    // Sends on the accepted connection; -1 without one.
    int SendPacket(void* buf, int len) override;
    // Receives on the accepted connection when there is one, else on the
    // connected socket.
    int RecvPacket(void* buf, int len) override;
    trans_mode GetTransMode() override { return TRANS_MODE_TCP; }
    int GetHandle() override { return m_socket.Get(); }
    int Connect() override;
    // Server role: listens and waits about 6 s for one peer.
    int Accept() override;

    int m_localPort;
    int m_remotePort;
    unsigned int m_remoteAddr;
    CSocketFd m_socket;
    CSocketFd m_dataSocket;  // the accepted connection

private:
    int SetupAccepted();
};

#endif
