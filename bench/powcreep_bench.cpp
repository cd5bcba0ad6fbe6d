// Throughput of the power-creep kernels on a model of typical size.
#include "powcreep.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

const count_t kPlay = 10;
const double kDt = 1e-3, kB = 0.02, kP = 1.5;

std::vector<double> thresholds()
{
    std::vector<double> r(kPlay);
    for (count_t k = 0; k < kPlay; ++k) r[k] = 0.1 * double(k + 1);
    return r;
}

// A triangle wave that sweeps every operator through its dead band.
std::vector<double> triangle(count_t N)
{
    std::vector<double> u(N);
    for (count_t j = 0; j < N; ++j) u[j] = double(j % 200 < 100 ? j % 200 : 200 - j % 200) / 20.0;
    return u;
}

void simulatePowCreep(benchmark::State &state)
{
    const count_t N = count_t(state.range(0));
    const std::vector<double> r = thresholds(), x0(kPlay, 0.0), u = triangle(N);
    std::vector<double> out(kPlay * N);
    for (auto _ : state) {
        powcreep::eulerC(N, kDt, r.data(), kB, kP, kPlay, x0.data(), u.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(N));
}
BENCHMARK(simulatePowCreep)->Arg(10000);

// Compensates a triangle wave, which keeps the operators moving.
void compensatePowCreep(benchmark::State &state)
{
    const count_t N = count_t(state.range(0));
    const std::vector<double> r = thresholds(), y = triangle(N);
    std::vector<double> w(kPlay + 1, 0.1), z(kPlay), u(N);
    w[0] = 1.0;
    for (auto _ : state) {
        std::fill(z.begin(), z.end(), 0.0);
        powcreep::compensateSamples(N, kDt, r.data(), w.data(), kB, kP, kPlay, z.data(), y.data(), u.data());
        benchmark::DoNotOptimize(u.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(N));
}
BENCHMARK(compensatePowCreep)->Arg(10000);

} // namespace
