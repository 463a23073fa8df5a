// One receiver under measurement: a child process (one of the bench's own
// clients, ffmpeg or gst-launch-1.0), its CPU time and, for the bench's own
// clients, the counts it reports.
#ifndef SC_BENCH_CLIENT_PROCESS_H
#define SC_BENCH_CLIENT_PROCESS_H

#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ProcessProbe.h"

struct client_counts {
    unsigned long packets = 0;
    unsigned long missing = 0;
    unsigned long bytes = 0;
};

class ClientProcess {
public:
    // `reports`: the child answers SIGUSR1 with a report line (the bench's own).
    ClientProcess(std::vector<std::string> argv, bool reports, std::vector<std::string> env = {});
    ~ClientProcess();
    ClientProcess(const ClientProcess&) = delete;
    ClientProcess& operator=(const ClientProcess&) = delete;

    // Starts it; a reporting child must also say "ready" within 30 s.
    bool Start();
    // The counts now; zeros for a child that does not report or fails to.
    client_counts Counts();
    double CpuSeconds() const;
    long ResidentKiB() const;
    long UdpDrops() const;
    bool Reports() const { return m_reports; }
    // Ends it with SIGTERM (SIGKILL after 5 s).
    void Stop();
    std::string Errors() const { return m_child.Err(); }

private:
    std::vector<std::string> m_argv;
    std::vector<std::string> m_env;
    bool m_reports;
    int m_asked = 0;
    testutil::ChildProcess m_child;
    std::unique_ptr<ProcessProbe> m_probe;
};

#endif
