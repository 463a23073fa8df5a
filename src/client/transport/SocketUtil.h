// Socket helpers shared by the transmitters.
#ifndef SC_SOCKET_UTIL_H
#define SC_SOCKET_UTIL_H

#include <netinet/in.h>
#include <poll.h>

namespace sockutil {

// An IPv4 socket address from a host-order port and a network-order address.
sockaddr_in MakeAddr(int port, unsigned int addr);
// Sets SO_SNDTIMEO or SO_RCVTIMEO; the setsockopt result.
int SetTimeout(int fd, int option, int seconds);
// poll() for at most `ms` milliseconds in all (-1: no limit). A signal that
// interrupts it (EINTR) does not end the wait: it goes on for the time left.
int PollFor(pollfd* fds, int count, int ms);
// Waits up to `ms` for `events` on `fd`; true when they are reported.
bool WaitReady(int fd, short events, int ms);
// Connects `fd` to `addr` within `ms` milliseconds, signals or not; 0 or -1.
// The descriptor's blocking mode is left as it was.
int ConnectWithin(int fd, const sockaddr_in& addr, int ms);
// Closes `*fd` when it is a socket and marks it as none (-1).
void CloseFd(int* fd);
int BindAny(int fd, int port);
// True when UDP ports `port` and `port + 1` can both be bound now, i.e. no
// other socket (of this process or another) holds either of them.
bool UdpPairFree(int port);

}  // namespace sockutil

#endif
