// Socket helpers of the test server: loopback sockets, readiness waits that a
// wake-up descriptor interrupts, and complete sends.
#ifndef TESTSRV_SOCKET_H
#define TESTSRV_SOCKET_H

#include <netinet/in.h>

#include <cstddef>

#include "UniqueFd.h"

namespace testsrv {

enum class WaitResult { Ready, Woken, Timeout, Error };

// The address 127.0.0.1:port.
sockaddr_in LoopbackAddress(unsigned short port);
// A listening TCP socket on 127.0.0.1:port (0: any free port).
UniqueFd ListenTcp(unsigned short port);
// A UDP socket bound to 127.0.0.1:port (0: any free port).
UniqueFd BindUdp(unsigned short port);
// The local port of a bound socket, 0 on error.
unsigned short LocalPort(int fd);
// An eventfd used as a wake-up: once signalled it stays readable until drained.
UniqueFd MakeWakeFd();
void Signal(int wakeFd);
void Drain(int wakeFd);

// Waits for `events` on fd (fd -1: only the wake-up) or for wakeFd to become
// readable, at most timeoutMs (-1: no limit). A wake-up wins over readiness.
WaitResult WaitFd(int fd, short events, int wakeFd, int timeoutMs);
// Sleeps timeoutMs unless woken first; true when the full time passed.
bool SleepUnlessWoken(int wakeFd, int timeoutMs);
// Sends all bytes, waiting for room as needed; false on error or wake-up.
bool SendAll(int fd, const char* data, std::size_t len, int wakeFd);
// Accepts one connection, waiting until one arrives or wakeFd fires.
UniqueFd AcceptOne(int listenFd, int wakeFd);

}  // namespace testsrv

#endif
