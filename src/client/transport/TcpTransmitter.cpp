/*
 * Holds one TCP socket that either connects out to the stored remote media port or listens and
 * accepts one peer, whose connection becomes the data socket. Open must run first: it stores the
 * ports and address, creates the socket with address reuse, 3 s send and receive timeouts and a 5
 * s linger, and binds the local port. Sends go only through an accepted connection, while receives
 * fall back to the socket itself. Close, also run by the destructor, drops both sockets.
 */
#include "transport/TcpTransmitter.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <sys/socket.h>

#include "Log.h"
#include "net/SocketUtil.h"

namespace {

// Seconds for the socket timeouts; the polls in SendPacket and Connect use it times 1000, so 3000
// ms.
const int kTimeoutSeconds = 3;
const int kLingerSeconds = 5;
const int kAcceptAttempts = 30;
const int kAcceptPauseMs = 200;

}  // namespace

CTcpTransmitter::CTcpTransmitter() : m_localPort(0), m_remotePort(0), m_remoteAddr(0), m_socket(), m_dataSocket()
{
}

CTcpTransmitter::~CTcpTransmitter()
{
    Close();
}

int CTcpTransmitter::Open(int localPort, char const* /*addr*/, int remotePort, unsigned int remoteAddr)
{
    m_localPort = localPort;
    m_remotePort = remotePort;
    m_remoteAddr = remoteAddr;
    m_socket = sockutil::Open(SOCK_STREAM);
    if (!m_socket.Valid()) {
        CLog::Printf(CLog::kError, "kqv------------CTcpTransmitter socket failed.\n");
        return -1;
    }
    int fd = m_socket.Get();
    if (sockutil::SetReuseAddr(fd) != 0) {
        CLog::Printf(CLog::kError, "kqv------------CTcpTransmitter setsockopt SO_REUSEADDR failed.\n");
        return -1;
    }
    if (sockutil::SetTimeout(fd, SO_SNDTIMEO, kTimeoutSeconds) != 0 ||
        sockutil::SetTimeout(fd, SO_RCVTIMEO, kTimeoutSeconds) != 0) {
        CLog::Printf(CLog::kError, "kqv------------CTcpTransmitter setsockopt SO_SNDTIMEO failed.\n");
        return -1;
    }
    // A failed linger setting is only logged, like a failed bind, and Open still returns 0.
    CLog::Printf(CLog::kInfo, "kqv--------CTcpTransmitter setsockopt SO_LINGER return %d.\n", sockutil::SetLinger(fd, kLingerSeconds));
    CLog::Printf(CLog::kInfo, "kqv--------CTcpTransmitter bind return %d.\n", sockutil::BindAny(fd, localPort));
    return 0;
}

int CTcpTransmitter::Close()
{
    m_dataSocket.Reset();
    m_socket.Reset();
    return 0;
}

int CTcpTransmitter::SetBufferSize(int sendSize, int recvSize)
{
    if (!m_socket.Valid())
        return -1;
    // Either failure gives -1, but both sockets are still sized.
    int rc = sockutil::SetBuffers(m_socket.Get(), sendSize, recvSize);
    if (m_dataSocket.Valid() && sockutil::SetBuffers(m_dataSocket.Get(), sendSize, recvSize) != 0)
        rc = -1;
    return rc;
}

int CTcpTransmitter::SendPacket(void* buf, int len)
{
    // Sends only if the socket becomes writable within 3000 ms; MSG_NOSIGNAL turns a send to a
    // closed peer into an error return instead of SIGPIPE.
    if (!m_dataSocket.Valid() || len < 0 || !sockutil::WaitReady(m_dataSocket.Get(), POLLOUT, kTimeoutSeconds * 1000))
        return -1;
    return static_cast<int>(send(m_dataSocket.Get(), buf, static_cast<size_t>(len), MSG_NOSIGNAL));
}

int CTcpTransmitter::RecvPacket(void* buf, int len)
{
    // Without an accepted connection this reads the socket from Open, as used after Connect.
    int fd = m_dataSocket.Valid() ? m_dataSocket.Get() : m_socket.Get();
    if (fd < 0 || len < 0)
        return -1;
    return static_cast<int>(recv(fd, buf, static_cast<size_t>(len), 0));
}

int CTcpTransmitter::Connect()
{
    if (!m_socket.Valid())
        return -1;
    sockaddr_in a = sockutil::MakeAddr(m_remotePort, m_remoteAddr);
    return sockutil::ConnectWithin(m_socket.Get(), a, kTimeoutSeconds * 1000);
}

int CTcpTransmitter::Accept()
{
    int listener = m_socket.Get();
    // A backlog of 1 admits one waiting peer, and non-blocking mode lets accept4 return at once
    // when none is waiting.
    if (listener < 0 || listen(listener, 1) != 0 || sockutil::SetNonBlocking(listener, true) != 0)
        return -1;
    // Up to 30 attempts 200 ms apart; the pause is a wait for a connecting
    // peer, so one that arrives early is taken at once.
    for (int attempt = 0; attempt < kAcceptAttempts; ++attempt) {
        int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            // The accepted descriptor is owned from here, so it stays stored even when
            // SetupAccepted returns -1.
            m_dataSocket.Reset(fd);
            return SetupAccepted();
        }
        // Returns as soon as a connection is pending, otherwise after 200 ms.
        sockutil::WaitReady(listener, POLLIN, kAcceptPauseMs);
    }
    return -1;
}

int CTcpTransmitter::SetupAccepted()
{
    int fd = m_dataSocket.Get();
    // The accepted socket is set blocking because SendPacket and RecvPacket make plain blocking
    // send and recv calls.
    if (sockutil::SetNonBlocking(fd, false) != 0 || sockutil::SetTimeout(m_socket.Get(), SO_SNDTIMEO, kTimeoutSeconds) != 0 ||
        sockutil::SetReuseAddr(fd) != 0 || sockutil::SetLinger(fd, kLingerSeconds) != 0)
        return -1;
    return 0;
}
