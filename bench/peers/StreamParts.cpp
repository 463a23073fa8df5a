#include "StreamParts.h"

#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "ClientProcess.h"
#include "Figures.h"
#include "Goals.h"
#include "ProcessProbe.h"
#include "Relay.h"
#include "RtspPull.h"
#include "DialectServer.h"
#include "StdRtspServer.h"

using figures::Format;
using figures::Median;
using figures::Spread;

namespace {

// A receiver with what it needs beside its process (the relay of the TCP one).
struct contender {
    std::vector<std::unique_ptr<ClientProcess>> processes;
    std::unique_ptr<RtspPull> pull;
    std::unique_ptr<Relay> relay;

    bool Start()
    {
        for (auto& p : processes) {
            if (!p->Start()) {
                fprintf(stderr, "could not start a client: %s\n", p->Errors().c_str());
                return false;
            }
        }
        return true;
    }
    double Cpu() const
    {
        double sum = 0;
        for (const auto& p : processes)
            sum += p->CpuSeconds();
        return sum;
    }
    long Drops() const
    {
        long sum = 0;
        for (const auto& p : processes)
            sum += p->UdpDrops();
        return sum;
    }
    client_counts Counts()
    {
        client_counts sum;
        for (auto& p : processes) {
            client_counts c = p->Counts();
            sum.packets += c.packets;
            sum.missing += c.missing;
            sum.bytes += c.bytes;
        }
        return sum;
    }
    bool Reports() const { return !processes.empty() && processes[0]->Reports(); }
};

struct kind {
    std::string name;
    bool udp;
    std::function<std::unique_ptr<contender>()> make;
};

// One measured run of a receiver.
struct sample {
    double cpu = 0;            // CPU seconds in the window
    double packets = 0;        // packets received in the window
    double streamPackets = 0;  // packets the stream carried in the window
    double missing = 0;        // RTP sequence gaps in the window (own clients)
    double drops = 0;          // kernel drops on the receiver's UDP sockets, whole run
    double busy = 0;           // machine's busy share in the window
    double monitorCpu = 0;     // the monitor's CPU seconds in the same window
    double bytes = 0;          // bytes received in the window (own clients)
    bool ok = false;
};

std::string Which(const std::string& program)
{
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
        std::string path = dir + program;
        if (access(path.c_str(), X_OK) == 0)
            return path;
    }
    return program;
}

std::vector<std::string> Ffmpeg(const std::string& url, const char* transport)
{
    return {Which("ffmpeg"), "-nostdin", "-loglevel", "error", "-rtsp_transport", transport, "-i", url, "-c", "copy",
            "-f", "null", "-"};
}

std::vector<std::string> Gst(const std::string& url, const char* transport)
{
    return {Which("gst-launch-1.0"), "-q", "rtspsrc", "location=" + url, std::string("protocols=") + transport, "!",
            "fakesink"};
}

std::unique_ptr<contender> Processes(int count, const std::vector<std::string>& argv, bool reports)
{
    std::unique_ptr<contender> c(new contender());
    for (int i = 0; i < count; ++i)
        c->processes.emplace_back(new ClientProcess(argv, reports));
    return c;
}

std::unique_ptr<contender> RelayedLibrary(const bench_options& o, const std::string& url)
{
    std::unique_ptr<contender> c(new contender());
    c->pull.reset(new RtspPull());
    c->relay.reset(new Relay());
    if (!c->pull->PlayInterleaved(url) || !c->relay->Start(c->pull->Fd(), c->pull->Leftover())) {
        fprintf(stderr, "relay: %s\n", c->pull->Error().c_str());
        return nullptr;
    }
    c->processes.emplace_back(
        new ClientProcess({o.self, "client", "libtcp", std::to_string(c->relay->Port())}, true));
    return c;
}

void Sleep(int seconds)
{
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

// Starts the receiver, lets it settle, and measures it over o.seconds; the
// monitor (a plain loop on the same shared stream) counts what was sent.
sample Measure(const bench_options& o, const kind& k, ClientProcess* monitor, int warmup)
{
    sample s;
    std::unique_ptr<contender> c = k.make();
    if (!c || !c->Start())
        return s;
    Sleep(warmup);
    client_counts m0 = monitor ? monitor->Counts() : client_counts();
    client_counts r0 = c->Counts();
    double cpu0 = c->Cpu();
    double monitor0 = monitor ? monitor->CpuSeconds() : 0;
    ProcessProbe::MachineBusy();
    Sleep(o.seconds);
    double cpu1 = c->Cpu();
    double monitor1 = monitor ? monitor->CpuSeconds() : 0;
    s.busy = ProcessProbe::MachineBusy();
    client_counts r1 = c->Counts();
    client_counts m1 = monitor ? monitor->Counts() : client_counts();
    s.drops = k.udp ? static_cast<double>(c->Drops()) : 0;
    s.cpu = cpu1 - cpu0;
    s.monitorCpu = monitor1 - monitor0;
    s.streamPackets = static_cast<double>(m1.packets - m0.packets);
    // Peers count nothing for us: they got what the stream carried less
    // what the kernel dropped for them; so does the relayed TCP receiver,
    // whose blocks are cuts of a byte stream.
    bool counted = c->Reports() && r1.packets > r0.packets;
    s.packets = counted ? static_cast<double>(r1.packets - r0.packets) : s.streamPackets - s.drops;
    s.bytes = static_cast<double>(r1.bytes - r0.bytes);
    s.missing = static_cast<double>(r1.missing - r0.missing);
    s.ok = s.cpu > 0;
    return s;
}

std::vector<double> Column(const std::vector<sample>& v, const std::function<double(const sample&)>& f)
{
    std::vector<double> out;
    for (const sample& s : v) {
        if (s.ok)
            out.push_back(f(s));
    }
    return out;
}

// Per-repeat ratios of a kind's figure to the baseline's figure of the same repeat.
std::vector<double> Ratios(const std::vector<sample>& v, const std::vector<sample>& base,
                           const std::function<double(const sample&)>& f)
{
    std::vector<double> out;
    for (size_t i = 0; i < v.size() && i < base.size(); ++i) {
        if (v[i].ok && base[i].ok && f(base[i]) > 0)
            out.push_back(f(v[i]) / f(base[i]));
    }
    return out;
}

double MicrosPerPacket(const sample& s)
{
    return s.packets > 0 ? s.cpu / s.packets * 1e6 : 0;
}

// CPU per packet over the monitor's in the same window: the monitor is the
// plain loop, receiving the same packets under the same load at the same time.
double ToMonitor(const sample& s)
{
    return s.packets > 0 && s.monitorCpu > 0 && s.streamPackets > 0
               ? (s.cpu / s.packets) / (s.monitorCpu / s.streamPackets)
               : 0;
}

double CoreShare(const sample& s, int seconds)
{
    return s.cpu / seconds * 100;
}

// True when `only` is empty or one of its '|'-separated parts is in `name`.
bool Chosen(const std::string& only, const std::string& name)
{
    if (only.empty())
        return true;
    for (std::string::size_type from = 0; from <= only.size();) {
        std::string::size_type bar = only.find('|', from);
        std::string part = only.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
        if (!part.empty() && name.find(part) != std::string::npos)
            return true;
        if (bar == std::string::npos)
            break;
        from = bar + 1;
    }
    return false;
}

// Every kind once per repeat, the kinds in turn, so that a change of the
// machine's load touches them alike.
void RunKinds(const bench_options& o, const std::vector<kind>& kinds, ClientProcess* monitor, int warmup,
              std::vector<std::vector<sample>>* all)
{
    for (int r = 0; r < o.repeats; ++r) {
        for (size_t i = 0; i < kinds.size(); ++i) {
            if (i != 0 && !Chosen(o.only, kinds[i].name)) {
                (*all)[i].push_back(sample());
                continue;
            }
            sample s = Measure(o, kinds[i], monitor, warmup);
            fprintf(stderr, "  %-34s run %d: %s%.3f s CPU, %.0f packets (%.0f sent), %.0f bytes, %.0f dropped, machine %.0f%% busy\n",
                    kinds[i].name.c_str(), r + 1, s.ok ? "" : "FAILED ", s.cpu, s.packets, s.streamPackets, s.bytes,
                    s.drops, s.busy * 100);
            (*all)[i].push_back(s);
        }
    }
}

std::vector<std::string> ServerOptions(const std::string& size, int fps, int bitrate, const char* pattern)
{
    return {"--size", size, "--fps", std::to_string(fps), "--bitrate", std::to_string(bitrate), "--pattern", pattern,
            "--shared", "--timeout", "600"};
}

void PrintBusy(const std::vector<std::vector<sample>>& all)
{
    std::vector<double> busy;
    for (const auto& v : all) {
        for (double b : Column(v, [](const sample& s) { return s.busy * 100; }))
            busy.push_back(b);
    }
    printf("\nMachine busy during the measured windows (all cores, every process): %s %%.\n", Spread(busy, 0).c_str());
}

// Indexes of the kinds of the two groups RunOneStream measures.
enum { kRecvfrom, kRecvmmsg, kPoll, kLibUdp, kLibStdUdp, kFfmpegUdp, kGstUdp };
enum { kTcpLoop, kLibTcp, kLibStdTcp, kFfmpegTcp, kGstTcp };

void AddStreamGoals(const bench_options& o, const std::vector<std::vector<sample>>& all)
{
    auto lost = [](const std::vector<sample>& v) { return Median(Column(v, [](const sample& s) { return s.drops; })); };
    double libLost = lost(all[kLibUdp]);
    double peersLost = lost(all[kFfmpegUdp]) + lost(all[kGstUdp]);
    std::string rate = Format("%d kbit/s", o.bitrate);
    goals::Add("0 packets lost at " + rate + " where FFmpeg and GStreamer lose 0",
               Format("library %.0f; FFmpeg %.0f, GStreamer %.0f (medians)", libLost, lost(all[kFfmpegUdp]),
                      lost(all[kGstUdp])),
               libLost == 0 || peersLost > 0);
    double toLoop = Median(Ratios(all[kLibUdp], all[kRecvfrom], ToMonitor));
    goals::Add("CPU per packet <= 1.05x a plain blocking recvfrom loop", Format("%.2fx (library UDP)", toLoop),
               toLoop <= 1.05);
    double toFfmpeg = Median(Ratios(all[kLibUdp], all[kFfmpegUdp], ToMonitor));
    goals::Add("CPU per packet <= 0.5x FFmpeg's", Format("%.2fx (library UDP / FFmpeg UDP)", toFfmpeg),
               toFfmpeg <= 0.5);
}

// One transport's receivers of the stream: a server of their own (GStreamer's
// shared media does not take TCP clients beside UDP ones), a monitor of the
// same transport counting what the stream carried and giving the CPU of a
// plain loop in the same window, the kinds in turn.
std::vector<std::vector<sample>> MeasureGroup(const bench_options& o, bool udp,
                                              const std::function<std::vector<kind>(const std::string&)>& kinds,
                                              std::vector<kind>* named)
{
    testutil::StdRtspServer server(ServerOptions(o.size, o.fps, o.bitrate, "noise"));
    if (!server.Start()) {
        fprintf(stderr, "standard server: %s\n", server.Error().c_str());
        return {};
    }
    const std::string url = server.Url("/h264");
    ClientProcess monitor({o.self, "client", udp ? "recvfrom" : "tcp", url}, true);
    if (!monitor.Start()) {
        fprintf(stderr, "monitor: %s\n", monitor.Errors().c_str());
        return {};
    }
    *named = kinds(url);
    std::vector<std::vector<sample>> all(named->size());
    RunKinds(o, *named, &monitor, o.warmup, &all);
    return all;
}

void PrintGroup(const std::vector<kind>& kinds, const std::vector<std::vector<sample>>& all, size_t ffmpeg)
{
    for (size_t i = 0; i < kinds.size(); ++i) {
        printf("| %s | %s | %s | %s | %s |\n", kinds[i].name.c_str(), Spread(Column(all[i], MicrosPerPacket)).c_str(),
               Spread(Ratios(all[i], all[0], ToMonitor)).c_str(), Spread(Ratios(all[i], all[ffmpeg], ToMonitor)).c_str(),
               kinds[i].udp ? Spread(Column(all[i], [](const sample& s) { return s.drops; }), 0).c_str() : "n/a (TCP)");
    }
}

}  // namespace

bool RunOneStream(const bench_options& o)
{
    fprintf(stderr, "one stream: %s@%d, %d kbit/s, %d s per run\n", o.size.c_str(), o.fps, o.bitrate, o.seconds);
    std::vector<kind> udpKinds, tcpKinds;
    std::vector<std::vector<sample>> udp = MeasureGroup(o, true, [&](const std::string& url) {
        return std::vector<kind>{
            {"plain recvfrom loop", true, [=] { return Processes(1, {o.self, "client", "recvfrom", url}, true); }},
            {"plain recvmmsg loop", true, [=] { return Processes(1, {o.self, "client", "recvmmsg", url}, true); }},
            {"plain poll + drain loop", true, [=] { return Processes(1, {o.self, "client", "poll", url}, true); }},
            {"library UDP", true, [=] { return Processes(1, {o.self, "client", "lib", url}, true); }},
            {"library standard RTSP UDP", true, [=] { return Processes(1, {o.self, "client", "std", url}, true); }},
            {"FFmpeg UDP", true, [=] { return Processes(1, Ffmpeg(url, "udp"), false); }},
            {"GStreamer rtspsrc UDP", true, [=] { return Processes(1, Gst(url, "udp"), false); }},
        };
    }, &udpKinds);
    std::vector<std::vector<sample>> tcp = MeasureGroup(o, false, [&](const std::string& url) {
        return std::vector<kind>{
            {"plain interleaved TCP loop", false, [=] { return Processes(1, {o.self, "client", "tcp", url}, true); }},
            {"library TCP (relayed, see notes)", false, [=] { return RelayedLibrary(o, url); }},
            {"library standard RTSP interleaved TCP", false,
             [=] { return Processes(1, {o.self, "client", "stdtcp", url}, true); }},
            {"FFmpeg TCP", false, [=] { return Processes(1, Ffmpeg(url, "tcp"), false); }},
            {"GStreamer rtspsrc TCP", false, [=] { return Processes(1, Gst(url, "tcp"), false); }},
        };
    }, &tcpKinds);
    if (udp.empty() || tcp.empty())
        return false;
    std::vector<double> rate = Column(udp[kRecvfrom], [&](const sample& s) { return s.streamPackets / o.seconds; });
    printf("\n### One stream: %s at %d fps, %d kbit/s H.264 (%s packets/s), GStreamer's RTSP server on 127.0.0.1\n\n",
           o.size.c_str(), o.fps, o.bitrate, Spread(rate, 0).c_str());
    printf("Beside every receiver a monitor, a plain loop of the same transport (blocking recvfrom for UDP,\n"
           "reads of the interleaved stream for TCP), received the same packets at the same time. Each run's\n"
           "CPU per packet is taken relative to the monitor's in the same window, and the ratios below are\n"
           "those relative figures over the baseline's (the plain loop row, or FFmpeg) of the same repeat:\n"
           "the load of the machine, which changed from window to window, cancels out.\n\n");
    printf("| receiver | CPU per packet, us | ratio to the plain loop (same transport) | ratio to FFmpeg (same transport) |"
           " packets lost |\n|---|---|---|---|---|\n");
    PrintGroup(udpKinds, udp, kFfmpegUdp);
    PrintGroup(tcpKinds, tcp, kFfmpegTcp);
    std::vector<std::vector<sample>> both = udp;
    both.insert(both.end(), tcp.begin(), tcp.end());
    PrintBusy(both);
    AddStreamGoals(o, udp);
    return true;
}

bool RunManyStreams(const bench_options& o)
{
    // GStreamer's server can fail an assertion of its own when a hundred
    // clients set up one shared stream at once: a server that ended is
    // started again before the next receivers.
    std::unique_ptr<testutil::StdRtspServer> server;
    std::string url;
    auto live = [&]() -> const std::string& {
        if (!server || !server->Running()) {
            server.reset(new testutil::StdRtspServer(ServerOptions("320x240", 10, 64, "moving")));
            if (!server->Start())
                fprintf(stderr, "standard server: %s\n", server->Error().c_str());
            url = server->Url("/h264");
        }
        return url;
    };
    live();
    if (!server->Running())
        return false;
    // The dialect's PAUSE names no session, which the standard server
    // refuses: paused players pause a stream of the bundled server.
    std::string dialectUrl;
    std::unique_ptr<testsrv::RtspTestServer> dialect = StartDialectServer(100, true, &dialectUrl);
    if (!dialect)
        return false;
    const std::string n = std::to_string(o.players);
    const std::vector<kind> kinds = {
        {n + " plain recvfrom loops (baseline)", true,
         [&] { return Processes(1, {o.self, "client", "recvfrom", live(), n}, true); }},
        {n + " library players playing", true,
         [&] { return Processes(1, {o.self, "client", "lib", live(), n}, true); }},
        {n + " library players paused (bundled server)", true,
         [&] { return Processes(1, {o.self, "client", "paused", dialectUrl, n}, true); }},
        {n + " FFmpeg clients", true, [&] { return Processes(o.players, Ffmpeg(live(), "udp"), false); }},
        {n + " GStreamer rtspsrc clients", true, [&] { return Processes(o.players, Gst(live(), "udp"), false); }},
    };
    fprintf(stderr, "%d slow streams at once, %d s per run\n", o.players, o.seconds);
    std::vector<std::vector<sample>> all(kinds.size());
    // A hundred peer processes take a while to start on two cores.
    RunKinds(o, kinds, nullptr, o.warmup + 12, &all);
    printf("\n### %d players at once: 320x240, 10 fps, 64 kbit/s H.264 each (one shared encoder), UDP\n\n", o.players);
    printf("| receivers | total CPU, %% of one core | ratio to %d recvfrom loops | packets/s received | packets lost |\n",
           o.players);
    printf("|---|---|---|---|---|\n");
    for (size_t i = 0; i < kinds.size(); ++i) {
        auto share = [&](const sample& s) { return CoreShare(s, o.seconds); };
        bool own = i < 3;  // the peers count nothing for us
        std::vector<double> pps = Column(all[i], [&](const sample& s) { return s.packets / o.seconds; });
        printf("| %s | %s | %s | %s | %s |\n", kinds[i].name.c_str(), Spread(Column(all[i], share), 3).c_str(),
               Spread(Ratios(all[i], all[0], share)).c_str(), own ? Spread(pps, 0).c_str() : "-",
               Spread(Column(all[i], [](const sample& s) { return s.drops; }), 0).c_str());
    }
    PrintBusy(all);
    const std::string goal = Format("%d playing players under 0.5%% of a core", o.players);
    std::vector<sample> measured;
    for (const sample& s : all[1])
        if (s.ok)
            measured.push_back(s);
    if (measured.empty()) {
        goals::Add(goal, "not measured: the players' runs failed", false);
        return true;
    }
    double playing = Median(Column(measured, [&](const sample& s) { return CoreShare(s, o.seconds); }));
    goals::Add(goal, Format("%.3f %%", playing), playing < 0.5);
    return true;
}
