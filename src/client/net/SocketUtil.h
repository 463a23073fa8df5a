// The socket operations of the whole library: opening, options, the wait
// that survives signals, connect with a time limit. The RTSP client, the
// transmitters, the transport wrapper and the management client all use
// these, so each rule (EINTR, SOCK_CLOEXEC, the deadline) lives in one place.
#ifndef SC_NET_SOCKET_UTIL_H
#define SC_NET_SOCKET_UTIL_H

#include <netinet/in.h>
#include <poll.h>

#include "net/SocketFd.h"

namespace sockutil {

// A new IPv4 socket of `type` (SOCK_STREAM or SOCK_DGRAM), close-on-exec;
// not valid when it could not be made.
CSocketFd Open(int type);
// An IPv4 socket address from a host-order port and a network-order address.
sockaddr_in MakeAddr(int port, unsigned int addr);
// Socket options; each returns the setsockopt (or ioctl) result.
// SO_SNDTIMEO or SO_RCVTIMEO:
int SetTimeout(int fd, int option, int seconds);
int SetReuseAddr(int fd);
// SO_LINGER on, for `seconds`.
int SetLinger(int fd, int seconds);
int SetNonBlocking(int fd, bool on);
// poll() for at most `ms` milliseconds in all (-1: no limit). A signal that
// interrupts it (EINTR) does not end the wait: it goes on for the time left.
int PollFor(pollfd* fds, int count, int ms);
// Waits up to `ms` for `events` on `fd`; true when they are reported.
bool WaitReady(int fd, short events, int ms);
// Connects `fd` to `addr` within `ms` milliseconds, signals or not; 0 or -1.
// The descriptor's blocking mode is left as it was.
int ConnectWithin(int fd, const sockaddr_in& addr, int ms);
int BindAny(int fd, int port);
// Ends the reading side of `fd`: a thread blocked reading it wakes, and once
// what is queued has been read every read returns 0 at once.
void WakeReader(int fd);
// True when UDP ports `port` and `port + 1` can both be bound now, i.e. no
// other socket (of this process or another) holds either of them.
bool UdpPairFree(int port);

// Gives `fd` a receive (or send) buffer of `bytes`, as the usable size the
// kernel reports back. As root the system's limit (net.core.rmem_max) is
// passed over; elsewhere a request above it gets the limit, said once per
// process in a diagnostic line. The size obtained goes to a debug line and is
// returned; -1 when the socket takes no buffer size at all. `bytes` of 0 or
// less leaves the buffer as it is and returns its size.
int SetReceiveBuffer(int fd, int bytes);
int SetSendBuffer(int fd, int bytes);
// Both buffers as above; 0, or -1 when either cannot be set.
int SetBuffers(int fd, int sendBytes, int recvBytes);
// The usable size of the socket's receive buffer (half of what SO_RCVBUF
// reads, the rest being the kernel's bookkeeping); -1 on failure.
int ReceiveBufferSize(int fd);

}  // namespace sockutil

#endif
