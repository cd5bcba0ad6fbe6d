// Throughput of the log-creep simulator kernel on a model of typical size.
#include "logcreep.hpp"

#include <benchmark/benchmark.h>
#include <vector>

static void simulateLogCreep(benchmark::State &state)
{
    const count_t N = count_t(state.range(0)), nPlay = 10, nDec = 4, nCreep = 3;
    const count_t M = nPlay + nDec * nCreep;
    std::vector<double> r(nPlay), a(nCreep, 0.05), x0(M, 0.0), u(N), out(M * N);
    for (count_t i = 0; i < nPlay; ++i) r[i] = 0.1 * double(i);
    for (count_t j = 0; j < N; ++j) u[j] = double(j % 200) / 20.0;
    for (auto _ : state) {
        logcreep::eulerC(N, 1e-3, r.data(), a.data(), nDec, 0.05, nPlay, nCreep, x0.data(),
                         u.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(N));
}
BENCHMARK(simulateLogCreep)->Arg(10000);

static void compensateLogCreep(benchmark::State &state)
{
    const count_t N = count_t(state.range(0)), nPlay = 10, nDec = 4, nCreep = 3;
    const count_t M = nPlay + nDec * nCreep;
    std::vector<double> r(nPlay), a(nCreep, 0.05), w(nPlay + 1, 0.5), c(nCreep, 0.2), y(N), u(N);
    for (count_t i = 0; i < nPlay; ++i) r[i] = 0.1 * double(i);
    for (count_t j = 0; j < N; ++j) y[j] = double(j % 200) / 20.0;
    for (auto _ : state) {
        std::vector<double> x(M, 0.0);
        logcreep::compensateSamples(N, 1e-3, r.data(), a.data(), w.data(), c.data(), nDec, 0.05, nPlay, nCreep,
                                    x.data(), y.data(), u.data());
        benchmark::DoNotOptimize(u.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(N));
}
BENCHMARK(compensateLogCreep)->Arg(10000);

BENCHMARK_MAIN();
