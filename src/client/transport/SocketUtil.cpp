/*
 * Thin wrappers over the socket calls the transmitters share. Each returns the system call's
 * result or a bool made from it.
 */
#include "transport/SocketUtil.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace sockutil {

sockaddr_in MakeAddr(int port, unsigned int addr)
{
    sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<unsigned short>(port));
    // The address is stored as given, so callers pass it already in network order.
    a.sin_addr.s_addr = addr;
    return a;
}

int SetTimeout(int fd, int option, int seconds)
{
    timeval tv;
    tv.tv_sec = seconds;
    tv.tv_usec = 0;
    return setsockopt(fd, SOL_SOCKET, option, &tv, sizeof(tv));
}

bool WaitReady(int fd, short events, int ms)
{
    pollfd p;
    p.fd = fd;
    p.events = events;
    p.revents = 0;
    int rc;
    do {
        rc = poll(&p, 1, ms);
    } while (rc < 0 && errno == EINTR);
    return rc > 0 && (p.revents & events) != 0;
}

void CloseFd(int* fd)
{
    if (*fd >= 0) {
        // The descriptor becomes -1 after closing, so a second call does nothing.
        close(*fd);
        *fd = -1;
    }
}

int BindAny(int fd, int port)
{
    sockaddr_in a = MakeAddr(port, htonl(INADDR_ANY));
    return bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
}

}  // namespace sockutil
