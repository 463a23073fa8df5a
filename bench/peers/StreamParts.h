// The stream benchmarks: one 52 Mbit/s stream pulled by each receiver in
// turn, and a hundred slow streams at once. Each prints a Markdown section.
#ifndef SC_BENCH_STREAM_PARTS_H
#define SC_BENCH_STREAM_PARTS_H

#include <string>

struct bench_options {
    std::string self;      // this program, for its own clients
    int seconds = 10;      // measured time of one run
    int warmup = 3;        // seconds between a client's start and the measure
    int repeats = 3;
    std::string size = "1280x720";
    int fps = 60;
    int bitrate = 52000;   // kbit/s
    int players = 100;
    std::string only;      // for trials: only the receivers whose name holds one of these ('|' between)
};

// Receivers of one high-rate stream; false when the server cannot start.
bool RunOneStream(const bench_options& o);
// A hundred players of slow streams, playing and paused, against peers.
bool RunManyStreams(const bench_options& o);

#endif
