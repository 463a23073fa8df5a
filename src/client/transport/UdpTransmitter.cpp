/*
 * Sends and receives datagrams over one UDP socket. Open stores the ports, creates the socket with
 * a send timeout, fixes the destination address and binds the local port. SendPacket waits until
 * the socket is writable and then calls sendto. RecvPacket drops datagrams from senders other than
 * m_remoteAddr when that address is known. Each call fails with -1 when m_socket is not valid;
 * Close and the destructor reset it.
 */
#include "transport/UdpTransmitter.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>

#include "net/SocketUtil.h"

namespace {
const int kSendTimeoutSeconds = 3;
}

CUdpTransmitter::CUdpTransmitter()
    : m_localPort(0), m_remotePort(0), m_remoteAddr(0), m_socket(), m_destAddr(sockutil::MakeAddr(0, 0))
{
}

CUdpTransmitter::~CUdpTransmitter()
{
    Close();
}

int CUdpTransmitter::Open(int localPort, char const* /*addr*/, int remotePort, unsigned int remoteAddr)
{
    m_localPort = localPort;
    m_remotePort = remotePort;
    // A remote address of 0 leaves m_remoteAddr as it was, so receive filtering keeps any address
    // set by an earlier Open.
    if (remoteAddr != 0)
        m_remoteAddr = remoteAddr;
    m_socket = sockutil::Open(SOCK_DGRAM);
    if (!m_socket.Valid())
        return -1;
    // On failure the socket stays until Close or destruction.
    if (sockutil::SetTimeout(m_socket.Get(), SO_SNDTIMEO, kSendTimeoutSeconds) != 0)
        return -1;
    m_destAddr = sockutil::MakeAddr(remotePort, remoteAddr);
    if (sockutil::BindAny(m_socket.Get(), localPort) != 0) {
        m_socket.Reset();
        return -1;
    }
    return 0;
}

int CUdpTransmitter::Close()
{
    m_socket.Reset();
    return 0;
}

int CUdpTransmitter::SetBufferSize(int sendSize, int recvSize)
{
    return m_socket.Valid() ? sockutil::SetBuffers(m_socket.Get(), sendSize, recvSize) : -1;
}

int CUdpTransmitter::SendPacket(void* buf, int len)
{
    // The writability wait gets kSendTimeoutSeconds * 1000 = 3000 ms; if it fails, nothing is
    // sent.
    if (!m_socket.Valid() || len < 0 || !sockutil::WaitReady(m_socket.Get(), POLLOUT, kSendTimeoutSeconds * 1000))
        return -1;
    // MSG_NOSIGNAL keeps a failed send from raising SIGPIPE; the result is the sendto byte count
    // or -1.
    return static_cast<int>(sendto(m_socket.Get(), buf, static_cast<size_t>(len), MSG_NOSIGNAL,
                                   reinterpret_cast<const sockaddr*>(&m_destAddr), sizeof(m_destAddr)));
}

int CUdpTransmitter::RecvPacket(void* buf, int len)
{
    if (!m_socket.Valid() || len < 0)
        return -1;
    // The first receive may wait; after a dropped datagram only what is
    // already queued is looked at, so a foreign sender never blocks us.
    int flags = 0;
    for (;;) {
        sockaddr_in from;
        socklen_t fromLen = sizeof(from);
        ssize_t n = recvfrom(m_socket.Get(), buf, static_cast<size_t>(len), flags, reinterpret_cast<sockaddr*>(&from), &fromLen);
        // Errors return at once, and any sender is accepted while no remote address is known; both
        // addresses are in network order.
        if (n < 0 || m_remoteAddr == 0 || from.sin_addr.s_addr == m_remoteAddr)
            return static_cast<int>(n);
        flags = MSG_DONTWAIT;
    }
}
