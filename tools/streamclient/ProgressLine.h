// The progress of a download as one line: a bar with the percentage, the
// bytes so far, the rate and the time left.
#ifndef SC_CLI_PROGRESS_LINE_H
#define SC_CLI_PROGRESS_LINE_H

#include <cstdint>
#include <string>

class ProgressLine {
public:
    // "[##########----------]  50%  1.0 MB  2.0 MB/s  0.5 s left"; the time
    // left is estimated from the percentage and left out before the first.
    static std::string Bar(int percent, std::uint64_t bytes, double seconds);
    // "download: 50%, 1.0 MB" for a log that is not a terminal.
    static std::string Plain(int percent, std::uint64_t bytes);
};

#endif
