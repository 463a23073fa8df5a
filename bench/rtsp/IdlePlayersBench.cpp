// CPU cost of 100 open, idle players against the bundled server on
// 127.0.0.1 (each with its control thread and its heartbeat every 4 s),
// compared in the same run with 100 threads that wake every 200 ms to look
// at a flag and do nothing else.
// Usage: bench_rtsp [seconds]
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "RtspTestServer.h"
#include "StreamClient.h"

namespace {

const int kPlayers = 100;
// Set once by TickingThreads to end every Ticker thread and never cleared, so the ticking run can
// only happen once per process.
std::atomic<bool> g_stop{false};

// User plus system time of the whole process, so it counts every thread, including the in-process
// test server.
double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int OnMessage(int, int, int, int)
{
    return 0;
}

// Each loop does only a heartbeat-style check and a 200 ms sleep; the unsigned subtraction keeps
// the 4000 ms comparison right when the tick counter wraps.
void* Ticker(void*)
{
    unsigned int last = 0;
    while (!g_stop) {
        unsigned int now = GetTickTime();
        if (now - last > 4000)
            last = now;
        MF_Sleep(200);
    }
    return nullptr;
}

double TickingThreads(int seconds)
{
    std::vector<pthread_t> threads(kPlayers);
    // Read before the threads are created, so their start-up cost is counted too.
    double start = CpuSeconds();
    for (pthread_t& t : threads)
        pthread_create(&t, nullptr, Ticker, nullptr);
    sleep(static_cast<unsigned int>(seconds));
    g_stop = true;
    for (pthread_t& t : threads)
        pthread_join(t, nullptr);
    return CpuSeconds() - start;
}

double IdlePlayers(int seconds, int* beats)
{
    testsrv::Config config;
    // The players open their sessions but get no media.
    config.mediaOnPlay = false;
    testsrv::RtspTestServer server(config);
    if (!server.Start())
        return -1;
    std::string url = "rtsp://127.0.0.1:" + std::to_string(server.Port()) + "/av_stream";
    std::vector<int> handles;
    for (int i = 0; i < kPlayers; ++i) {
        int h = StreamClient_CreatePlayer(nullptr, nullptr, nullptr, OnMessage, 1);
        if (h >= 0 && StreamClient_OpenURL(h, &url[0], 0) == 1)
            handles.push_back(h);
    }
    double start = CpuSeconds();
    sleep(static_cast<unsigned int>(seconds));
    double used = CpuSeconds() - start;
    *beats = server.CountMethod("ANNOUNCE");
    for (int h : handles)
        StreamClient_Stop(h);
    server.Stop();
    // Gives -1 unless all kPlayers players opened, so a partial run is never reported.
    return static_cast<int>(handles.size()) == kPlayers ? used : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for a non-numeric argument, which then falls back to 12.
    int seconds = argc > 1 ? atoi(argv[1]) : 12;
    if (seconds <= 0)
        seconds = 12;
    InitStreamClientLib();
    double ticking = TickingThreads(seconds);
    int beats = 0;
    double idle = IdlePlayers(seconds, &beats);
    if (idle < 0) {
        fprintf(stderr, "could not open %d players\n", kPlayers);
        return 1;
    }
    // CPU seconds over wall seconds times 100 is the percent of one core; for example, 0.6 s over
    // 12 s is 5%.
    fprintf(stderr, "%d idle players, server included: %.3f%% of one core (%d heartbeats in %d s)\n", kPlayers,
            idle / seconds * 100, beats, seconds);
    fprintf(stderr, "%d threads waking every 200 ms: %.3f%% of one core\n", kPlayers, ticking / seconds * 100);
    fprintf(stderr, "ratio idle players / ticking threads: %.2f\n", ticking > 0 ? idle / ticking : 0.0);
    return 0;
}
