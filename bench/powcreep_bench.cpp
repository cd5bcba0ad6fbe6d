// The power-creep kernels as plain functions, on the model of the module
// benchmarks (50 operators): the reference kernel that follows the model
// step by step, and each path of the toolbox's kernels.
#include "powcreep.hpp"
#include "powcreep_reference.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

// Read at run time, as a gateway reads it, so that the compiler cannot
// specialise the kernels for it.
volatile count_t kOperators = 50;
const double kDt = 1e-3, kB = 0.02, kP = 1.5;

struct Model {
    count_t nPlay = kOperators;
    std::vector<double> r, w, u;
    explicit Model(count_t N) : r(nPlay), w(nPlay + 1, 0.1), u(N)
    {
        for (count_t k = 0; k < nPlay; ++k) r[k] = 0.1 * double(k + 1);
        w[0] = 1.0;
        // A triangle wave that sweeps every operator through its band.
        for (count_t j = 0; j < N; ++j) u[j] = double(j % 200 < 100 ? j % 200 : 200 - j % 200) / 10.0;
    }
};

const simd::Path kPaths[] = {simd::Path::scalar, simd::Path::sse2, simd::Path::avx2};
const char *const kPathNames[] = {"scalar", "sse2", "avx2"};

// range(0): -1 for the reference, else the path.
void simulatePowCreep(benchmark::State &state)
{
    const count_t N = 10000;
    const Model m(N);
    const std::vector<double> x0(m.nPlay, 0.0);
    std::vector<double> out(m.nPlay * N);
    for (auto _ : state) {
        if (state.range(0) < 0)
            reference::powcreep::simulateStates(N, kDt, m.r.data(), kB, kP, m.nPlay, x0.data(), m.u.data(), out.data());
        else
            powcreep::simulateStates(N, kDt, m.r.data(), kB, kP, m.nPlay, x0.data(), m.u.data(), out.data(),
                                     kPaths[state.range(0)]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(state.range(0) < 0 ? "reference" : kPathNames[state.range(0)]);
    state.SetItemsProcessed(state.iterations() * int64_t(N));
}
BENCHMARK(simulatePowCreep)->DenseRange(-1, 2);

// Each run starts from a zero state.
void compensatePowCreep(benchmark::State &state)
{
    const count_t N = 10000;
    const Model m(N);
    std::vector<double> z(m.nPlay), out(N);
    for (auto _ : state) {
        std::fill(z.begin(), z.end(), 0.0);
        if (state.range(0) < 0)
            reference::powcreep::compensateSamples(N, kDt, m.r.data(), m.w.data(), kB, kP, m.nPlay, z.data(),
                                                   m.u.data(), out.data());
        else
            powcreep::compensateSamples(N, kDt, m.r.data(), m.w.data(), kB, kP, m.nPlay, z.data(), m.u.data(),
                                        out.data(), kPaths[state.range(0)]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(state.range(0) < 0 ? "reference" : kPathNames[state.range(0)]);
    state.SetItemsProcessed(state.iterations() * int64_t(N));
}
BENCHMARK(compensatePowCreep)->DenseRange(-1, 2);

} // namespace
