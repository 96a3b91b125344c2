#ifndef STAGE2D_BENCH_SUPPORT_SPREAD_H
#define STAGE2D_BENCH_SUPPORT_SPREAD_H

// The median of a benchmark's rounds and their range, for figures taken in
// turns against a baseline on a shared machine, where the mean of a few
// rounds follows whichever round met the most load.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace bench {

struct Spread {
    double median = 0;
    double min = 0;
    double max = 0;
};

inline Spread spreadOf(std::vector<double> values)
{
    Spread s;
    if (values.empty()) {
        return s;
    }
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    s.min = values.front();
    s.max = values.back();
    return s;
}

// Counters `name` (the median), `name_min` and `name_max`.
inline void reportSpread(benchmark::State& state, const std::string& name, const std::vector<double>& values,
                         double scale = 1.0)
{
    const Spread s = spreadOf(values);
    state.counters[name] = s.median * scale;
    state.counters[name + "_min"] = s.min * scale;
    state.counters[name + "_max"] = s.max * scale;
}

} // namespace bench

#endif
