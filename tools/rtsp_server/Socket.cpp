/*
 * Loopback socket helpers in which every blocking wait goes through WaitFd, so that one eventfd
 * wake-up descriptor can interrupt it. A caller makes the wake fd with MakeWakeFd and passes it to
 * AcceptOne, SendAll or SleepUnlessWoken. Another thread calls Signal to make those waits return,
 * and Drain resets the descriptor so that later waits block again.
 */
#include "Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

namespace testsrv {

sockaddr_in LoopbackAddress(unsigned short port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

namespace {

UniqueFd BoundSocket(int type, unsigned short port)
{
    UniqueFd fd(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
    if (!fd.Valid())
        return fd;
    // SO_REUSEADDR lets a fixed port be bound again while an earlier socket on it still lingers in
    // TIME_WAIT.
    int on = 1;
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in a = LoopbackAddress(port);
    // A bind failure, such as a port in use, closes the socket, so callers only ever see an
    // invalid fd.
    if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0)
        fd.Reset();
    return fd;
}

}  // namespace

UniqueFd ListenTcp(unsigned short port)
{
    // The socket is nonblocking, so accept4 in AcceptOne returns with EAGAIN instead of hanging
    // when a connection that poll reported has already gone.
    UniqueFd fd = BoundSocket(SOCK_STREAM | SOCK_NONBLOCK, port);
    if (fd.Valid() && ::listen(fd.Get(), 16) != 0)
        fd.Reset();
    return fd;
}

UniqueFd BindUdp(unsigned short port)
{
    return BoundSocket(SOCK_DGRAM, port);
}

unsigned short LocalPort(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    // With port 0 the kernel picks the port at bind time, and this reads the chosen port back.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

UniqueFd MakeWakeFd()
{
    return UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
}

void Signal(int wakeFd)
{
    std::uint64_t one = 1;
    // Adds 1 to the eventfd counter, so several Signals before one Drain still leave the
    // descriptor readable.
    ssize_t n = ::write(wakeFd, &one, sizeof(one));
    (void)n;  // a full counter is still readable, which is all a wake-up needs
}

void Drain(int wakeFd)
{
    std::uint64_t value = 0;
    // Reading an eventfd returns the whole counter and resets it to 0, so one Drain clears any
    // number of Signals. Because the fd is nonblocking, a Drain with nothing signalled returns at
    // once.
    ssize_t n = ::read(wakeFd, &value, sizeof(value));
    (void)n;
}

WaitResult WaitFd(int fd, short events, int wakeFd, int timeoutMs)
{
    // poll ignores an entry whose fd is negative, which is how fd -1 waits on the wake-up alone.
    pollfd fds[2] = {{wakeFd, POLLIN, 0}, {fd, events, 0}};
    for (;;) {
        int n = ::poll(fds, 2, timeoutMs);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return WaitResult::Error;
        if (n == 0)
            return WaitResult::Timeout;
        if (fds[0].revents)
            return WaitResult::Woken;
        return WaitResult::Ready;
    }
}

bool SleepUnlessWoken(int wakeFd, int timeoutMs)
{
    return WaitFd(-1, 0, wakeFd, timeoutMs) == WaitResult::Timeout;
}

bool SendAll(int fd, const char* data, std::size_t len, int wakeFd)
{
    while (len > 0) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of SIGPIPE. MSG_DONTWAIT
        // makes this one call nonblocking even on a blocking socket, so waiting for room goes
        // through WaitFd, where a wake-up can end it. Example: of 10 bytes, 6 are sent, and the
        // loop then sends the last 4.
        ssize_t n = ::send(fd, data, len, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            data += n;
            len -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (WaitFd(fd, POLLOUT, wakeFd, -1) != WaitResult::Ready)
                return false;
        } else {
            return false;
        }
    }
    return true;
}

UniqueFd AcceptOne(int listenFd, int wakeFd)
{
    for (;;) {
        if (WaitFd(listenFd, POLLIN, wakeFd, -1) != WaitResult::Ready)
            return UniqueFd();
        // The accepted socket gets close-on-exec but not the listener's nonblocking flag.
        UniqueFd fd(::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC));
        if (fd.Valid()) {
            int on = 1;
            ::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
            return fd;
        }
        // ECONNABORTED (the client left before accept) and EAGAIN (nothing left to accept) go back
        // to waiting; any other error ends the call.
        if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN)
            return UniqueFd();
    }
}

}  // namespace testsrv
