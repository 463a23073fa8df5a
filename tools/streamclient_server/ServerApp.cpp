#include "ServerApp.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include <CLI/CLI.hpp>

#include "MgmtTestServer.h"
#include "RequestLog.h"

namespace {

const int kLogPeriodMs = 100;

// The stop signals, blocked in every thread so that the main thread takes them.
sigset_t StopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

// Waits up to `ms` for a stop signal; true when one came.
bool StopRequested(const sigset_t& signals, int ms)
{
    timespec limit{ms / 1000, (ms % 1000) * 1000000L};
    int sig = sigtimedwait(&signals, nullptr, &limit);
    return sig == SIGINT || sig == SIGTERM;
}

}  // namespace

ServerApp::ServerApp()
{
    m_config.packetCount = 0;  // live media until paused or torn down
    m_config.timestamp = static_cast<int>(std::time(nullptr) & 0x7fffffff);
    // Generated recordings of 2 MiB, sent at a pace a progress bar can show.
    m_config.downloadSize = 2u << 20;
    m_config.downloadChunk = 16384;
    m_config.downloadIntervalMs = 8;
}

int ServerApp::Main(int argc, char** argv)
{
    int exitCode = 0;
    if (!Parse(argc, argv, exitCode))
        return exitCode;
    return Serve();
}

bool ServerApp::Parse(int argc, char** argv, int& exitCode)
{
    CLI::App app("Serves a live stream, recordings, downloads and the management protocol on 127.0.0.1 "
                 "for streamclient and other hosts of the library.",
                 "streamclient-server");
    app.set_version_flag("--version", "streamclient-server " SC_VERSION);
    app.add_option("--rtsp-port", m_rtspPort, "RTSP control port (0: a free one)")->capture_default_str();
    app.add_option("--mf-port", m_mfPort, "management port (0: a free one)")->capture_default_str();
    app.add_option("--media", m_config.mediaFile,
                   "live packets from FILE: records of a 2-byte big-endian length and an RTP packet")
        ->check(CLI::ExistingFile);
    app.add_option("--recordings", m_config.recordingsDir,
                   "serve the files of DIR as rtsp://127.0.0.1:PORT/records/<name> (default: generated recordings)")
        ->check(CLI::ExistingDirectory);
    app.add_option("--packet-interval", m_packetIntervalMs, "milliseconds between two live packets")
        ->capture_default_str()
        ->check(CLI::Range(0, 10000));
    app.footer("Exit codes: 0 stopped by Ctrl-C or SIGTERM, 1 a server could not start, 2 wrong arguments.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        exitCode = app.exit(e);
        return false;
    } catch (const CLI::CallForVersion& e) {
        exitCode = app.exit(e);
        return false;
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "streamclient-server: %s\nRun with --help for more information.\n", e.what());
        exitCode = 2;
        return false;
    }
    m_config.port = m_rtspPort;
    m_config.packetIntervalMs = m_packetIntervalMs;
    return true;
}

int ServerApp::Serve()
{
    sigset_t signals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    testsrv::RtspTestServer rtsp(m_config);
    if (!rtsp.Start()) {
        std::fprintf(stderr,
                     "streamclient-server: cannot serve RTSP on 127.0.0.1:%u (port in use, or a file unreadable)\n",
                     m_rtspPort);
        return 1;
    }
    CMgmtTestServer mgmt;
    if (!mgmt.Start(m_mfPort)) {
        std::fprintf(stderr, "streamclient-server: cannot serve management on 127.0.0.1:%u (port in use)\n", m_mfPort);
        return 1;
    }
    unsigned port = rtsp.Port();
    std::printf("streamclient-server: RTSP on 127.0.0.1:%u, live stream rtsp://127.0.0.1:%u/live/av_stream\n", port,
                port);
    if (m_config.recordingsDir.empty())
        std::printf("streamclient-server: generated recordings, e.g. rtsp://127.0.0.1:%u/records/rec001.mp4\n", port);
    else
        std::printf("streamclient-server: recordings of %s as rtsp://127.0.0.1:%u/records/<name>\n",
                    m_config.recordingsDir.c_str(), port);
    std::printf("streamclient-server: management on 127.0.0.1:%u\n", mgmt.Port());
    std::printf("streamclient-server: Ctrl-C stops\n");
    std::fflush(stdout);

    RequestLog log(rtsp, mgmt, stdout);
    while (!StopRequested(signals, kLogPeriodMs))
        log.PrintNew();
    log.PrintNew();
    rtsp.Stop();
    mgmt.Stop();
    std::printf("streamclient-server: stopped after %zu RTSP and %zu management requests\n", log.RtspCount(),
                log.MgmtCount());
    return 0;
}
