// Socket helpers shared by the transmitters.
#ifndef SC_SOCKET_UTIL_H
#define SC_SOCKET_UTIL_H

#include <netinet/in.h>

namespace sockutil {

// An IPv4 socket address from a host-order port and a network-order address.
sockaddr_in MakeAddr(int port, unsigned int addr);
// Sets SO_SNDTIMEO or SO_RCVTIMEO; the setsockopt result.
int SetTimeout(int fd, int option, int seconds);
// Waits up to `ms` for `events` on `fd`; true when they are reported.
bool WaitReady(int fd, short events, int ms);
// Closes `*fd` when it is a socket and marks it as none (-1).
void CloseFd(int* fd);
int BindAny(int fd, int port);

}  // namespace sockutil

#endif
