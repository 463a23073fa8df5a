// The receivers the stream benchmark runs as child processes of its own
// program, each until SIGTERM. On SIGUSR1 a client writes one line to
// standard output: "report <n> <packets> <missing> <bytes>", n counting from 1.
//   recvfrom URL [N]   blocking recvfrom loops, one thread per stream
//   poll URL           poll, then non-blocking reads until EAGAIN
//   recvmmsg URL       blocking recvmmsg of up to 64 datagrams
//   lib URL [N]        the library's players (UDP) with a data callback
//   paused URL N       the library's players, opened, played and paused
//   std URL [N]        the library's players in standard RTSP over UDP
//   stdtcp URL [N]     the library's players in standard RTSP, interleaved
//   tcp URL            a plain reader of the stream interleaved on RTSP/TCP
//   libtcp PORT        the library's receive thread on a TCP media connection
// URL is a standard RTSP URL on 127.0.0.1; the loops make the RTSP dialogue
// themselves and use 4 MiB receive buffers, as the library does.
#ifndef SC_BENCH_STREAM_CLIENTS_H
#define SC_BENCH_STREAM_CLIENTS_H

// Runs the client named by argv[0]; the process exit code.
int RunStreamClient(int argc, char** argv);

#endif
