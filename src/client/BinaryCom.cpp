/*
 * Provides a 4-byte framing header, IPv4 address setup and a blocking TCP connect. It also
 * provides single-shot send and receive calls, each of which first polls the socket for up to
 * three seconds. Every failure path logs a diagnostic and returns a negative value. A transfer
 * shorter than requested is either an error (send) or returned as it is (receive).
 */
#include "BinaryCom.h"

#include "Log.h"
#include "net/SocketUtil.h"

#include <arpa/inet.h>
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char kFile[] = "src/client/BinaryCom";
// Each DoSend or DoRecv call waits at most this long for the socket to become ready.
const int kWaitMs = 3000;

}  // namespace

char* PackHead(char* buffer, unsigned short size, unsigned char type)
{
    // Rejects a buffer smaller than the header. The length field starts at zero and is filled
    // later by SetFrameLength.
    if (buffer == nullptr || size <= MF_FRAME_HEAD_LEN - 1)
        return nullptr;
    buffer[0] = MF_FRAME_MAGIC;
    buffer[1] = static_cast<char>(type);
    buffer[2] = 0;
    buffer[3] = 0;
    return buffer + MF_FRAME_HEAD_LEN;
}

void SetFrameLength(char* frame, unsigned short length)
{
    // The length is stored big-endian in bytes 2 and 3.
    frame[2] = static_cast<char>(length >> 8);
    frame[3] = static_cast<char>(length & 0xff);
}

int FrameLength(const char* frame)
{
    // Bytes 0x01 and 0x2C read back as 300; the unsigned casts keep bytes above 0x7F from
    // sign-extending.
    return (static_cast<unsigned char>(frame[2]) << 8) | static_cast<unsigned char>(frame[3]);
}

int MakeAddrByString(int family, unsigned short port, const char* ip, struct sockaddr_in* addr)
{
    if (family != AF_INET || addr == nullptr || ip == nullptr)
        return -1;
    addr->sin_family = AF_INET;
    addr->sin_port = htons(port);
    addr->sin_addr.s_addr = inet_addr(ip);
    return 0;
}

int TcpConnect(const char* ip, unsigned short port)
{
    struct sockaddr_in addr = {};
    if (MakeAddrByString(AF_INET, port, ip, &addr) != 0)
        return -1;
    CSocketFd fd = sockutil::Open(SOCK_STREAM);
    if (!fd.Valid()) {
        CLog::Line(CLog::kError, "QN:QRT_CreateSocket failed");
        return -1;
    }
    // No time limit, as a blocking connect has none; a signal does not end it.
    if (sockutil::ConnectWithin(fd.Get(), addr, -1) != 0) {
        CLog::Line(CLog::kError, "QN:connect failed");
        return -1;
    }
    return fd.Release();
}

int WaitReady(int socket, short events, int timeoutMs)
{
    // Returns 1 when ready, 0 on timeout, -1 when polling fails, and -2 when poll returned without
    // any requested event or error.
    struct pollfd p = {socket, events, 0};
    int rc = sockutil::PollFor(&p, 1, timeoutMs);
    if (rc < 0)
        return -1;
    if (rc == 0)
        return 0;
    // Hang-up and errors count as ready: the following call reports them.
    return (p.revents & (events | POLLHUP | POLLERR)) ? 1 : -2;
}

namespace {

// Diagnostics of one readiness wait; a null `notReady` means an assertion line.
struct WaitTexts {
    const char* timeout;
    const char* failed;
    const char* notReady;
    const char* notReadyAssert;
    int notReadyLine;
};

// Maps each result other than ready to its own log line. The send table, which has a null
// notReady, logs the -2 case as an assertion.
bool WaitFor(int socket, short events, const WaitTexts& texts)
{
    int ready = WaitReady(socket, events, kWaitMs);
    if (ready == 1)
        return true;
    if (ready == 0)
        CLog::Line(CLog::kError, texts.timeout);
    else if (ready == -1)
        CLog::Line(CLog::kError, texts.failed);
    else if (texts.notReady != nullptr)
        CLog::Line(CLog::kError, texts.notReady);
    else
        CLog::Assert("DEBUG", texts.notReadyAssert, kFile, texts.notReadyLine);
    return false;
}

const WaitTexts kSendWait = {"QN:QRT_ConnectWithTimeOut failed on kavelo_DoSend", "QN:select call failed on kavelo_DoSend", nullptr,
                             "QN: the socket is not in the file desc set, on kavelo_DoSend\n", 52};
const WaitTexts kRecvWait = {"the socket is not ready on recv", "the select call failed on recv",
                             "QN;the socket is not in the file description set on recv", nullptr, 0};

}  // namespace

int DoSend(int socket, const void* buffer, int length)
{
    CLog::Line(CLog::kAll, "DoSend---------------------------.");
    // Length must be positive, because a zero-byte send could not be told apart from the
    // closed-peer case below.
    if (buffer == nullptr || socket == -1 || length <= 0) {
        CLog::Assert("DEBUG", "input value is invalid,on kavelo_DoSend\n", kFile, 40);
        return -1;
    }
    if (!WaitFor(socket, POLLOUT, kSendWait))
        return -1;
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE. MSG_DONTWAIT keeps
    // the call from blocking after poll reported the socket ready.
    ssize_t sent = send(socket, buffer, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
        CLog::Line(CLog::kError, "QN:send Error on kavelo_DoSend");
        return -1;
    }
    if (sent == 0) {
        CLog::Line(CLog::kError, "QN:server is close on kavelo_DoSend");
        return -1;
    }
    // A partial send counts as failure; the bytes already sent stay sent and are not retried.
    if (sent < length) {
        CLog::Assert("DEBUG", "QN:data lost on kavelo_DoSend\n", kFile, 72);
        return -1;
    }
    return static_cast<int>(sent);
}

int DoRecv(int socket, void* buffer, int length)
{
    if (buffer == nullptr || socket == -1 || length <= 0) {
        CLog::Line(CLog::kError, "input value is invalid");
        return -1;
    }
    if (!WaitFor(socket, POLLIN, kRecvWait))
        return -1;
    // May return fewer than length bytes; the caller gets the count actually read.
    ssize_t got = recv(socket, buffer, static_cast<size_t>(length), MSG_DONTWAIT);
    if (got < 0) {
        CLog::Line(CLog::kError, "QN: recv Error");
        return -1;
    }
    // Zero bytes means the peer closed the connection in an orderly way.
    if (got == 0) {
        CLog::Line(CLog::kError, "QN: server close Call back failed on Kavelo_DoRecv");
        return -1;
    }
    CLog::Printf(CLog::kAll, "recvRet:%d,\n", static_cast<int>(got));
    return static_cast<int>(got);
}
