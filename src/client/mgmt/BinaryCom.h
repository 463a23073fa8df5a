// Frame I/O of the management connection: frame header, address, connect,
// and one send or receive with a 3-second readiness wait.
#ifndef SC_BINARY_COM_H
#define SC_BINARY_COM_H

#include <netinet/in.h>

// Frame header: magic '$', payload type, payload length (big-endian).
enum {
    MF_FRAME_MAGIC = '$',
    MF_FRAME_HEAD_LEN = 4,
    MF_FRAME_XML = 1,
    MF_FRAME_LOG = 2,
};

// Writes the header with length 0 and returns where the payload goes, or null.
char* PackHead(char* buffer, unsigned short size, unsigned char type);
// Stores the payload length into the header at `frame`.
void SetFrameLength(char* frame, unsigned short length);
// Payload length from a header (4 bytes at `frame`).
int FrameLength(const char* frame);
int MakeAddrByString(int family, unsigned short port, const char* ip, struct sockaddr_in* addr);
int TcpConnect(const char* ip, unsigned short port);
int DoSend(int socket, const void* buffer, int length);
int DoRecv(int socket, void* buffer, int length);
// Waits until `socket` is readable (`events` POLLIN) or writable (POLLOUT):
// 1 ready, 0 timed out, -1 failed, -2 polled but not ready.
int WaitReady(int socket, short events, int timeoutMs);

#endif
