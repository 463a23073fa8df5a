// streamclient-server: parses its options, starts the RTSP server (live
// stream, recordings, downloads) and the management server on 127.0.0.1,
// logs each request on one line and stops on Ctrl-C (SIGINT) or SIGTERM.
#ifndef SC_SERVER_APP_H
#define SC_SERVER_APP_H

#include <string>

#include "RtspTestServer.h"

class ServerApp {
public:
    ServerApp();
    // Exit code: 0 after a clean stop, 1 when a server cannot start, 2 for
    // a wrong argument.
    int Main(int argc, char** argv);

private:
    bool Parse(int argc, char** argv, int& exitCode);
    bool CheckFiles() const;
    int Serve();

    testsrv::Config m_config;
    unsigned short m_rtspPort = 8554;
    unsigned short m_mfPort = 8560;
    int m_packetIntervalMs = 5;
};

#endif
