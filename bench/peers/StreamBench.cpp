// Side-by-side benchmarks of the library's receive path and players against
// FFmpeg's and GStreamer's RTSP clients and plain socket loops, on 127.0.0.1.
// Every figure is also given as a ratio to a baseline measured in the same
// run; each receiver runs in its own process, measured by /proc.
//
//   bench_stream [--seconds N] [--repeats N] [--players N] [--size WxH]
//                [--fps N] [--bitrate KBIT] [--only NAME] [stream] [many] [open] [memory]
//
// With no part named all four run. --only A|B, for trials, measures only the
// receivers whose name holds A or B (and each group's baseline). The Markdown sections go to standard
// output, the progress to standard error. The program also runs its own
// receivers as children: bench_stream client <kind> ... (see StreamClients.h).
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <set>
#include <string>

#include "Goals.h"
#include "OpenParts.h"
#include "StreamClients.h"
#include "StreamParts.h"

namespace {

std::string SelfPath()
{
    char path[PATH_MAX] = {};
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : "bench_stream";
}

bool ParseOptions(int argc, char** argv, bench_options* o, std::set<std::string>* parts)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "stream" || a == "many" || a == "open" || a == "memory") {
            parts->insert(a);
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const char* v = argv[++i];
        if (a == "--seconds")
            o->seconds = atoi(v);
        else if (a == "--repeats")
            o->repeats = atoi(v);
        else if (a == "--players")
            o->players = atoi(v);
        else if (a == "--size")
            o->size = v;
        else if (a == "--fps")
            o->fps = atoi(v);
        else if (a == "--bitrate")
            o->bitrate = atoi(v);
        else if (a == "--only")
            o->only = v;
        else
            return false;
    }
    return o->seconds > 0 && o->repeats > 0 && o->players > 0 && o->players <= 100;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && strcmp(argv[1], "client") == 0) {
        std::string kind = argv[2];
        if (kind == "rss" || kind == "rssthreads")
            return RunMemoryClient(argc - 2, argv + 2);
        return RunStreamClient(argc - 2, argv + 2);
    }
    signal(SIGPIPE, SIG_IGN);
    bench_options o;
    o.self = SelfPath();
    std::set<std::string> parts;
    if (!ParseOptions(argc, argv, &o, &parts)) {
        fprintf(stderr, "usage: bench_stream [--seconds N] [--repeats N] [--players N] [--size WxH] [--fps N]\n"
                        "                    [--bitrate KBIT] [--only NAME] [stream] [many] [open] [memory]\n");
        return 2;
    }
    if (parts.empty())
        parts = {"stream", "many", "open", "memory"};
    bool ok = true;
    if (parts.count("stream"))
        ok = RunOneStream(o) && ok;
    if (parts.count("many"))
        ok = RunManyStreams(o) && ok;
    if (parts.count("open"))
        ok = RunOpenStop(o) && ok;
    if (parts.count("memory"))
        ok = RunMemory(o) && ok;
    if (o.only.empty())  // a trial of some receivers leaves goals unmeasured
        goals::Print();
    fflush(stdout);
    return ok ? 0 : 1;
}
