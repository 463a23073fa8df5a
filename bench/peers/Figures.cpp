/*
 * Reduces repeated figures to the numbers the tables print: Median and Percentile sort a copy, and
 * Spread joins the median with the minimum and maximum through Format.
 */
#include "Figures.h"

#include <stdarg.h>
#include <stdio.h>

#include <algorithm>
#include <cmath>

namespace figures {

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    // An even count averages the two middle values, so {4,1,3,2} gives 2.5.
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(v.size())));
    // The nearest rank is clamped to 1..n: 200 values at p 99 give rank 198, which is v[197]; p 0
    // gives v[0].
    return v[std::min(v.size(), std::max<size_t>(rank, 1)) - 1];
}

std::string Spread(const std::vector<double>& v, int digits)
{
    if (v.empty())
        return "-";
    auto range = std::minmax_element(v.begin(), v.end());
    return Format("%.*f (%.*f-%.*f)", digits, Median(v), digits, *range.first, digits, *range.second);
}

std::string Format(const char* format, ...)
{
    char buf[512];
    va_list args;
    va_start(args, format);
    vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

}  // namespace figures
