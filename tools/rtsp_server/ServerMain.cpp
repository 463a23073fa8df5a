// rtsp_server: the bundled RTSP server as a program, for demos.
//   rtsp_server [port] [options]   (port 0 or none: a free port)
// Prints the port it listens on (127.0.0.1) as the first line of standard
// output, then serves until SIGINT/SIGTERM or until --duration seconds pass.
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "MediaContent.h"
#include "RtspTestServer.h"

namespace {

void Usage()
{
    std::fprintf(stderr,
                 "usage: rtsp_server [port] [--packets N] [--size BYTES] [--interval MS] [--media-file PATH]\n"
                 "                   [--header-file PATH] [--filesize N] [--timestamp N]\n"
                 "                   [--download-file PATH] [--download-size BYTES] [--duration SECONDS]\n"
                 "  --packets 0 sends packets until PAUSE or TEARDOWN; the media file holds records of a\n"
                 "  2-byte big-endian length and that many bytes of an RTP packet.\n");
}

// Accepts only a whole base-10 number in 0..max. Overflow (errno), no digits, trailing characters
// or a negative value make it fail, so "12x" and "-1" are refused and out is left unchanged.
bool ToNumber(const char* text, long max, long& out)
{
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < 0 || v > max)
        return false;
    out = v;
    return true;
}

// Applies one option with its value; false for an unknown option or a bad value.
bool Apply(const std::string& opt, const char* value, testsrv::Config& c, long& duration)
{
    long n = 0;
    // Every option except the three path options must carry a number in 0..0x7fffffff, so an
    // unknown option with a non-numeric value is refused here, before the chain below.
    bool numeric = opt != "--media-file" && opt != "--download-file" && opt != "--header-file";
    if (numeric && !ToNumber(value, 0x7fffffffL, n))
        return false;
    // An option whose condition fails falls through every branch to return false, so "--size
    // 70000" is refused by the 65000 cap; --header-file returns whether its file could be read.
    if (opt == "--packets") c.packetCount = static_cast<int>(n);
    else if (opt == "--size" && n <= 65000) c.packetSize = static_cast<std::size_t>(n);
    else if (opt == "--interval") c.packetIntervalMs = static_cast<int>(n);
    else if (opt == "--media-file") c.mediaFile = value;
    else if (opt == "--download-file") c.downloadFile = value;
    else if (opt == "--download-size") c.downloadSize = static_cast<std::size_t>(n);
    else if (opt == "--filesize") c.fileSize = static_cast<std::uint32_t>(n);
    else if (opt == "--timestamp") c.timestamp = static_cast<int>(n);
    else if (opt == "--duration") duration = n;
    else if (opt == "--header-file") return testsrv::ReadWholeFile(value, c.header);
    else return false;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // The demo defaults differ from Config's: packets never stop on their own and are sent every
    // 20 ms.
    testsrv::Config config;
    config.packetCount = 0;
    config.packetIntervalMs = 20;
    long duration = -1;
    int i = 1;
    long port = 0;
    // A first argument that does not start with '-' is the port; otherwise the port stays 0 and
    // the system picks one.
    if (i < argc && argv[i][0] != '-') {
        if (!ToNumber(argv[i], 65535, port)) {
            Usage();
            return 2;
        }
        ++i;
    }
    config.port = static_cast<unsigned short>(port);
    // Options come in pairs, and a trailing option with no value is a usage error with exit status
    // 2.
    for (; i < argc; i += 2) {
        if (i + 1 >= argc || !Apply(argv[i], argv[i + 1], config, duration)) {
            Usage();
            return 2;
        }
    }

    // The signals are taken synchronously; every server thread inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    testsrv::RtspTestServer server(config);
    if (!server.Start()) {
        std::fprintf(stderr, "rtsp_server: cannot listen on 127.0.0.1:%ld or read a file\n", port);
        return 1;
    }
    // The port is printed and flushed at once, so a process reading the pipe gets it before any
    // other output.
    std::printf("%u\n", server.Port());
    std::fflush(stdout);

    // sigtimedwait ends on SIGINT, on SIGTERM or when duration seconds pass, and 0 returns at
    // once; only an interrupted wait is retried.
    if (duration >= 0) {
        timespec limit{static_cast<time_t>(duration), 0};
        while (sigtimedwait(&signals, nullptr, &limit) < 0 && errno == EINTR) {
        }
    } else {
        int sig = 0;
        sigwait(&signals, &sig);
    }
    // Stop comes before the counts so that every thread has finished writing the records, which
    // stay readable after Stop.
    server.Stop();
    std::fprintf(stderr, "rtsp_server: %zu requests, %llu media packets, %llu media bytes\n",
                 server.Requests().size(), static_cast<unsigned long long>(server.MediaPackets()),
                 static_cast<unsigned long long>(server.MediaBytes()));
    return 0;
}
