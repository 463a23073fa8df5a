// The performance goals the parts measure, each with its figure and whether
// it was met; printed as one table at the end of a run.
#ifndef SC_BENCH_GOALS_H
#define SC_BENCH_GOALS_H

#include <string>

namespace goals {

void Add(const std::string& goal, const std::string& measured, bool met);
void Print();

}  // namespace goals

#endif
