// Throughput of the simplicial evaluator kernel on a 2-D and a 4-D grid of
// uneven spacing: many points spread over the grid, three outputs each, on
// each evaluation path, V read by columns or by vertex rows.
#include "simplex.hpp"

#include <benchmark/benchmark.h>
#include <random>
#include <vector>

static void evaluateOnGrid(benchmark::State &state)
{
    const int32_t n = int32_t(state.range(0)), intervals = int32_t(state.range(1));
    const int32_t Q = 3, P = 10000, K = intervals + 1;
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);

    std::vector<double> N(n, double(intervals)), B(size_t(n) * K), L(n, 0.0), U(n);
    for (int32_t i = 0; i < n; ++i) {
        double b = 0.0;
        for (int32_t k = 0; k < K; ++k, b += 0.5 + unit(rng)) B[i + size_t(k) * n] = b;
        U[i] = B[i + size_t(intervals) * n];
    }
    int32_t M = 1;
    for (int32_t i = 0; i < n; ++i) M *= K;
    std::vector<double> V(size_t(M) * Q), X(size_t(n) * P), Y(size_t(Q) * P);
    for (double &v : V) v = unit(rng);
    for (int32_t p = 0; p < P; ++p)
        for (int32_t j = 0; j < n; ++j) X[j + size_t(p) * n] = unit(rng) * U[j];

    const simplex::Path path = state.range(2) ? simplex::Path::lanes : simplex::Path::baseline;
    if (path == simplex::Path::lanes && !simplex::laneSupport()) state.SkipWithError("no AVX2");
    const size_t rowValues = state.range(3) ? size_t(M) * Q : 0;
    std::vector<double> scratch(simplex::scratchBytes(n, K, rowValues) / sizeof(double) + 1);
    for (auto _ : state) {
        simplex::interpolate(B.data(), N.data(), V.data(), L.data(), U.data(), X.data(), n, M, Q, P,
                             simplex::scratchLayout(scratch.data(), n, rowValues), Y.data(), path);
        benchmark::DoNotOptimize(Y.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(P));
}
// {dimensions, intervals per dimension, lanes, V copied by vertex rows}
BENCHMARK(evaluateOnGrid)->ArgsProduct({{2}, {20}, {0, 1}, {0, 1}})->ArgsProduct({{4}, {8}, {0, 1}, {0, 1}});
