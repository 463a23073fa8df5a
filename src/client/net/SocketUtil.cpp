/*
 * Wraps the POSIX socket calls the library needs as small free functions that mostly return the
 * system result. PollFor is the core wait: after EINTR it reruns poll with the milliseconds left
 * until a steady-clock deadline, and WaitReady and ConnectWithin build on it. The buffer setters
 * try the forced option, fall back to the plain one, then read the size back. The only shared
 * state is an atomic flag that lets just the first capped buffer request be logged.
 */
#include "net/SocketUtil.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include "Log.h"

namespace sockutil {

CSocketFd Open(int type)
{
    // SOCK_CLOEXEC is set atomically with creation, so a later exec never inherits the socket;
    // socket() returns -1 on failure, which CSocketFd holds as "none".
    return CSocketFd(socket(AF_INET, type | SOCK_CLOEXEC, 0));
}

sockaddr_in MakeAddr(int port, unsigned int addr)
{
    sockaddr_in a;
    // Zeroing first leaves the sin_zero padding cleared.
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<unsigned short>(port));
    a.sin_addr.s_addr = addr;
    return a;
}

int SetTimeout(int fd, int option, int seconds)
{
    timeval tv;
    tv.tv_sec = seconds;
    tv.tv_usec = 0;
    // Whole seconds only; 0 seconds means the operation never times out.
    return setsockopt(fd, SOL_SOCKET, option, &tv, sizeof(tv));
}

int SetReuseAddr(int fd)
{
    int on = 1;
    return setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
}

int SetLinger(int fd, int seconds)
{
    linger l;
    // With seconds 0, close discards unsent data and resets the connection instead of waiting.
    l.l_onoff = 1;
    l.l_linger = seconds;
    return setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
}

int SetNonBlocking(int fd, bool on)
{
    int value = on ? 1 : 0;
    // FIONBIO changes only the non-blocking flag, leaving the other file status flags untouched.
    return ioctl(fd, FIONBIO, &value);
}

int PollFor(pollfd* fds, int count, int ms)
{
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, before the first poll. Example: ms 500 and a signal at 200 ms
    // give the next poll about 300 ms.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
    for (;;) {
        int rc = poll(fds, static_cast<nfds_t>(count), ms);
        // A timeout (0) returns at once; any error other than EINTR returns -1 with errno intact.
        if (rc >= 0 || errno != EINTR)
            return rc;
        // An unlimited wait just restarts with -1.
        if (ms < 0)
            continue;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Once the deadline has passed, poll still runs one last time with 0, so a descriptor that
        // became ready is still reported.
        ms = left > 0 ? static_cast<int>(left) : 0;
    }
}

bool WaitReady(int fd, short events, int ms)
{
    pollfd p;
    p.fd = fd;
    p.events = events;
    p.revents = 0;
    // poll can return 1 for POLLERR, POLLHUP or POLLNVAL alone; these count as not ready unless a
    // requested event is also set.
    return PollFor(&p, 1, ms) > 0 && (p.revents & events) != 0;
}

int ConnectWithin(int fd, const sockaddr_in& addr, int ms)
{
    // The original flags are kept so that they can be restored after the attempt.
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return -1;
    int rc = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
    // An interrupted connect also carries on asynchronously, so EINTR is handled like EINPROGRESS.
    if (rc != 0 && (errno == EINPROGRESS || errno == EINTR)) {
        // The connection goes on in the background; its outcome is in SO_ERROR.
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t len = sizeof(error);
        // Writability only means the attempt ended, so success needs a poll result of exactly 1
        // and SO_ERROR equal to 0; a timeout gives -1.
        rc = PollFor(&p, 1, ms) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0 ? 0 : -1;
    }
    // The flags are restored whether or not the connect succeeded; a failed restore reports -1
    // even after a successful connect.
    if (fcntl(fd, F_SETFL, flags) != 0)
        return -1;
    return rc == 0 ? 0 : -1;
}

int BindAny(int fd, int port)
{
    // The port goes through MakeAddr in host order.
    sockaddr_in a = MakeAddr(port, htonl(INADDR_ANY));
    return bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
}

void WakeReader(int fd)
{
    // An unconnected UDP socket answers ENOTCONN but is shut down and woken
    // all the same.
    shutdown(fd, SHUT_RD);
}

bool UdpPairFree(int port)
{
    // Each test socket closes at the end of its iteration, so the ports are free again on return
    // and the answer holds only for the moment of the check.
    for (int p = port; p <= port + 1; ++p) {
        CSocketFd fd = Open(SOCK_DGRAM);
        if (!fd.Valid())
            return true;  // cannot tell: let the transport's own bind decide
        // Any bind failure, a permission error included, counts as not free.
        if (BindAny(fd.Get(), p) != 0)
            return false;
    }
    return true;
}

namespace {

// One buffer kind: the option, the one that passes over the system's limit,
// and what the lines call it.
struct buffer_kind {
    int option;
    int forceOption;
    const char* name;
};

const buffer_kind kReceive = {SO_RCVBUF, SO_RCVBUFFORCE, "receive"};
const buffer_kind kSend = {SO_SNDBUF, SO_SNDBUFFORCE, "send"};

// exchange makes the first limited request, across threads, the only one that prints the line.
std::atomic<bool> g_limitSaid{false};

int BufferSize(int fd, int option)
{
    int doubled = 0;
    socklen_t len = sizeof(doubled);
    if (getsockopt(fd, SOL_SOCKET, option, &doubled, &len) != 0)
        return -1;
    // Linux doubles the size set and reports the doubled value; a request of 65536 reads back
    // 131072 and returns 65536.
    return doubled / 2;
}

int SetBuffer(int fd, const buffer_kind& kind, int bytes)
{
    // A size of 0 or less only queries the current buffer.
    if (bytes <= 0)
        return BufferSize(fd, kind.option);
    // The forced option needs CAP_NET_ADMIN; without it the plain one is
    // capped by the system.
    if (setsockopt(fd, SOL_SOCKET, kind.forceOption, &bytes, sizeof(bytes)) != 0 &&
        setsockopt(fd, SOL_SOCKET, kind.option, &bytes, sizeof(bytes)) != 0)
        return -1;
    // Example: a request of 8388608 bytes with rmem_max at 212992 reads back 212992, which is
    // below the request, so the info line is printed.
    int obtained = BufferSize(fd, kind.option);
    if (obtained >= 0 && obtained < bytes && !g_limitSaid.exchange(true))
        CLog::Printf(CLog::kInfo, "kqv--------socket %s buffer of %d bytes limited to %d by the system (net.core.%s)\n",
                     kind.name, bytes, obtained, kind.option == SO_RCVBUF ? "rmem_max" : "wmem_max");
    // Printed on every call, even when the read-back failed and obtained is -1.
    CLog::Printf(CLog::kDebug, "kqv--------socket %s buffer %d bytes\n", kind.name, obtained);
    return obtained;
}

}  // namespace

int SetReceiveBuffer(int fd, int bytes)
{
    return SetBuffer(fd, kReceive, bytes);
}

int SetSendBuffer(int fd, int bytes)
{
    return SetBuffer(fd, kSend, bytes);
}

int SetBuffers(int fd, int sendBytes, int recvBytes)
{
    // The send buffer is set first; if it fails, the receive buffer is not attempted.
    return SetSendBuffer(fd, sendBytes) < 0 || SetReceiveBuffer(fd, recvBytes) < 0 ? -1 : 0;
}

int ReceiveBufferSize(int fd)
{
    return BufferSize(fd, SO_RCVBUF);
}

}  // namespace sockutil
