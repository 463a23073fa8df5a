// Standalone management test server on 127.0.0.1.
//   mgmt_server [-p port] [-e result] [-s] [-k byte] [-j] [-n records]
//   -s: answer nothing; -k: cut every frame at that byte; -j: one send per answer.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "MgmtTestServer.h"

int main(int argc, char** argv)
{
    CMgmtTestServer::Behaviour b;
    int port = 0;
    int opt;
    while ((opt = getopt(argc, argv, "p:e:sk:jn:")) != -1) {
        switch (opt) {
        case 'p': port = atoi(optarg); break;
        case 'e': b.result = atoi(optarg); break;
        case 's': b.silent = true; break;
        case 'k': b.splitAt = atoi(optarg); break;
        case 'j': b.joined = true; break;
        case 'n': b.logRecords = atoi(optarg); break;
        default:
            fprintf(stderr, "usage: %s [-p port] [-e result] [-s] [-k byte] [-j] [-n records]\n", argv[0]);
            return 2;
        }
    }
    if (port < 0 || port > 65535) {
        fprintf(stderr, "bad port %d\n", port);
        return 2;
    }
    // Block the stop signals in every thread; the main thread waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    CMgmtTestServer server;
    server.SetBehaviour(b);
    if (!server.Start(static_cast<unsigned short>(port))) {
        perror("mgmt_server: listen on 127.0.0.1");
        return 1;
    }
    printf("listening on 127.0.0.1:%u\n", server.Port());
    fflush(stdout);
    int sig = 0;
    sigwait(&stopSignals, &sig);
    server.Stop();
    return 0;
}
