/*
 * Implements the receivers the benchmark starts as child processes; RunStreamClient picks one from
 * the kind in argv[0]. Each entry first blocks the report signals. It then starts its receivers:
 * plain socket loops, a reader of the interleaved stream, the library's players or its TCP receive
 * thread, each feeding an RtpCounter kept in g_counters. Finally it runs ServeReports on the main
 * thread, which prints "ready", answers each SIGUSR1 with one line summing all counters, and
 * leaves on SIGTERM or SIGINT.
 */
#include "StreamClients.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RtpCounter.h"
#include "RtspPull.h"
#include "StreamClient.h"
#include "transport/TransportWrapper.h"

namespace {

const int kRecvBuffer = 4 << 20;
// 64 KiB holds the largest UDP datagram, so the recvfrom loops read every datagram whole. recvmmsg
// instead fills up to kBatch fixed slots of kSlot bytes, and a longer datagram is cut to its slot.
const int kDatagram = 64 * 1024;
const int kBatch = 64;
const int kSlot = 2048;

// One counter per stream; the report adds them up.
std::vector<std::unique_ptr<RtpCounter>> g_counters;

// The counters are separate heap objects, so pointers handed to threads stay valid when the vector
// grows.
RtpCounter* NewCounter()
{
    g_counters.emplace_back(new RtpCounter());
    return g_counters.back().get();
}

// A UDP socket on a free port of 127.0.0.1 with the receive buffer the
// library asks for; -1 on failure.
int MediaSocket(unsigned short* port)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The zeroed port lets bind pick a free port, which getsockname then reads back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return -1;
    // SO_RCVBUFFORCE goes past the system's limit but needs privilege. When it is refused,
    // SO_RCVBUF is tried, which the kernel may cap.
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &kRecvBuffer, sizeof(kRecvBuffer)) != 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kRecvBuffer, sizeof(kRecvBuffer));
    *port = ntohs(a.sin_port);
    return fd;
}

void RecvfromLoop(int fd, RtpCounter* counter)
{
    std::unique_ptr<unsigned char[]> buf(new unsigned char[kDatagram]);
    for (;;) {
        sockaddr_in from;
        socklen_t len = sizeof(from);
        ssize_t n = recvfrom(fd, buf.get(), kDatagram, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n > 0)
            counter->Count(buf.get(), n);
    }
}

void PollLoop(int fd, RtpCounter* counter)
{
    std::unique_ptr<unsigned char[]> buf(new unsigned char[kDatagram]);
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, -1) <= 0)
            continue;
        // Reads without blocking until recvfrom fails (EAGAIN once the queue is empty), then waits
        // in poll again.
        for (;;) {
            sockaddr_in from;
            socklen_t len = sizeof(from);
            ssize_t n = recvfrom(fd, buf.get(), kDatagram, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 0)
                break;
            counter->Count(buf.get(), n);
        }
    }
}

void RecvmmsgLoop(int fd, RtpCounter* counter)
{
    std::unique_ptr<unsigned char[]> buf(new unsigned char[kBatch * kSlot]);
    mmsghdr msgs[kBatch];
    iovec iov[kBatch];
    sockaddr_in from[kBatch];
    for (;;) {
        for (int i = 0; i < kBatch; ++i) {
            iov[i] = iovec{buf.get() + i * kSlot, kSlot};
            msgs[i].msg_hdr = msghdr{&from[i], sizeof(from[i]), &iov[i], 1, nullptr, 0, 0};
        }
        // MSG_WAITFORONE blocks for the first datagram, then takes only what is already queued, up
        // to 64. On an error n is -1 and nothing is counted.
        int n = recvmmsg(fd, msgs, kBatch, MSG_WAITFORONE, nullptr);
        for (int i = 0; i < n; ++i)
            counter->Count(buf.get() + i * kSlot, msgs[i].msg_len);
    }
}

// Reads an interleaved stream and counts the RTP packets of channel 0.
void InterleavedLoop(int fd, std::string first, RtpCounter* counter)
{
    std::unique_ptr<unsigned char[]> buf(new unsigned char[2 * kDatagram]);
    // The bytes read past the PLAY answer are handled first; if they do not fit they are dropped.
    // The 128 KiB buffer is larger than the biggest frame of 4 + 65535 bytes, so a whole frame
    // always fits.
    size_t held = first.size() < 2 * static_cast<size_t>(kDatagram) ? first.size() : 0;
    memcpy(buf.get(), first.data(), held);
    for (;;) {
        size_t at = 0;
        while (held - at >= 4) {
            const unsigned char* f = buf.get() + at;
            size_t frame = 4 + (f[2] << 8 | f[3]);
            if (f[0] != '$') {  // an RTSP message between frames: skip to the next frame
                const void* next = memchr(f + 1, '$', held - at - 1);
                at = next ? static_cast<size_t>(static_cast<const unsigned char*>(next) - buf.get()) : held;
                continue;
            }
            if (held - at < frame)
                break;
            // Only channel 0 (RTP) is counted, without the 4-byte frame header.
            if (f[1] == 0)
                counter->Count(f + 4, static_cast<long>(frame - 4));
            at += frame;
        }
        // Moves any partial frame to the front: with 100 bytes held and one 20-byte frame parsed,
        // the last 80 bytes move to offset 0 and the next recv appends behind them.
        memmove(buf.get(), buf.get() + at, held - at);
        held -= at;
        ssize_t n = recv(fd, buf.get() + held, 2 * kDatagram - held, 0);
        if (n <= 0)
            return;
        held += static_cast<size_t>(n);
    }
}

// Blocks the signals the reports use in every thread started after it.
void BlockSignals(sigset_t* set)
{
    sigemptyset(set);
    sigaddset(set, SIGUSR1);
    sigaddset(set, SIGTERM);
    sigaddset(set, SIGINT);
    // Threads created later inherit this mask, the library's included, so these signals reach only
    // the sigwait in ServeReports instead of ending the process. Each entry therefore calls this
    // before starting any thread.
    pthread_sigmask(SIG_BLOCK, set, nullptr);
}

// Reports on SIGUSR1 until SIGTERM or SIGINT; then ends the process at once.
int ServeReports(const sigset_t& set)
{
    printf("ready\n");
    fflush(stdout);
    for (int n = 1;; ++n) {
        int sig = 0;
        sigwait(&set, &sig);
        // _exit skips static destructors, so g_counters is not destroyed under the detached
        // threads that are still counting.
        if (sig != SIGUSR1)
            _exit(0);
        unsigned long packets = 0, missing = 0, bytes = 0;
        for (const auto& c : g_counters) {
            packets += c->Packets();
            missing += c->Missing();
            bytes += c->Bytes();
        }
        printf("report %d %lu %lu %lu\n", n, packets, missing, bytes);
        fflush(stdout);
    }
}

int Loops(const char* kind, const std::string& url, int streams)
{
    sigset_t set;
    BlockSignals(&set);
    std::vector<std::unique_ptr<RtspPull>> pulls;
    for (int i = 0; i < streams; ++i) {
        unsigned short port = 0;
        int fd = MediaSocket(&port);
        // Each RtspPull stays in pulls, and its open connection keeps the stream's session alive.
        pulls.emplace_back(new RtspPull());
        if (fd < 0 || !pulls.back()->PlayUdp(url, port)) {
            fprintf(stderr, "%s: %s\n", kind, pulls.back()->Error().c_str());
            return 1;
        }
        void (*loop)(int, RtpCounter*) = strcmp(kind, "poll") == 0 ? PollLoop : strcmp(kind, "recvmmsg") == 0 ? RecvmmsgLoop : RecvfromLoop;
        std::thread(loop, fd, NewCounter()).detach();
    }
    return ServeReports(set);
}

int Interleaved(const std::string& url)
{
    sigset_t set;
    BlockSignals(&set);
    RtspPull* pull = new RtspPull();  // lives until the process ends
    if (!pull->PlayInterleaved(url)) {
        fprintf(stderr, "tcp: %s\n", pull->Error().c_str());
        return 1;
    }
    std::thread(InterleavedLoop, pull->Fd(), pull->Leftover(), NewCounter()).detach();
    return ServeReports(set);
}

// `user` is the player's counter.
int OnData(int, int user, int type, char* data, int length)
{
    // `user` is the index i that Players gave StreamClient_OpenURL; only media blocks are counted.
    if (type == CTransportWrapper::kMediaBlock)
        g_counters[static_cast<size_t>(user)]->Count(reinterpret_cast<unsigned char*>(data), length);
    return 0;
}

int OnBytes(int, int, int, char*, int length)
{
    // TcpReceiver makes a single counter. The TCP media carry no packet boundaries, so only bytes
    // are counted and the packet count stays at 0.
    g_counters[0]->CountBytes(length);
    return 0;
}

int OnMessage(int, int, int, int)
{
    return 0;
}

// How the library's players reach the server.
struct player_link {
    int protocol;  // 0 the dialect, 1 standard RTSP
    int linkMode;  // 0 TCP (interleaved in standard RTSP), 1 UDP
};

// Players of the library on `url`, playing or paused.
int Players(const std::string& url, int count, bool pause, player_link link)
{
    sigset_t set;
    BlockSignals(&set);
    if (getenv("STREAMCLIENT_LOG") == nullptr)
        StreamClient_SetLogLevel(0);
    InitStreamClientLib();
    std::string u = url;
    // Every counter exists before the first player is created, so the vector never grows once
    // OnData may index it.
    for (int i = 0; i < count; ++i)
        NewCounter();
    for (int i = 0; i < count; ++i) {
        int h = StreamClient_CreatePlayer(nullptr, nullptr, OnData, OnMessage, link.linkMode);
        if (h < 0 || StreamClient_SetProtocol(h, link.protocol) != 0 || StreamClient_OpenURL(h, &u[0], i) != 1 ||
            StreamClient_Play(h) != 1 ||
            (pause && StreamClient_Pause(h) != 1)) {
            fprintf(stderr, "player %d failed to open, play or pause %s\n", i, url.c_str());
            return 1;
        }
    }
    return ServeReports(set);
}

// The library's receive thread on a TCP media connection to 127.0.0.1:port.
int TcpReceiver(unsigned short port)
{
    sigset_t set;
    BlockSignals(&set);
    StreamClient_SetLogLevel(0);
    NewCounter();
    trans_info info{TRANS_MODE_TCP, port, 0, htonl(INADDR_LOOPBACK)};
    CTransportWrapper* w = new CTransportWrapper();
    if (w->Initialize(0, 0, nullptr, OnBytes, &info) != 0) {
        fprintf(stderr, "no media connection to port %u\n", port);
        return 1;
    }
    return ServeReports(set);
}

}  // namespace

int RunStreamClient(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "client: a kind and its argument are needed\n");
        return 2;
    }
    std::string kind = argv[0];
    // argv[1] is the URL, or the port for libtcp. argv[2], when present, is the stream or player
    // count (default 1), and tcp and libtcp ignore it. lib and paused use the dialect over UDP;
    // std and stdtcp use standard RTSP, over UDP and interleaved TCP respectively.
    int count = argc > 2 ? atoi(argv[2]) : 1;
    if (kind == "recvfrom" || kind == "poll" || kind == "recvmmsg")
        return Loops(argv[0], argv[1], count);
    if (kind == "lib" || kind == "paused")
        return Players(argv[1], count, kind == "paused", player_link{0, 1});
    if (kind == "std" || kind == "stdtcp")
        return Players(argv[1], count, false, player_link{1, kind == "std" ? 1 : 0});
    if (kind == "tcp")
        return Interleaved(argv[1]);
    if (kind == "libtcp")
        return TcpReceiver(static_cast<unsigned short>(atoi(argv[1])));
    fprintf(stderr, "client: unknown kind %s\n", kind.c_str());
    return 2;
}
