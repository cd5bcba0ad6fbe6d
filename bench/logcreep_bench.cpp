// The log-creep kernels as plain functions, on the model of the module
// benchmarks (10 play operators, 4 decades of 10 creep elements, M = 50):
// the reference kernel that follows the model step by step, and each path
// of the toolbox's kernels, writing into a result that is reused.
#include "logcreep.hpp"
#include "logcreep_reference.hpp"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

// The counts are read at run time, as a gateway reads them, so that the
// compiler cannot specialise the kernels for them.
volatile count_t kPlay = 10, kDecades = 4, kCreep = 10;
const count_t nPlay = kPlay, nDec = kDecades, nCreep = kCreep, M = nPlay + nDec * nCreep;
const double dt = 1e-3, tau = 0.05;

struct Model {
    std::vector<double> r, a, w, c, u;
    explicit Model(count_t N) : r(nPlay), a(nCreep), w(nPlay + 1, 0.1), c(nCreep, 0.01), u(N)
    {
        for (count_t i = 0; i < nPlay; ++i) r[i] = 0.5 * double(i + 1);
        for (count_t k = 0; k < nCreep; ++k) a[k] = 0.02 * double(k + 1);
        w[0] = 1.0;
        for (count_t j = 0; j < N; ++j) u[j] = double(j % 200 < 100 ? j % 200 : 200 - j % 200) / 10.0;
    }
};

const simd::Path kPaths[] = {simd::Path::scalar, simd::Path::sse2, simd::Path::avx2};
const char *const kPathNames[] = {"scalar", "sse2", "avx2"};

// range(0): -1 for the reference, else the path; range(1): N.
void simulate(benchmark::State &state)
{
    const count_t N = count_t(state.range(1));
    const Model m(N);
    std::vector<double> x0(M, 0.0), out(M * N);
    for (auto _ : state) {
        if (state.range(0) < 0)
            reference::logcreep::simulateStates(N, dt, m.r.data(), m.a.data(), nDec, tau, nPlay, nCreep, x0.data(),
                                                m.u.data(), out.data());
        else
            logcreep::simulateStates(N, dt, m.r.data(), m.a.data(), nDec, tau, nPlay, nCreep, x0.data(), m.u.data(),
                                     out.data(), kPaths[state.range(0)]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(state.range(0) < 0 ? "reference" : kPathNames[state.range(0)]);
    state.SetItemsProcessed(state.iterations() * int64_t(N));
}
BENCHMARK(simulate)->ArgsProduct({{-1, 0, 1, 2}, {2000, 100000}});

void fill(benchmark::State &state)
{
    const count_t N = count_t(state.range(0));
    std::vector<double> out(M * N);
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 1.5);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(N));
}
BENCHMARK(fill)->Arg(2000)->Arg(100000);

void compensate(benchmark::State &state)
{
    const count_t N = count_t(state.range(1));
    const Model m(N);
    std::vector<double> x(M, 0.0), out(N);
    for (auto _ : state) {
        if (state.range(0) < 0)
            reference::logcreep::compensateSamples(N, dt, m.r.data(), m.a.data(), m.w.data(), m.c.data(), nDec, tau,
                                                   nPlay, nCreep, x.data(), m.u.data(), out.data());
        else
            logcreep::compensateSamples(N, dt, m.r.data(), m.a.data(), m.w.data(), m.c.data(), nDec, tau, nPlay, nCreep,
                                        x.data(), m.u.data(), out.data(), kPaths[state.range(0)]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(state.range(0) < 0 ? "reference" : kPathNames[state.range(0)]);
    state.SetItemsProcessed(state.iterations() * int64_t(N));
}
BENCHMARK(compensate)->ArgsProduct({{-1, 0, 1, 2}, {1, 100000}});

} // namespace

BENCHMARK_MAIN();
