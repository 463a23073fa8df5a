// The bundled server of the dialect, in process on 127.0.0.1, for the parts
// that need a server the dialect fully works with.
#ifndef SC_BENCH_DIALECT_SERVER_H
#define SC_BENCH_DIALECT_SERVER_H

#include <memory>
#include <string>

#include "RtspTestServer.h"

// A started server sending a packet every `intervalMs` from PLAY on (none
// when `media` is false), and the URL of its live stream; null when it
// cannot start.
inline std::unique_ptr<testsrv::RtspTestServer> StartDialectServer(int intervalMs, bool media, std::string* url)
{
    testsrv::Config config;
    config.packetCount = 0;
    config.packetIntervalMs = intervalMs;
    config.mediaOnPlay = media;
    std::unique_ptr<testsrv::RtspTestServer> server(new testsrv::RtspTestServer(config));
    if (!server->Start())
        return nullptr;
    *url = "rtsp://127.0.0.1:" + std::to_string(server->Port()) + "/live/av_stream";
    return server;
}

#endif
