// Median, percentiles and the "median (min-max)" text of repeated figures.
#ifndef SC_BENCH_FIGURES_H
#define SC_BENCH_FIGURES_H

#include <string>
#include <vector>

namespace figures {

double Median(std::vector<double> v);
// The p-th percentile (0..100), nearest rank.
double Percentile(std::vector<double> v, double p);
// "1.23 (1.10-1.31)" with `digits` decimals; "-" for no values.
std::string Spread(const std::vector<double>& v, int digits = 2);
// printf-style formatting into a string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace figures

#endif
