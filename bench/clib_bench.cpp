// The C library's cost per step: each call for one sample (compensate,
// within limits, simulate) timed alternately with the batch of the same
// kernel, per sample, as the modules run it (the compensators) or as the
// library's block call runs it (the simulators), on the models of
// hysteresis_bench: the log-creep model of M = 50 (10 play operators, 4
// decades of 10 creep elements) and the power-creep model of 50 operators.
// The goal: one step within 1.5 times the batch's cost per sample.
#include "creep.h"
#include "logcreep.hpp"
#include "paired.hpp"
#include "powcreep.hpp"

#include <memory>
#include <vector>

namespace {

using pairing::Goal;
using pairing::Work;

// The counts are read at run time, so that nothing is specialised for them.
volatile size_t kPlay = 10, kDecades = 4, kCreep = 10, kPowPlay = 50;
const size_t kSamples = 10000;
const double kDt = 1e-3, kTau = 0.05;

std::vector<double> ramp(size_t n, double step)
{
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = step * double(i + 1);
    return v;
}

// A triangle wave from 0 to 10 and back every 200 samples.
std::vector<double> triangle(size_t n)
{
    std::vector<double> u(n);
    for (size_t j = 0; j < n; ++j) u[j] = double(j % 200 < 100 ? j % 200 : 200 - j % 200) / 10.0;
    return u;
}

// A model's parameters and the trajectory to follow, and the library's
// objects for it, each in its own memory.
struct Setting {
    size_t nPlay, nDec, nCreep;
    std::vector<double> r, a, w, c, y, out, state;
    creep_log_model log;
    creep_pow_model pow;
    std::vector<double> compensatorMemory, simulatorMemory;
    creep_compensator *compensator = nullptr;
    creep_simulator *simulator = nullptr;
};

std::shared_ptr<Setting> setting(bool powerCreep)
{
    const auto s = std::make_shared<Setting>();
    s->nPlay = powerCreep ? kPowPlay : kPlay;
    s->nDec = powerCreep ? 0 : kDecades;
    s->nCreep = powerCreep ? 0 : kCreep;
    s->r = ramp(s->nPlay, powerCreep ? 0.1 : 0.5);
    s->a = ramp(s->nCreep, 0.02);
    s->w.assign(s->nPlay + 1, 0.1);
    s->w[0] = 1.0;
    s->c.assign(s->nCreep, 0.01);
    s->y = triangle(kSamples);
    s->out.assign(kSamples, 0.0);
    s->state.assign(s->nPlay + s->nDec * s->nCreep, 0.0);
    s->log = {s->nPlay, s->nDec, s->nCreep, s->r.data(), s->a.data(), s->w.data(), s->c.data(), kTau, kDt};
    s->pow = {s->nPlay, s->r.data(), s->w.data(), 0.02, 1.5, kDt};
    size_t bytes;
    if (powerCreep)
        creep_pow_compensator_memory(&s->pow, &bytes);
    else
        creep_log_compensator_memory(&s->log, &bytes);
    s->compensatorMemory.assign(bytes / sizeof(double), 0.0);
    if (powerCreep)
        creep_pow_simulator_memory(&s->pow, &bytes);
    else
        creep_log_simulator_memory(&s->log, &bytes);
    s->simulatorMemory.assign(bytes / sizeof(double), 0.0);
    const creep_status status =
        powerCreep ? creep_pow_compensator_init(s->compensatorMemory.data(), s->compensatorMemory.size() * 8, &s->pow,
                                                nullptr, &s->compensator)
                   : creep_log_compensator_init(s->compensatorMemory.data(), s->compensatorMemory.size() * 8, &s->log,
                                                nullptr, &s->compensator);
    const creep_status simulatorStatus =
        powerCreep ? creep_pow_simulator_init(s->simulatorMemory.data(), s->simulatorMemory.size() * 8, &s->pow,
                                              nullptr, &s->simulator)
                   : creep_log_simulator_init(s->simulatorMemory.data(), s->simulatorMemory.size() * 8, &s->log,
                                              nullptr, &s->simulator);
    if (status != CREEP_OK || simulatorStatus != CREEP_OK) {
        std::fprintf(stderr, "set-up failed: %s\n", creep_status_text(status != CREEP_OK ? status : simulatorStatus));
        std::abort();
    }
    return s;
}

// The library, one sample per call, over the trajectory.
Work compensateEach(std::shared_ptr<Setting> s, bool limited)
{
    return {[s, limited] {
                double u;
                for (size_t j = 0; j < kSamples; ++j) {
                    if (limited)
                        creep_compensate_within(s->compensator, 0.5, 8.0, s->y[j], &u);
                    else
                        creep_compensate(s->compensator, s->y[j], &u);
                    benchmark::DoNotOptimize(u);
                }
            },
            double(kSamples)};
}

Work simulateEach(std::shared_ptr<Setting> s)
{
    return {[s] {
                double y;
                for (size_t j = 0; j < kSamples; ++j) {
                    creep_simulate(s->simulator, s->y[j], &y);
                    benchmark::DoNotOptimize(y);
                }
            },
            double(kSamples)};
}

// The batches: the modules' kernel entry points, and the library's block
// calls.
Work compensateBatch(std::shared_ptr<Setting> s, bool powerCreep, bool limited)
{
    return {[s, powerCreep, limited] {
                const InputLimits limits = limited ? InputLimits::within(0.5, 8.0) : InputLimits::none();
                if (powerCreep)
                    powcreep::compensateWithin(limits, kSamples, kDt, s->r.data(), s->w.data(), s->pow.b, s->pow.p,
                                               s->nPlay, s->state.data(), s->y.data(), s->out.data());
                else
                    logcreep::compensateWithin(limits, kSamples, kDt, s->r.data(), s->a.data(), s->w.data(),
                                               s->c.data(), s->nDec, kTau, s->nPlay, s->nCreep, s->state.data(),
                                               s->y.data(), s->out.data());
                benchmark::DoNotOptimize(s->out.data());
            },
            double(kSamples)};
}

Work compensateBlock(std::shared_ptr<Setting> s)
{
    return {[s] {
                creep_compensate_block(s->compensator, kSamples, s->y.data(), s->out.data());
                benchmark::DoNotOptimize(s->out.data());
            },
            double(kSamples)};
}

Work simulateBlock(std::shared_ptr<Setting> s)
{
    return {[s] {
                creep_simulate_block(s->simulator, kSamples, s->y.data(), s->out.data(), nullptr);
                benchmark::DoNotOptimize(s->out.data());
            },
            double(kSamples)};
}

std::vector<Goal> registerBenchmarks()
{
    std::vector<Goal> goals;
    for (bool powerCreep : {false, true}) {
        const std::string model = powerCreep ? "power-creep, 50 operators" : "log-creep, M = 50";
        const std::string kernel = powerCreep ? "powcreep" : "logcreep";
        const auto s = setting(powerCreep);
        pairing::add(
            goals,
            {"creep_compensate, " + model, "compensate/" + model, kernel + "::compensateSamples, N = 1e4", 1.5, false},
            compensateEach(s, false), compensateBatch(s, powerCreep, false));
        pairing::add(goals,
                     {"creep_compensate_within, " + model, "compensateWithin/" + model,
                      kernel + "::compensateWithin, N = 1e4", 1.5, false},
                     compensateEach(s, true), compensateBatch(s, powerCreep, true));
        pairing::add(goals,
                     {"  creep_compensate_block, N = 1e4", "compensateBlock/" + model,
                      kernel + "::compensateSamples, N = 1e4", 0, false},
                     compensateBlock(s), compensateBatch(s, powerCreep, false));
        pairing::add(goals,
                     {"creep_simulate, " + model, "simulate/" + model, "creep_simulate_block, N = 1e4", 1.5, false},
                     simulateEach(s), simulateBlock(s));
    }
    return goals;
}

} // namespace

int main(int argc, char **argv)
{
    return pairing::runBenchmarks(argc, argv, registerBenchmarks);
}
