// Opening and stopping players against the bundled server of the dialect on
// 127.0.0.1, against the same requests made on a plain socket; and the
// resident memory an open player costs, against a plain receiving thread.
// Each prints a Markdown section.
#ifndef SC_BENCH_OPEN_PARTS_H
#define SC_BENCH_OPEN_PARTS_H

#include "StreamParts.h"

bool RunOpenStop(const bench_options& o);
bool RunMemory(const bench_options& o);

// The child kinds of RunMemory: "rss URL N" (players) and "rssthreads N".
// They print "rss <KiB before> <KiB after>".
int RunMemoryClient(int argc, char** argv);

#endif
