#include "ProgressLine.h"

#include "Format.h"

namespace {
const int kBarWidth = 30;
}

std::string ProgressLine::Bar(int percent, std::uint64_t bytes, double seconds)
{
    if (percent < 0)
        percent = 0;
    if (percent > 100)
        percent = 100;
    int filled = percent * kBarWidth / 100;
    std::string bar = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                      std::string(static_cast<std::size_t>(kBarWidth - filled), '-') + "]";
    double rate = seconds > 0 ? static_cast<double>(bytes) / seconds : 0;
    std::string line = bar + Format::Printf(" %3d%%  ", percent) + Format::Bytes(bytes) + "  " +
                       Format::Bytes(static_cast<std::uint64_t>(rate)) + "/s";
    if (percent > 0 && percent < 100 && rate > 0) {
        double total = static_cast<double>(bytes) * 100 / percent;
        line += "  " + Format::Seconds((total - static_cast<double>(bytes)) / rate) + " left";
    }
    return line;
}

std::string ProgressLine::Plain(int percent, std::uint64_t bytes)
{
    return "download: " + std::to_string(percent) + "%, " + Format::Bytes(bytes);
}
