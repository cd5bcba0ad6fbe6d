// The hysteresis modules through the stand-in host, as MATLAB calls them:
// each module file loaded once by the host, its arguments built once, its
// gateway called through the stand-in runtime's call frame (mxhostCall, as
// the host's Module::call does, without the host's bookkeeping of the
// outcome), every call creating its result, which is then destroyed. Each
// benchmark sets a module against the reference point of its speed goal,
// or against what bounds it, timing the two alternately, call by call, so
// that both meet the machine in the same state: a plain fill of the
// simulator's M-by-N result, the nPlay pow calls per sample that the
// power-creep modules make (their bases recorded from the same calls), a
// gateway that only creates and fills the M-by-N result, one that only
// creates a 1-by-1 result, and the log-creep kernels alone. After the runs
// a table sets each module against its goal.
//
// The heap keeps large results instead of handing each back to the
// system, so that a call reuses the memory of the one before, as a
// long-running MATLAB session does, rather than faulting in fresh pages.
#include "host.hpp"
#include "logcreep.hpp"
#include "powbases.hpp"
#include "symbolversions.hpp"
#include "paired.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <map>
#include <math.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using mexhost::Array;
using mexhost::doubles;
using mexhost::scalar;
using pairing::Goal;
using pairing::Work;

// A call of a gateway with fixed arguments, asking for `results` results
// (one or two), repeated `calls` times; reset, if given, first restores
// what the previous call changed (a few stores, timed with the call).
Work gatewayCalls(mxhostGateway g, std::vector<Array> args, double samplesPerCall, int calls = 1,
                  std::function<void(const std::vector<Array> &)> reset = nullptr, int results = 1)
{
    const auto owned = std::make_shared<std::vector<Array>>(std::move(args));
    return {[g, owned, calls, reset, results] {
                std::vector<const mxArray *> argv = mexhost::view(*owned);
                mxhostError error;
                for (int c = 0; c < calls; ++c) {
                    if (reset) reset(*owned);
                    mxArray *slots[2] = {nullptr, nullptr};
                    if (mxhostCall(g, results, slots, int(argv.size()), argv.data(), &error) != 0) {
                        std::fprintf(stderr, "call failed: %s\n", error.message);
                        std::abort();
                    }
                    benchmark::DoNotOptimize(mxGetPr(slots[0]));
                    for (mxArray *result : slots) mxhostDestroyArray(result);
                }
            },
            samplesPerCall * calls};
}

// The gateway of a module file, loaded once.
mxhostGateway gateway(const std::string &file)
{
    static std::map<std::string, std::unique_ptr<mexhost::Module>> loaded;
    std::unique_ptr<mexhost::Module> &m = loaded[file];
    if (!m) m = std::make_unique<mexhost::Module>(file);
    return reinterpret_cast<mxhostGateway>(m->symbol("mexFunction"));
}

// A triangle wave from 0 to 10 and back every 200 samples, which sweeps
// every operator through its band.
std::vector<double> triangle(size_t n)
{
    std::vector<double> u(n);
    for (size_t j = 0; j < n; ++j) u[j] = double(j % 200 < 100 ? j % 200 : 200 - j % 200) / 10.0;
    return u;
}

std::vector<double> ramp(size_t n, double step)
{
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = step * double(i + 1);
    return v;
}

// ---- log-creep: nPlay play operators, nDec decades of nCreep elements ----

struct LogModel {
    const char *label;
    count_t nPlay, nDec, nCreep;
    count_t M() const { return nPlay + nDec * nCreep; }
};

// The model (M = 50), a small one (M = 16) and a large one.
const LogModel kLogModels[] = {{"M = 50", 10, 4, 10}, {"M = 16", 4, 3, 4}, {"M = 200", 40, 4, 40}};
const double kLogDt = 1e-3, kLogTau = 0.05;
const size_t kLogSamples = 100000;

Work simLogCreep(const LogModel &m, size_t N)
{
    std::vector<Array> a;
    for (double v : {double(N), kLogDt}) a.push_back(scalar(v));
    a.push_back(doubles(ramp(m.nPlay, 0.5)));
    a.push_back(doubles(ramp(m.nCreep, 0.02)));
    for (double v : {double(m.nDec), kLogTau, double(m.nPlay), double(m.nCreep)}) a.push_back(scalar(v));
    a.push_back(doubles(std::vector<double>(m.M(), 0.0)));
    a.push_back(doubles(triangle(N)));
    return gatewayCalls(gateway(SIMLOGCREEP_FILE), std::move(a), double(N));
}

// A result of the given size that benchmarks write into again and again,
// allocated when first used and shared by the benchmarks of one size.
std::vector<double> &reusedResult(size_t elements)
{
    static std::map<size_t, std::vector<double>> results;
    std::vector<double> &result = results[elements];
    result.resize(elements);
    return result;
}

// An M-by-N double result written once, the memory reused.
Work fill(const LogModel &m, size_t N)
{
    const size_t elements = m.M() * N;
    return {[elements] {
                std::vector<double> &result = reusedResult(elements);
                std::fill(result.begin(), result.end(), 1.5);
                benchmark::DoNotOptimize(result.data());
            },
            double(N)};
}

// A gateway that creates the M-by-N result (M and N its arguments) and
// fills it: the least a simulator module does.
void fillGateway(int, mxArray *plhs[], int, const mxArray *prhs[])
{
    const size_t M = size_t(mxGetScalar(prhs[0])), N = size_t(mxGetScalar(prhs[1]));
    plhs[0] = mxCreateDoubleMatrix(M, N, mxREAL);
    std::fill(mxGetPr(plhs[0]), mxGetPr(plhs[0]) + M * N, 1.5);
}

Work createAndFill(const LogModel &m, size_t N)
{
    std::vector<Array> a;
    for (double v : {double(m.M()), double(N)}) a.push_back(scalar(v));
    return gatewayCalls(fillGateway, std::move(a), double(N));
}

// The simulator kernel alone, into a result that is reused.
Work simLogCreepKernel(const LogModel &m, size_t N)
{
    struct Data {
        std::vector<double> r, a, x0, u;
    };
    const auto d = std::make_shared<Data>(
        Data{ramp(m.nPlay, 0.5), ramp(m.nCreep, 0.02), std::vector<double>(m.M(), 0.0), triangle(N)});
    return {[d, m, N] {
                std::vector<double> &out = reusedResult(m.M() * N);
                logcreep::simulateStates(count_t(N), kLogDt, d->r.data(), d->a.data(), m.nDec, kLogTau, m.nPlay,
                                         m.nCreep, d->x0.data(), d->u.data(), out.data());
                benchmark::DoNotOptimize(out.data());
            },
            double(N)};
}

std::vector<Array> invLogCreepArguments(const LogModel &m, const std::vector<double> &y)
{
    std::vector<Array> a;
    for (double v : {double(y.size()), kLogDt}) a.push_back(scalar(v));
    a.push_back(doubles(ramp(m.nPlay, 0.5)));
    a.push_back(doubles(ramp(m.nCreep, 0.02)));
    std::vector<double> w(m.nPlay + 1, 0.1);
    w[0] = 1.0;
    a.push_back(doubles(w));
    a.push_back(doubles(std::vector<double>(m.nCreep, 0.01)));
    for (double v : {double(m.nDec), kLogTau, double(m.nPlay), double(m.nCreep)}) a.push_back(scalar(v));
    a.push_back(doubles(std::vector<double>(m.M(), 0.0)));
    a.push_back(doubles(y));
    return a;
}

// The state argument passes the state on from call to call.
Work invLogCreep(const LogModel &m, size_t N)
{
    return gatewayCalls(gateway(INVLOGCREEP_FILE), invLogCreepArguments(m, triangle(N)), double(N));
}

// Both results, the new state returned rather than written in place; with
// limits, within a range that the inputs for the triangle overstep.
Work invLogCreepTwoResults(const LogModel &m, size_t N, bool limited)
{
    std::vector<Array> a = invLogCreepArguments(m, triangle(N));
    if (limited)
        for (double v : {0.5, 8.0}) a.push_back(scalar(v));
    return gatewayCalls(gateway(limited ? INVLOGCREEPLIMITED_FILE : INVLOGCREEP_FILE), std::move(a), double(N), 1,
                        nullptr, 2);
}

// One sample per call, as a controller calls it, `calls` times.
Work invLogCreepOneSamplePerCall(const LogModel &m, int calls)
{
    return gatewayCalls(gateway(INVLOGCREEP_FILE), invLogCreepArguments(m, {2.5}), 1.0, calls);
}

// The compensator kernel alone, one sample per call.
Work invLogCreepKernelOneSamplePerCall(const LogModel &m, int calls)
{
    struct Data {
        std::vector<double> r, a, w, c, x;
    };
    std::vector<double> w(m.nPlay + 1, 0.1);
    w[0] = 1.0;
    const auto d = std::make_shared<Data>(Data{ramp(m.nPlay, 0.5), ramp(m.nCreep, 0.02), w,
                                               std::vector<double>(m.nCreep, 0.01), std::vector<double>(m.M(), 0.0)});
    return {[d, m, calls] {
                const double y = 2.5;
                double u;
                for (int c = 0; c < calls; ++c) {
                    logcreep::compensateSamples(1, kLogDt, d->r.data(), d->a.data(), d->w.data(), d->c.data(), m.nDec,
                                                kLogTau, m.nPlay, m.nCreep, d->x.data(), &y, &u);
                    benchmark::DoNotOptimize(u);
                }
            },
            double(calls)};
}

// A gateway that creates a 1-by-1 result: what every call costs.
void emptyGateway(int, mxArray *plhs[], int, const mxArray *[])
{
    plhs[0] = mxCreateDoubleMatrix(1, 1, mxREAL);
    *mxGetPr(plhs[0]) = 0.0;
}

// ---- power-creep: 50 operators ----

const size_t kPowPlay = 50, kPowSamples = 10000;

PowModel powModel()
{
    return {ramp(kPowPlay, 0.1), 0.02, 1.5, 1e-3};
}

std::vector<double> powWeights()
{
    std::vector<double> w(kPowPlay + 1, 0.1);
    w[0] = 1.0;
    return w;
}

Work simPowCreep()
{
    const PowModel m = powModel();
    std::vector<Array> a;
    for (double v : {double(kPowSamples), m.dt}) a.push_back(scalar(v));
    a.push_back(doubles(m.r));
    for (double v : {m.b, m.p, double(kPowPlay)}) a.push_back(scalar(v));
    a.push_back(doubles(std::vector<double>(kPowPlay, 0.0)));
    a.push_back(doubles(triangle(kPowSamples)));
    return gatewayCalls(gateway(SIMPOWCREEP_FILE), std::move(a), double(kPowSamples));
}

std::vector<Array> invPowCreepArguments()
{
    const PowModel m = powModel();
    std::vector<Array> a;
    for (double v : {double(kPowSamples), m.dt}) a.push_back(scalar(v));
    a.push_back(doubles(m.r));
    a.push_back(doubles(powWeights()));
    for (double v : {m.b, m.p, double(kPowPlay)}) a.push_back(scalar(v));
    a.push_back(doubles(std::vector<double>(kPowPlay, 0.0)));
    a.push_back(doubles(triangle(kPowSamples)));
    return a;
}

// Both results from a zero state each call; with limits, within a range
// that the inputs for the triangle overstep.
Work invPowCreepTwoResults(bool limited)
{
    std::vector<Array> a = invPowCreepArguments();
    if (limited)
        for (double v : {0.5, 8.0}) a.push_back(scalar(v));
    return gatewayCalls(gateway(limited ? INVPOWCREEPLIMITED_FILE : INVPOWCREEP_FILE), std::move(a),
                        double(kPowSamples), 1, nullptr, 2);
}

// Each call starts from a zero state, as the recorded bases do.
Work invPowCreep()
{
    return gatewayCalls(gateway(INVPOWCREEP_FILE), invPowCreepArguments(), double(kPowSamples), 1,
                        [](const std::vector<Array> &args) {
                            double *z = mxGetPr(args[7].get());
                            std::fill(z, z + kPowPlay, 0.0);
                        });
}

// pow with the bases a module's call takes, in the same order: nPlay calls
// per sample.
Work powCalls(std::vector<double> bases)
{
    const auto owned = std::make_shared<std::vector<double>>(std::move(bases));
    return {[owned] {
                const double p = powModel().p;
                double sum = 0.0;
                for (double base : *owned) sum += pow(base, p);
                benchmark::DoNotOptimize(sum);
            },
            double(kPowSamples)};
}

// ---- the benchmarks and the table ----

std::vector<Goal> registerBenchmarks()
{
    std::vector<Goal> goals;
    auto add = [&](const Goal &g, const Work &a, const Work &b) { pairing::add(goals, g, a, b); };
    const size_t N = kLogSamples;
    for (const LogModel &m : kLogModels) {
        const std::string label = std::string(m.label) + ", N = 1e5";
        add({"simLogCreep, " + label, std::string("simLogCreep/") + m.label, "fill of its result", 1.5, false},
            simLogCreep(m, N), fill(m, N));
        add({"  the kernel alone, into a reused result", std::string("simLogCreepKernel/") + m.label,
             "fill of its result", 0, false},
            simLogCreepKernel(m, N), fill(m, N));
        add({"  a gateway creating and filling the result", std::string("createAndFill/") + m.label,
             "fill of its result", 0, false},
            createAndFill(m, N), fill(m, N));
    }
    const LogModel &m = kLogModels[0];
    add({"invLogCreep, M = 50, N = 1e5", "invLogCreep/M = 50", "simLogCreep, M = 50, N = 1e5", 1.5, false},
        invLogCreep(m, N), simLogCreep(m, N));
    add({"invLogCreepLimited, M = 50, N = 1e5", "invLogCreepLimited/M = 50", "invLogCreep with two results", 0, false},
        invLogCreepTwoResults(m, N, true), invLogCreepTwoResults(m, N, false));
    const int calls = 10000;
    add({"invLogCreep, M = 50, one sample per call", "invLogCreepOneSamplePerCall/M = 50",
         "invLogCreep, M = 50, N = 1e4", 150.0, true},
        invLogCreepOneSamplePerCall(m, calls), invLogCreep(m, calls));
    add({"  a gateway creating a 1-by-1 result", "emptyCall", "invLogCreep, M = 50, N = 1e4", 0, true},
        gatewayCalls(emptyGateway, {}, 1.0, calls), invLogCreep(m, calls));
    add({"  the kernel alone, one sample per call", "invLogCreepKernelOneSamplePerCall/M = 50",
         "invLogCreep, M = 50, N = 1e4", 0, true},
        invLogCreepKernelOneSamplePerCall(m, calls), invLogCreep(m, calls));
    const PowModel pm = powModel();
    const std::vector<double> u = triangle(kPowSamples), zero(kPowPlay, 0.0);
    add({"simPowCreep, 50 operators, N = 1e4", "simPowCreep", "its 50 pow calls per sample", 1.1, false}, simPowCreep(),
        powCalls(simulatorPowBases(pm, zero, u)));
    add({"invPowCreep, 50 operators, N = 1e4", "invPowCreep", "its 50 pow calls per sample", 1.2, false}, invPowCreep(),
        powCalls(compensatorPowBases(pm, powWeights(), zero, u)));
    add({"invPowCreepLimited, 50 operators, N = 1e4", "invPowCreepLimited", "invPowCreep with two results", 0, false},
        invPowCreepTwoResults(true), invPowCreepTwoResults(false));
    return goals;
}

} // namespace

int main(int argc, char **argv)
{
    // Large results stay on the heap between calls (see the top).
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return pairing::runBenchmarks(argc, argv, registerBenchmarks);
}
