/*
 * Measures open/stop latency and per-player memory for the bench's Markdown output. RunOpenStop
 * alternates library player cycles against the bundled dialect server with a PlainCycle that
 * replays the library's own SETUP, PLAY and TEARDOWN on a bare socket, then prints medians, 99th
 * percentiles and ratios and records the OpenURL goal. RunMemory starts this program as a child
 * through RunMemoryClient, once opening players and once parking plain receiver threads, and turns
 * their reported resident sizes into KiB per player. The data callback and two atomics carry the
 * first-block time from the library's thread to the timing thread.
 */
#include "OpenParts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "ClientProcess.h"
#include "Figures.h"
#include "Goals.h"
#include "ProcessProbe.h"
#include "DialectServer.h"
#include "StreamClient.h"

using figures::Format;
using figures::Median;
using figures::Percentile;
using figures::Spread;
using Clock = std::chrono::steady_clock;

namespace {

// Each repeat adds 200 library and 200 plain cycles, and every wait (first block, thread end, each
// RTSP answer, first datagram) gives up after 5000 ms.
const int kCycles = 200;
const int kWaitMs = 5000;

// Set by LibraryCycle before OpenURL and cleared by the first data callback of type 1, which
// stores its time in g_firstAt.
std::atomic<bool> g_waitingFirst{false};
std::atomic<long long> g_firstAt{0};

long long Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

double Ms(long long from, long long to)
{
    return static_cast<double>(to - from) / 1e6;
}

int OnData(int, int, int type, char*, int)
{
    bool waiting = true;
    // The compare-exchange lets only the first type 1 block after the flag was set record a time;
    // later blocks see false and change nothing.
    if (type == 1 && g_waitingFirst.compare_exchange_strong(waiting, false))
        g_firstAt = Now();
    return 0;
}

int OnMessage(int, int, int, int)
{
    return 0;
}

// Counts this process's threads from /proc/self/status, or -1 when the line is missing;
// LibraryCycle compares it with the count taken before the player existed.
int Threads()
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, 8, "Threads:") == 0)
            return atoi(line.c_str() + 8);
    }
    return -1;
}

// Checks done every 50 µs until it holds or 5000 ms pass, and returns whether it held.
bool WaitFor(const std::function<bool()>& done)
{
    auto end = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!done()) {
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

struct cycle {
    double open = 0;       // OpenURL called .. returned
    double first = 0;      // OpenURL called .. first media block (Play made in between)
    double stop = 0;       // Stop called .. returned
    double gone = 0;       // Stop called .. the player's threads ended
};

// One player's open, play, first block and stop through the library.
bool LibraryCycle(const std::string& url, cycle* c)
{
    std::string u = url;
    int before = Threads();
    int h = StreamClient_CreatePlayer(nullptr, nullptr, OnData, OnMessage, 1);
    g_waitingFirst = true;
    long long t0 = Now();
    // A negative handle or an OpenURL answer other than 1 skips Play and the first-block wait, but
    // Stop still runs for a valid handle and the thread wait still runs.
    bool opened = h >= 0 && StreamClient_OpenURL(h, &u[0], 0) == 1;
    long long t1 = Now();
    bool ok = opened && StreamClient_Play(h) == 1 && WaitFor([] { return !g_waitingFirst; });
    long long t3 = Now();
    if (h >= 0)
        StreamClient_Stop(h);
    long long t4 = Now();
    // The thread wait runs before ok is used, so it happens even after a failed play and leaves
    // the count where it started for the next cycle.
    ok = WaitFor([&] { return Threads() <= before; }) && ok;
    long long t5 = Now();
    *c = cycle{Ms(t0, t1), Ms(t0, g_firstAt), Ms(t3, t4), Ms(t3, t5)};
    return ok;
}

// A plain socket's share of the same: connect and SETUP, PLAY and the first
// datagram, TEARDOWN and close. The requests are the library's own, as the
// server received them.
class PlainCycle {
public:
    // Keeps the first SETUP, PLAY and TEARDOWN the server recorded, so the plain cycle sends the
    // library's exact request texts.
    PlainCycle(unsigned short port, const std::vector<testsrv::Request>& requests) : m_port(port)
    {
        for (const testsrv::Request& r : requests) {
            if (m_setup.empty() && r.method == "SETUP")
                m_setup = r.text;
            if (m_play.empty() && r.method == "PLAY")
                m_play = r.text;
            if (m_teardown.empty() && r.method == "TEARDOWN")
                m_teardown = r.text;
        }
    }
    bool Ready() const { return !m_setup.empty() && !m_play.empty() && !m_teardown.empty(); }

    bool Run(cycle* c)
    {
        unsigned short mediaPort = 0;
        // A fresh UDP socket on a kernel-chosen loopback port each run; the SETUP is rewritten to
        // name it so the server sends media there.
        int media = UdpSocket(&mediaPort);
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = Loopback(m_port);
        long long t0 = Now();
        bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
                  Exchange(fd, WithClientPort(m_setup, mediaPort));
        long long t1 = Now();
        char buf[2048];
        pollfd p{media, POLLIN, 0};
        // PLAY is done only when its answer is read and a datagram arrives within 5000 ms; t2 is
        // the plain side's first-block time.
        ok = ok && Exchange(fd, m_play) && poll(&p, 1, kWaitMs) == 1 && recv(media, buf, sizeof(buf), 0) > 0;
        long long t2 = Now();
        ok = ok && Exchange(fd, m_teardown);
        close(fd);
        close(media);
        long long t4 = Now();
        *c = cycle{Ms(t0, t1), Ms(t0, t2), Ms(t2, t4), Ms(t2, t4)};
        return ok;
    }

private:
    static sockaddr_in Loopback(unsigned short port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    static int UdpSocket(unsigned short* port)
    {
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = Loopback(0);
        socklen_t len = sizeof(a);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        *port = ntohs(a.sin_port);
        return fd;
    }
    // Everything from client_port= to the end of that line is replaced, e.g. by
    // client_port=40000-40001 for port 40000, so any later parameters on that line are dropped.
    static std::string WithClientPort(const std::string& setup, unsigned short port)
    {
        std::string::size_type at = setup.find("client_port=");
        std::string::size_type end = setup.find("\r\n", at);
        return setup.substr(0, at) + "client_port=" + std::to_string(port) + "-" + std::to_string(port + 1) +
               setup.substr(end);
    }
    // Sends a request and reads its whole answer (header block and body).
    static bool Exchange(int fd, const std::string& request)
    {
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
            return false;
        std::string text;
        char buf[4096];
        for (;;) {
            // Reads until the blank line ending the headers and the Content-Length body are in;
            // with no Content-Length before the blank line there is no body. E.g. the blank line
            // at 80 and Content-Length: 20 need 104 bytes, and only a 200 status line counts.
            std::string::size_type end = text.find("\r\n\r\n");
            if (end != std::string::npos) {
                std::string::size_type cl = text.find("Content-Length:");
                size_t body = cl != std::string::npos && cl < end ? strtoul(text.c_str() + cl + 15, nullptr, 10) : 0;
                if (text.size() >= end + 4 + body)
                    return text.compare(0, 12, "RTSP/1.0 200") == 0;
            }
            pollfd p{fd, POLLIN, 0};
            // A poll timeout, an error or a closed connection all end the exchange as failed.
            ssize_t n = poll(&p, 1, kWaitMs) == 1 ? recv(fd, buf, sizeof(buf), 0) : -1;
            if (n <= 0)
                return false;
            text.append(buf, static_cast<size_t>(n));
        }
    }

    unsigned short m_port;
    std::string m_setup, m_play, m_teardown;
};

void Row(const char* what, const std::vector<double>& lib, const std::vector<double>& plain)
{
    // Each ratio is library over plain, or 0 when the plain figure is 0.
    printf("| %s | %.3f | %.3f | %.3f | %.3f | %.2f | %.2f |\n", what, Median(lib), Percentile(lib, 99), Median(plain),
           Percentile(plain, 99), Median(plain) > 0 ? Median(lib) / Median(plain) : 0,
           Percentile(plain, 99) > 0 ? Percentile(lib, 99) / Percentile(plain, 99) : 0);
}

}  // namespace

bool RunOpenStop(const bench_options& o)
{
    std::string url;
    std::unique_ptr<testsrv::RtspTestServer> server = StartDialectServer(5, true, &url);
    if (!server)
        return false;
    StreamClient_SetLogLevel(0);
    InitStreamClientLib();
    cycle c;
    // Besides warming up, this cycle leaves the server's record of the library's requests, which
    // PlainCycle copies.
    if (!LibraryCycle(url, &c)) {  // also warms up what is made once
        fprintf(stderr, "the library could not play %s\n", url.c_str());
        return false;
    }
    PlainCycle plain(server->Port(), server->Requests());
    if (!plain.Ready() || !plain.Run(&c)) {
        fprintf(stderr, "the plain socket could not play %s\n", url.c_str());
        return false;
    }
    std::vector<double> lib[4], raw[4];
    int failures = 0;
    for (int i = 0; i < kCycles * o.repeats; ++i) {
        // In turn, so that a change of the machine's load touches both alike.
        if (LibraryCycle(url, &c)) {
            // The field order open, first, stop, gone gives indexes 0 to 3 into lib and raw; a
            // failed cycle adds nothing, so a column may hold fewer values than the cycle count.
            for (double* f : {&c.open, &c.first, &c.stop, &c.gone})
                lib[f - &c.open].push_back(*f);
        } else {
            ++failures;
        }
        if (plain.Run(&c)) {
            for (double* f : {&c.open, &c.first, &c.stop, &c.gone})
                raw[f - &c.open].push_back(*f);
        } else {
            ++failures;
        }
    }
    printf("\n### Open and stop: bundled server of the dialect on 127.0.0.1, %d cycles each, UDP\n\n",
           kCycles * o.repeats);
    printf("| from the call to | library median, ms | library p99, ms | plain socket median, ms | plain socket p99, ms |"
           " ratio of medians | ratio of p99 |\n|---|---|---|---|---|---|---|\n");
    Row("OpenURL returned (plain: SETUP answered)", lib[0], raw[0]);
    Row("first media block (OpenURL, Play, first block)", lib[1], raw[1]);
    Row("Stop returned (plain: TEARDOWN answered, closed)", lib[2], raw[2]);
    Row("the player's threads ended (plain: as above)", lib[3], raw[3]);
    if (failures > 0)
        printf("\n%d cycles failed and are left out.\n", failures);
    goals::Add("OpenURL to return under 0.5 ms median on loopback", Format("%.3f ms", Median(lib[0])),
               Median(lib[0]) < 0.5);
    return true;
}

bool RunMemory(const bench_options& o)
{
    std::string url;
    // No media is sent (interval 0, media off), so only what open players hold is measured.
    std::unique_ptr<testsrv::RtspTestServer> server = StartDialectServer(0, false, &url);
    if (!server)
        return false;
    const std::string n = std::to_string(o.players);
    std::vector<double> lib, threads, ratio;
    for (int r = 0; r < o.repeats; ++r) {
        double per[2] = {0, 0};
        // Each repeat starts this program twice as a child: once opening o.players players on the
        // URL, once parking as many plain receiver threads.
        const std::vector<std::string> argv[2] = {{o.self, "client", "rss", url, n}, {o.self, "client", "rssthreads", n}};
        for (int k = 0; k < 2; ++k) {
            ClientProcess child(argv[k], true);
            if (!child.Start())
                return false;
            client_counts c = child.Counts();  // packets: KiB before, missing: KiB after
            // The report carries KiB before in packets and KiB after in missing; e.g. 10000 and
            // 13200 with 100 players give 32 KiB per player.
            per[k] = (static_cast<double>(c.missing) - static_cast<double>(c.packets)) / o.players;
        }
        lib.push_back(per[0]);
        threads.push_back(per[1]);
        ratio.push_back(per[1] > 0 ? per[0] / per[1] : 0);
    }
    printf("\n### Resident memory per open player (%d players opened, no media)\n\n", o.players);
    printf("| | KiB per player | ratio |\n|---|---|---|\n");
    printf("| library player (control and receive threads, sockets, buffers) | %s | %s |\n", Spread(lib, 1).c_str(),
           Spread(ratio).c_str());
    printf("| plain thread blocked in recv on a UDP socket, 64 KiB buffer (baseline) | %s | 1 |\n",
           Spread(threads, 1).c_str());
    goals::Add("resident memory per open player <= 32 KiB", Format("%.1f KiB", Median(lib)), Median(lib) <= 32);
    return true;
}

namespace {

long SelfRss()
{
    return ProcessProbe(getpid()).ResidentKiB();
}

// Reports "report 1 <before> <after> 0" in the clients' format, then waits to be ended.
int ReportRss(long before, long after)
{
    // Both signals are blocked and taken by sigwait, so neither runs its default action: SIGUSR1
    // prints the report again and SIGTERM exits at once.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // The ready line is what ClientProcess::Start waits for, and the report is always numbered 1.
    printf("ready\n");
    fflush(stdout);
    for (;;) {
        int sig = 0;
        sigwait(&set, &sig);
        if (sig != SIGUSR1)
            _exit(0);
        printf("report 1 %ld %ld 0\n", before, after);
        fflush(stdout);
    }
}

void BlockedReceiver(int fd)
{
    // Each thread holds a 64 KiB buffer and stays blocked in recv on its socket.
    std::unique_ptr<char[]> buf(new char[64 * 1024 + 12]);
    recv(fd, buf.get(), 64 * 1024, 0);
}

}  // namespace

int RunMemoryClient(int argc, char** argv)
{
    std::string kind = argv[0];
    if (kind == "rss" && argc >= 3) {
        StreamClient_SetLogLevel(0);
        InitStreamClientLib();
        std::string url = argv[1];
        int count = atoi(argv[2]);
        // One player opened and stopped first: what is made once is not counted.
        int h = StreamClient_CreatePlayer(nullptr, nullptr, OnData, OnMessage, 1);
        StreamClient_OpenURL(h, &url[0], 0);
        StreamClient_Stop(h);
        // 500 ms for what the first player started to settle before the baseline is read.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        long before = SelfRss();
        for (int i = 0; i < count; ++i) {
            h = StreamClient_CreatePlayer(nullptr, nullptr, OnData, OnMessage, 1);
            // A failed create or open ends the child with 1 before it prints ready, so the
            // parent's Start sees no ready line.
            if (h < 0 || StreamClient_OpenURL(h, &url[0], i) != 1)
                return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return ReportRss(before, SelfRss());
    }
    if (kind == "rssthreads" && argc >= 2) {
        int count = atoi(argv[1]);
        // One receiver thread is made before the baseline, so the first thread's one-time cost is
        // left out, as with the first player.
        std::thread(BlockedReceiver, socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)).detach();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        long before = SelfRss();
        for (int i = 0; i < count; ++i) {
            // Each socket is bound to a loopback port the kernel picks and nothing is sent to it,
            // so every thread stays in recv.
            int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
            std::thread(BlockedReceiver, fd).detach();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return ReportRss(before, SelfRss());
    }
    fprintf(stderr, "client: unknown kind %s\n", kind.c_str());
    return 2;
}
