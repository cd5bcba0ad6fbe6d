// simplexInterp through its gateway, loaded by the stand-in host as MATLAB
// would load it: uniform grids on [0, 1] and uniform random points, the
// arguments built once. bench/peers.py times SciPy and Octave on the same
// grids and points (the same generator) and prints the ratios.
#include "host.hpp"

#include <benchmark/benchmark.h>
#include <stdexcept>
#include <vector>

namespace {

// splitmix64, so that bench/peers.py draws the same numbers.
struct Uniform {
    uint64_t state;
    double operator()()
    {
        uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return double((z ^ (z >> 31)) >> 11) * 0x1.0p-53;
    }
};

const mexhost::Module &simplexInterp()
{
    static const mexhost::Module module(SIMPLEXINTERP_MODULE);
    return module;
}

// Arguments: dimensions n, breakpoints per axis, outputs Q, points P.
void simplexInterpThroughGateway(benchmark::State &state)
{
    const size_t n = size_t(state.range(0)), k = size_t(state.range(1)), Q = size_t(state.range(2));
    const size_t P = size_t(state.range(3));
    std::vector<double> B(n * k), N(n, double(k - 1)), L(n, 0.0), U(n, 1.0);
    for (size_t c = 0; c < k; ++c)
        for (size_t i = 0; i < n; ++i) B[i + c * n] = double(c) / double(k - 1);
    size_t M = 1;
    for (size_t i = 0; i < n; ++i) M *= k;
    Uniform values{1}, points{2};
    std::vector<double> V(M * Q), X(n * P);
    for (double &v : V) v = values();
    for (double &x : X) x = points();
    std::vector<mexhost::Array> args;
    args.push_back(mexhost::doubles(n, k, B));
    args.push_back(mexhost::doubles(n, 1, N));
    args.push_back(mexhost::doubles(M, Q, V));
    args.push_back(mexhost::doubles(L));
    args.push_back(mexhost::doubles(U));
    args.push_back(mexhost::doubles(n, P, X));
    const std::vector<const mxArray *> argv = mexhost::view(args);

    for (auto _ : state) {
        const mexhost::Outcome o = simplexInterp().call(1, argv);
        if (o.raised) throw std::runtime_error(o.message);
        benchmark::DoNotOptimize(mxGetPr(o.results[0].get()));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(P));
    state.counters["ns_per_point"] =
        benchmark::Counter(double(P), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

// {n, breakpoints per axis, Q, P}
BENCHMARK(simplexInterpThroughGateway)
    ->Args({2, 50, 1, 100000})
    ->Args({2, 50, 1, 1000000})
    ->Args({3, 20, 4, 100000})
    ->Args({3, 20, 4, 1000000})
    ->Args({6, 5, 4, 100000})
    ->Args({6, 5, 4, 1000000})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
