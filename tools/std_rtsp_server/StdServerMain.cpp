// streamclient-std-server: a standard RTSP server on 127.0.0.1 for tests and
// trials. Prints one URL per stream and then "ready" once it listens.
#include <gst/gst.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>

#include "StdRtspServer.h"
#include "StdServerOptions.h"

int main(int argc, char** argv)
{
    std_server_options options;
    if (!ParseStdServerOptions(argc, argv, options))
        return 2;
    // SIGTERM when the parent goes; a parent already gone leaves us to init.
    if (options.withParent && (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() == 1))
        return 1;
    gst_init(nullptr, nullptr);
    CStdRtspServer server(options);
    if (!server.Start()) {
        fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", options.port);
        return 1;
    }
    printf("rtsp://127.0.0.1:%d/h264\nrtsp://127.0.0.1:%d/mjpeg\nready\n", server.Port(), server.Port());
    fflush(stdout);
    server.Run();
    return 0;
}
