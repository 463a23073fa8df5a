// Measures, on loopback, in one run:
//  1. packets per second and receiver CPU time per packet from a UDP sender
//     through the receive thread to a DataCallBack, against a plain recvfrom
//     loop on a socket set up the same way;
//  2. the CPU used by 100 idle receive threads over 10 s, against 100 threads
//     that wait with a 100 ms timed poll.
// The library's per-packet diagnostic line goes to /dev/null during the run;
// the figures go to the original standard output.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "TestUtil.h"
#include "transport/TransportWrapper.h"

namespace {

const int kPacketSize = 1400;
const int kPackets = 200000;
const int kWindow = 32;        // packets in flight at most (well inside the socket buffer)
const int kAckEvery = 8;       // the consumer tells the sender every so many packets
const int kIdleThreads = 100;
const int kIdleSeconds = 10;

FILE* g_out = stdout;

double ThreadCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

double ProcessCpuSeconds()
{
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Counts packets on the receiving thread and paces the sender.
struct Consumer {
    std::atomic<int> received{0};
    int ackFd = eventfd(0, EFD_CLOEXEC);
    double firstWall = 0, lastWall = 0, firstCpu = 0, lastCpu = 0;

    void OnPacket()
    {
        int n = received.load(std::memory_order_relaxed) + 1;
        if (n == 1) {
            firstWall = WallSeconds();
            firstCpu = ThreadCpuSeconds();
        }
        if (n == kPackets) {
            lastWall = WallSeconds();
            lastCpu = ThreadCpuSeconds();
        }
        received.store(n, std::memory_order_release);
        if (n % kAckEvery == 0 || n == kPackets) {
            uint64_t one = 1;
            ssize_t w = write(ackFd, &one, sizeof(one));
            (void)w;
        }
    }
};

Consumer* g_consumer = nullptr;

int OnData(int, int, int, char*, int)
{
    g_consumer->OnPacket();
    return 0;
}

// Sends kPackets datagrams to the port, keeping at most kWindow in flight.
void Send(unsigned short port, Consumer& c)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<char> packet(kPacketSize, 'm');
    packet[0] = static_cast<char>(0x80);
    for (int sent = 0; sent < kPackets; ++sent) {
        while (sent - c.received.load(std::memory_order_acquire) >= kWindow) {
            pollfd p{c.ackFd, POLLIN, 0};
            poll(&p, 1, 100);
            uint64_t v;
            ssize_t r = read(c.ackFd, &v, sizeof(v));
            (void)r;
        }
        sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    }
    close(fd);
}

struct Result {
    double packetsPerSecond;
    double cpuMicrosPerPacket;
};

Result Summarise(const Consumer& c)
{
    double wall = c.lastWall - c.firstWall;
    double cpu = c.lastCpu - c.firstCpu;
    return Result{(kPackets - 1) / wall, cpu / (kPackets - 1) * 1e6};
}

// Baseline: a blocking recvfrom loop on a UDP socket bound like the
// transmitter's, into a 64 KiB buffer allocated once.
Result RunBaseline()
{
    Consumer c;
    unsigned short port = testutil::FreePort(SOCK_DGRAM);
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    std::thread receiver([&] {
        std::unique_ptr<char[]> buf(new char[64 * 1024]);
        while (c.received.load(std::memory_order_relaxed) < kPackets) {
            sockaddr_in from;
            socklen_t len = sizeof(from);
            if (recvfrom(fd, buf.get(), 64 * 1024, 0, reinterpret_cast<sockaddr*>(&from), &len) > 0)
                c.OnPacket();
        }
    });
    Send(port, c);
    receiver.join();
    close(fd);
    close(c.ackFd);
    return Summarise(c);
}

Result RunWrapper()
{
    Consumer c;
    g_consumer = &c;
    unsigned short port = testutil::FreePort(SOCK_DGRAM);
    trans_info info{TRANS_MODE_UDP, 0, port, htonl(INADDR_LOOPBACK)};
    CTransportWrapper* w = new CTransportWrapper();
    if (w->Initialize(0, 0, nullptr, OnData, &info) != 0) {
        fprintf(g_out, "wrapper failed to start\n");
        delete w;
        return Result{0, 0};
    }
    Send(port, c);
    while (c.received.load() < kPackets)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    w->Stop();
    close(c.ackFd);
    return Summarise(c);
}

double IdleWrappersCpu()
{
    std::vector<CTransportWrapper*> wrappers;
    for (int i = 0; i < kIdleThreads; ++i) {
        trans_info info{TRANS_MODE_UDP, 0, testutil::FreePort(SOCK_DGRAM), htonl(INADDR_LOOPBACK)};
        CTransportWrapper* w = new CTransportWrapper();
        if (w->Initialize(i, 0, nullptr, OnData, &info) == 0)
            wrappers.push_back(w);
        else
            delete w;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let them settle
    double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
    double used = ProcessCpuSeconds() - before;
    for (CTransportWrapper* w : wrappers)
        w->Stop();
    if (static_cast<int>(wrappers.size()) != kIdleThreads)
        fprintf(g_out, "only %zu idle wrappers started\n", wrappers.size());
    return used;
}

// Reference: the same number of threads waiting in a 100 ms timed poll.
double TimedPollThreadsCpu()
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    int fds[kIdleThreads];
    for (int i = 0; i < kIdleThreads; ++i) {
        fds[i] = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        threads.emplace_back([&, i] {
            while (!stop) {
                pollfd p{fds[i], POLLIN, 0};
                poll(&p, 1, 100);
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
    double used = ProcessCpuSeconds() - before;
    stop = true;
    for (std::thread& t : threads)
        t.join();
    for (int fd : fds)
        close(fd);
    return used;
}

}  // namespace

int main()
{
    // Keep the figures on the real standard output; the library's lines go
    // to /dev/null.
    int saved = dup(1);
    g_out = fdopen(saved, "w");
    int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(devnull, 1);
    close(devnull);

    fprintf(g_out, "UDP receive path, %d packets of %d bytes, at most %d in flight\n", kPackets, kPacketSize, kWindow);
    Result base = RunBaseline();
    Result wrap = RunWrapper();
    fprintf(g_out, "  plain recvfrom loop : %10.0f packets/s  %6.2f us CPU/packet\n", base.packetsPerSecond,
            base.cpuMicrosPerPacket);
    fprintf(g_out, "  receive thread      : %10.0f packets/s  %6.2f us CPU/packet\n", wrap.packetsPerSecond,
            wrap.cpuMicrosPerPacket);
    fprintf(g_out, "  ratio (thread/plain): %10.2f x rate      %6.2f x CPU\n", wrap.packetsPerSecond / base.packetsPerSecond,
            wrap.cpuMicrosPerPacket / base.cpuMicrosPerPacket);
    fflush(g_out);

    double idle = IdleWrappersCpu();
    double timed = TimedPollThreadsCpu();
    fprintf(g_out, "%d idle threads over %d s (CPU time of the whole process)\n", kIdleThreads, kIdleSeconds);
    fprintf(g_out, "  receive threads     : %8.4f s CPU = %6.3f %% of one core\n", idle, idle / kIdleSeconds * 100);
    fprintf(g_out, "  100 ms timed polls  : %8.4f s CPU = %6.3f %% of one core\n", timed, timed / kIdleSeconds * 100);
    // Give the stopped receive threads a moment to delete their wrappers.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    fclose(g_out);
    return 0;
}
