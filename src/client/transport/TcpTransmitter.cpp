#include "transport/TcpTransmitter.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include "Log.h"
#include "transport/SocketUtil.h"

namespace {

const int kTimeoutSeconds = 3;
const int kLingerSeconds = 5;
const int kAcceptAttempts = 30;
const int kAcceptPauseMs = 200;

int SetLinger(int fd)
{
    linger l;
    l.l_onoff = 1;
    l.l_linger = kLingerSeconds;
    return setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
}

int SetReuseAddr(int fd)
{
    int on = 1;
    return setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
}

int SetNonBlocking(int fd, bool on)
{
    int value = on ? 1 : 0;
    return ioctl(fd, FIONBIO, &value);
}

}  // namespace

CTcpTransmitter::CTcpTransmitter() : m_localPort(0), m_remotePort(0), m_remoteAddr(0), m_socket(-1), m_dataSocket(-1)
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
    m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0) {
        CLog::Printf(CLog::kError, "kqv------------CTcpTransmitter socket failed.\n");
        return -1;
    }
    if (SetReuseAddr(m_socket) != 0) {
        CLog::Printf(CLog::kError, "kqv------------CTcpTransmitter setsockopt SO_REUSEADDR failed.\n");
        return -1;
    }
    if (sockutil::SetTimeout(m_socket, SO_SNDTIMEO, kTimeoutSeconds) != 0 ||
        sockutil::SetTimeout(m_socket, SO_RCVTIMEO, kTimeoutSeconds) != 0) {
        CLog::Printf(CLog::kError, "kqv------------CTcpTransmitter setsockopt SO_SNDTIMEO failed.\n");
        return -1;
    }
    CLog::Printf(CLog::kInfo, "kqv--------CTcpTransmitter setsockopt SO_LINGER return %d.\n", SetLinger(m_socket));
    CLog::Printf(CLog::kInfo, "kqv--------CTcpTransmitter bind return %d.\n", sockutil::BindAny(m_socket, localPort));
    return 0;
}

int CTcpTransmitter::Close()
{
    sockutil::CloseFd(&m_dataSocket);
    sockutil::CloseFd(&m_socket);
    return 0;
}

int CTcpTransmitter::SetBufferSize(int sendSize, int recvSize)
{
    if (m_socket < 0)
        return -1;
    int rc = sockutil::SetBuffers(m_socket, sendSize, recvSize);
    if (m_dataSocket >= 0 && sockutil::SetBuffers(m_dataSocket, sendSize, recvSize) != 0)
        rc = -1;
    return rc;
}

int CTcpTransmitter::SendPacket(void* buf, int len)
{
    if (m_dataSocket < 0 || len < 0 || !sockutil::WaitReady(m_dataSocket, POLLOUT, kTimeoutSeconds * 1000))
        return -1;
    return static_cast<int>(send(m_dataSocket, buf, static_cast<size_t>(len), MSG_NOSIGNAL));
}

int CTcpTransmitter::RecvPacket(void* buf, int len)
{
    return Receive(buf, len, 0);
}

int CTcpTransmitter::RecvQueued(void* buf, int len)
{
    return Receive(buf, len, MSG_DONTWAIT);
}

int CTcpTransmitter::Receive(void* buf, int len, int flags)
{
    int fd = m_dataSocket >= 0 ? m_dataSocket : m_socket;
    if (fd < 0 || len < 0)
        return -1;
    return static_cast<int>(recv(fd, buf, static_cast<size_t>(len), flags));
}

int CTcpTransmitter::Connect()
{
    if (m_socket < 0)
        return -1;
    sockaddr_in a = sockutil::MakeAddr(m_remotePort, m_remoteAddr);
    return sockutil::ConnectWithin(m_socket, a, kTimeoutSeconds * 1000);
}

int CTcpTransmitter::Accept()
{
    if (m_socket < 0 || listen(m_socket, 1) != 0 || SetNonBlocking(m_socket, true) != 0)
        return -1;
    // Up to 30 attempts 200 ms apart; the pause is a wait for a connecting
    // peer, so one that arrives early is taken at once.
    for (int attempt = 0; attempt < kAcceptAttempts; ++attempt) {
        int fd = accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            m_dataSocket = fd;
            return SetupAccepted();
        }
        sockutil::WaitReady(m_socket, POLLIN, kAcceptPauseMs);
    }
    return -1;
}

int CTcpTransmitter::SetupAccepted()
{
    if (SetNonBlocking(m_dataSocket, false) != 0 || sockutil::SetTimeout(m_socket, SO_SNDTIMEO, kTimeoutSeconds) != 0 ||
        SetReuseAddr(m_dataSocket) != 0 || SetLinger(m_dataSocket) != 0)
        return -1;
    return 0;
}
