/*
 * Reads /proc for one pid: CPU time summed over its threads' schedstat, VmRSS from status, and UDP
 * drops found by matching the inodes of its socket descriptors against /proc/net/udp. The static
 * MachineBusy and LoadAverage read machine-wide files instead, and MachineBusy keeps the previous
 * /proc/stat totals between calls.
 */
#include "ProcessProbe.h"

#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string ProcPath(pid_t pid, const char* leaf)
{
    return "/proc/" + std::to_string(pid) + "/" + leaf;
}

// Inodes of the sockets the process holds open.
std::set<unsigned long> SocketInodes(pid_t pid)
{
    std::set<unsigned long> inodes;
    std::string dir = ProcPath(pid, "fd");
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return inodes;
    while (dirent* e = readdir(d)) {
        char target[64] = {};
        std::string link = dir + "/" + e->d_name;
        ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
        // A socket link reads like socket:[12345], and strtoul stops at the closing bracket; the
        // zeroed buffer and the size less one keep the target terminated.
        if (n > 8 && strncmp(target, "socket:[", 8) == 0)
            inodes.insert(strtoul(target + 8, nullptr, 10));
    }
    closedir(d);
    return inodes;
}

}  // namespace

double ProcessProbe::CpuSeconds() const
{
    std::string dir = ProcPath(m_pid, "task");
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return -1;
    unsigned long long ns = 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream in(dir + "/" + e->d_name + "/schedstat");
        unsigned long long onCpu = 0;
        in >> onCpu;
        ns += onCpu;
    }
    closedir(d);
    return static_cast<double>(ns) / 1e9;
}

long ProcessProbe::ResidentKiB() const
{
    std::ifstream in(ProcPath(m_pid, "status"));
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, 6, "VmRSS:") == 0)
            return strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

long ProcessProbe::UdpDrops() const
{
    std::set<unsigned long> inodes = SocketInodes(m_pid);
    long drops = 0;
    std::ifstream in("/proc/net/udp");
    std::string line;
    std::getline(in, line);  // titles
    while (std::getline(in, line)) {
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode ref pointer drops
        std::istringstream f(line);
        std::string field[13];
        for (std::string& s : field)
            f >> s;
        // Field 9 is the socket's inode and field 12 its drop count; only rows whose inode this
        // process holds add.
        if (inodes.count(strtoul(field[9].c_str(), nullptr, 10)) != 0)
            drops += strtol(field[12].c_str(), nullptr, 10);
    }
    return drops;
}

double ProcessProbe::MachineBusy()
{
    static unsigned long long lastBusy = 0, lastTotal = 0;
    std::ifstream in("/proc/stat");
    std::string cpu;
    unsigned long long v[8] = {};
    in >> cpu >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5] >> v[6] >> v[7];
    unsigned long long total = 0;
    for (unsigned long long x : v)
        total += x;
    unsigned long long busy = total - v[3] - v[4];  // less idle and iowait
    // The share covers the time since the previous call, so the first call measures from boot, as
    // the last totals start at 0; e.g. busy up 300 of 1000 total gives 0.3.
    double share = total > lastTotal ? static_cast<double>(busy - lastBusy) / static_cast<double>(total - lastTotal) : 0;
    lastBusy = busy;
    lastTotal = total;
    return share;
}

double ProcessProbe::LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double load = -1;
    in >> load;
    return load;
}
