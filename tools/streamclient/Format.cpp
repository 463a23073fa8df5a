/*
 * Formats numbers for result lines through Printf, a vsnprintf into a fixed 512-byte buffer.
 */
#include "Format.h"

#include <cstdarg>
#include <cstdio>

std::string Format::Printf(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return std::string();
    std::size_t length = static_cast<std::size_t>(n);
    // vsnprintf returns the full length even when it truncates, so the length is capped at 511,
    // the characters actually written before the terminator.
    return std::string(buffer, length < sizeof buffer ? length : sizeof buffer - 1);
}

std::string Format::Bytes(std::uint64_t bytes)
{
    if (bytes < 1000)
        return Printf("%llu B", static_cast<unsigned long long>(bytes));
    // Example: 1 500 000 bytes gives "1.5 MB".
    double v = static_cast<double>(bytes);
    if (v < 1e6)
        return Printf("%.1f kB", v / 1e3);
    if (v < 1e9)
        return Printf("%.1f MB", v / 1e6);
    return Printf("%.2f GB", v / 1e9);
}

std::string Format::Bitrate(double bitsPerSecond)
{
    if (bitsPerSecond < 1e6)
        return Printf("%.0f kbit/s", bitsPerSecond / 1e3);
    return Printf("%.1f Mbit/s", bitsPerSecond / 1e6);
}

std::string Format::Seconds(double seconds)
{
    if (seconds < 60)
        return Printf("%.1f s", seconds);
    // The seconds are truncated, so 125.9 s shows as "2 min 05 s".
    long whole = static_cast<long>(seconds);
    return Printf("%ld min %02ld s", whole / 60, whole % 60);
}
