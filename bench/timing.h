#pragma once
// A small timing harness for runs under Wine, where Google Benchmark is not
// built: best of several rounds, reported per iteration.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace zemla::bench {

template <typename F>
double NanosPerIteration(int iterations, F&& body, int rounds = 5) {
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < iterations; ++i) body(i);
        const auto end = std::chrono::steady_clock::now();
        const double ns = std::chrono::duration<double, std::nano>(end - start).count() / iterations;
        if (ns < best) best = ns;
    }
    return best;
}

// The middle of the values; 0 when there are none.
inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

inline void Report(const char* name, double ns) { std::printf("%-48s %10.0f ns\n", name, ns); }

}  // namespace zemla::bench
