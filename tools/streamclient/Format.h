// Numbers as the tool shows them: sizes, bit rates and durations.
#ifndef SC_CLI_FORMAT_H
#define SC_CLI_FORMAT_H

#include <cstdint>
#include <string>

class Format {
public:
    // "512 B", "1.5 kB", "2.0 MB" (powers of 1000).
    static std::string Bytes(std::uint64_t bytes);
    // "850 kbit/s", "2.4 Mbit/s".
    static std::string Bitrate(double bitsPerSecond);
    // "4.2 s", "1 min 05 s".
    static std::string Seconds(double seconds);
    // printf into a string.
    static std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
};

#endif
