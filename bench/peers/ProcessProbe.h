// What the benchmarks read about a process from /proc: its CPU time (all
// threads, user and system), its resident memory, and the datagrams the
// kernel dropped on its UDP sockets because their receive buffers were full.
#ifndef SC_BENCH_PROCESS_PROBE_H
#define SC_BENCH_PROCESS_PROBE_H

#include <sys/types.h>

class ProcessProbe {
public:
    explicit ProcessProbe(pid_t pid) : m_pid(pid) {}

    // Time on a CPU of all its threads, in seconds, from their schedstat
    // (nanoseconds; utime + stime of /proc/PID/stat counts 10 ms ticks);
    // -1 when the process is gone.
    double CpuSeconds() const;
    // VmRSS in KiB; -1 when unknown.
    long ResidentKiB() const;
    // Sum of the drop counters of the process's UDP sockets.
    long UdpDrops() const;

    // The machine: busy share of all cores since the previous call (0..1),
    // from /proc/stat; and the 1-minute load average.
    static double MachineBusy();
    static double LoadAverage();

private:
    pid_t m_pid;
};

#endif
