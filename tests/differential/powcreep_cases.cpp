// simPowCreep and invPowCreep cases: the worked and edge cases of their
// kernel and module tests, expressed as calls, then seeded random models
// with integral and non-integral exponents; and the replays of both
// modules.
#include "cases.hpp"

#include "counttype.hpp"
#include "signatures.hpp"

#include <limits>
#include <math.h>

// The kernels compiled once more, calling the replay's pow.
#define pow cases::replayPow
#include "powcreep.hpp"
#undef pow

namespace cases {

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

namespace sim = signature::simPowCreep;
namespace inv = signature::invPowCreep;
namespace limited = signature::invPowCreepLimited;

// The parameters both modules share. The counts are doubles because they travel as scalar
// arguments; r holds nPlay thresholds.
struct Model {
    double nPlay;
    std::vector<double> r;
    double b, p, dt;
};

// x0 needs nPlay states and u needs N - 1 inputs, as the first sample is the initial state. N is
// passed separately so that a case can give a fractional count or more inputs than are needed.
std::vector<Argument> simulatorCall(const Model &m, double N, const std::vector<double> &x0,
                                    const std::vector<double> &u)
{
    std::vector<Argument> args(sim::COUNT);
    args[sim::N] = scalar(N);
    args[sim::DT] = scalar(m.dt);
    args[sim::R] = row(m.r);
    args[sim::B] = scalar(m.b);
    args[sim::P] = scalar(m.p);
    args[sim::NPLAY] = scalar(m.nPlay);
    args[sim::X0] = row(x0);
    args[sim::U] = row(u);
    return args;
}

// w needs nPlay + 1 gains and z needs nPlay states. N is taken from y, so a case with a fractional
// count has to overwrite args[inv::N] afterwards.
std::vector<Argument> compensatorCall(const Model &m, const std::vector<double> &w, const std::vector<double> &z,
                                      const std::vector<double> &y)
{
    std::vector<Argument> args(inv::COUNT);
    args[inv::N] = scalar(double(y.size()));
    args[inv::DT] = scalar(m.dt);
    args[inv::R] = row(m.r);
    args[inv::W] = row(w);
    args[inv::B] = scalar(m.b);
    args[inv::P] = scalar(m.p);
    args[inv::NPLAY] = scalar(m.nPlay);
    args[inv::Z] = row(z);
    args[inv::Y] = row(y);
    return args;
}

Model randomModel(Values &values, size_t nPlay)
{
    // A braced list is evaluated from left to right, so r, b and dt are drawn in that order; p
    // stays 0 until it is drawn below. Reordering the members changes every model of the seed.
    Model m{double(nPlay), values.vector(nPlay, 0.05, 1.5), values.sometimesSpecial(values.uniform(0.0, 2.0)), 0,
            values.sometimesSpecial(values.uniform(0.001, 0.2))};
    // Non-integral and integral exponents: the platforms' pow differ in the
    // last bit for both (for p = 3 and 4 in a quarter to a half of the
    // bases), except for p = 0 and 1.
    const double integral[] = {0.0, 1.0, 2.0, 3.0, 4.0, 5.0, -1.0, -2.0};
    // About 40 percent of the models get an exponent from the table. Only the chosen branch draws
    // from the generator.
    m.p = values.count(10) < 4 ? integral[values.count(8)] : values.sometimesSpecial(values.uniform(0.2, 3.5));
    return m;
}

} // namespace

// Starts as this build's own pow; the macro is undefined by now, so the name means the library
// function again. The kernels compiled above look the pointer up at each call, so another function
// assigned before a replay takes effect there, while the modules themselves are not touched.
PowFunction replayPow = ::pow;

void simPowCreepCases(CaseList &cases)
{
    auto add = [&](const std::string &label, const std::vector<Argument> &args) {
        cases.push_back({"simPowCreep " + label, "simPowCreep", 1, args});
    };
    // The long step dt = 10 is what carries the drift past the input; the other named simulator
    // cases use 0.1.
    const Model one{1, {1.0}, 1.0, 2.0, 10.0};
    add("drift overshoots the input", simulatorCall(one, 3, {0.0}, {0.5, 0.5}));
    // Two samples need one input, so the NaN lies behind the last one that counts and must leave
    // no trace in the result.
    add("threshold reached exactly", simulatorCall({1, {1.0}, 0.5, 2.0, 0.1}, 2, {0.0}, {1.0, kNaN}));
    add("p = 1", simulatorCall({2, {0.5, 0.5}, 1.0, 1.0, 0.1}, 4, {0.0, 0.3}, {2.0, -1.0, 0.7, 0.0}));
    add("zero threshold", simulatorCall({2, {0.0, 1.0}, 1.0, 2.0, 0.1}, 3, {0.0, 0.0}, {3.0, 1.0, 2.0}));
    // The difference of the two negative zeros is +0.0, so a build that handles the sign of zero
    // differently shows up in the bits.
    add("state equal to the input", simulatorCall({1, {1.0}, 1.0, 2.0, 0.1}, 2, {-0.0}, {-0.0, 5.0}));
    add("negative threshold", simulatorCall({1, {-1.0}, 1.0, 2.5, 0.1}, 3, {0.0}, {1.0, 2.0}));
    add("no operators", simulatorCall({0, {}, 1.0, 2.0, 0.1}, 3, {}, {}));
    // The counts truncate to 1, 3, 0 and 0. Three inputs are enough for each, as N = 3 needs only
    // two.
    for (double N : {1.0, 3.9, 0.5, -0.7})
        add("N = " + std::to_string(N), simulatorCall(one, N, {0.0}, {0.5, 0.5, 0.5}));
    addCallCountCases(cases, "simPowCreep", simulatorCall(one, 3, {0.0}, {0.5, 0.5}), 1, 1);
    addBadArrayCases(cases, "simPowCreep", simulatorCall(one, 3, {0.0}, {0.5, 0.5}), {sim::R, sim::X0, sim::U});

    Values values(20261223);
    for (int trial = 0; trial < 300; ++trial) {
        // N starts at 1 because N - 1 below is unsigned and would wrap around at 0.
        const size_t nPlay = values.count(5), N = 1 + values.count(12);
        const Model m = randomModel(values, nPlay);
        add("random " + std::to_string(trial),
            simulatorCall(m, double(N), values.vector(nPlay, -2.0, 2.0), values.vector(N - 1, -3.0, 3.0)));
    }
}

void invPowCreepCases(CaseList &cases)
{
    // With two results the new state is the second one and the state
    // argument stays as it was.
    auto add = [&](const std::string &label, const std::vector<Argument> &args, int nlhs = 1) {
        cases.push_back({"invPowCreep " + label, "invPowCreep", nlhs, args});
    };
    // With b = 0 the operators do not drift, which leaves the plain play operator to be inverted.
    const Model still{1, {1.0}, 0.0, 2.0, 0.1};
    add("one operator without drift", compensatorCall(still, {1.0, 1.0}, {0.0}, {3.0, 3.0}));
    // 1.0 - 1e-17 rounds to 1.0, so the difference lands on the threshold itself and the
    // comparison's treatment of equality decides.
    add("non-strict update", compensatorCall(still, {1.0, 1.0}, {1e-17}, {1.0}));
    add("zero linear gain", compensatorCall({2, {0.5, 1.0}, 0.0, 2.0, 0.1}, {0.0, 1.0, 2.0}, {0.0, 0.0}, {1.0}));
    add("no operators", compensatorCall({0, {}, 1.0, 2.0, 0.1}, {2.0}, {}, {3.0, -0.0, 1.0}));
    add("e = r is pushed up", compensatorCall({1, {1.0}, 0.0, 2.0, 0.1}, {5.0, 1.0}, {-1.615}, {-4.69}));
    add("drift order", compensatorCall({1, {1.0}, 0.6, 2.0, 0.3}, {1.0, 1.0}, {0.0}, {0.21}));
    add("negative threshold", compensatorCall({1, {-1.0}, 1.0, 2.0, 0.5}, {1.0, 1.0}, {0.0}, {3.0}));
    add("p = 1", compensatorCall({1, {1.0}, 1.0, 1.0, 0.1}, {1.0, 1.0}, {0.0}, {0.3}));
    add("zero threshold", compensatorCall({1, {0.0}, 1.0, 2.0, 0.1}, {1.0, 1.0}, {0.0}, {2.0, 5.0}));
    // This takes b = 0 and p = 1 together; the cases above have each of them only alone.
    add("NaN drift factor", compensatorCall({1, {1.0}, 0.0, 1.0, 0.1}, {1.0, 1.0}, {0.0}, {0.5}));
    add("drifting, non-integral exponent",
        compensatorCall({2, {0.3, 0.7}, 0.8, 1.7, 0.05}, {1.0, 0.6, 0.4}, {0.1, -0.2}, {0.5, 1.0, -0.3, 0.2}));
    std::vector<Argument> noSamples = compensatorCall(still, {1.0, 1.0}, {0.25}, {});
    // The empty y has set N to 0. The 0.7 put in its place truncates to 0 again, so no sample is
    // asked for although the count is not zero.
    noSamples[inv::N] = scalar(0.7);
    add("N = 0.7", noSamples);
    addCallCountCases(cases, "invPowCreep", compensatorCall(still, {1.0, 1.0}, {0.0}, {3.0, 3.0}), 1, 2);
    addBadArrayCases(cases, "invPowCreep", compensatorCall(still, {1.0, 1.0}, {0.0}, {3.0, 3.0}),
                     {inv::R, inv::W, inv::Z, inv::Y});

    Values values(20261224);
    // Marks the start of the random cases, which all have the full argument list that appending
    // limits requires; the named ones before it do not.
    const size_t first = cases.size();
    for (int trial = 0; trial < 300; ++trial) {
        const size_t nPlay = values.count(5), N = values.count(12);
        const Model m = randomModel(values, nPlay);
        add("random " + std::to_string(trial),
            compensatorCall(m, values.vector(nPlay + 1, 0.1, 1.5), values.vector(nPlay, -2.0, 2.0),
                            values.vector(N, -3.0, 3.0)),
            1 + trial % 2);
    }
    // Goes on with the same generator, so a change to the draws in the loop above also changes the
    // limits.
    addLimitedCases(cases, first, "invPowCreepLimited", values);
}

namespace {

// Needs an argument with at least one value, which an accepted call has for its counts. The
// conversion cuts toward zero: 3.9 gives 3 and -0.7 gives 0.
count_t countOf(const Argument &a)
{
    return count_t(a.values[0]);
}

} // namespace

Replayed replaySimPowCreep(std::vector<Argument> &args)
{
    const count_t N = countOf(args[sim::N]), nPlay = countOf(args[sim::NPLAY]);
    // One row per operator and one column per sample. Without operators the result is 0-by-N and
    // holds no values.
    Replayed out{size_t(nPlay), size_t(N), std::vector<double>(size_t(nPlay) * size_t(N))};
    // Without samples there is no column to take the initial state, so the kernel is not entered
    // and the result stays empty.
    if (N >= 1)
        powcreep::simulateStates(N, args[sim::DT].values[0], args[sim::R].values.data(), args[sim::B].values[0],
                                 args[sim::P].values[0], nPlay, args[sim::X0].values.data(), args[sim::U].values.data(),
                                 out.result.data());
    return out;
}

// The kernel gets the state array of args itself, so the new state is left there however many
// results the case asked for. A caller that still needs the old state must pass a copy.
Replayed replayInvPowCreep(std::vector<Argument> &args)
{
    const count_t N = countOf(args[inv::N]), nPlay = countOf(args[inv::NPLAY]);
    Replayed out{1, size_t(N), std::vector<double>(size_t(N))};
    powcreep::compensateSamples(N, args[inv::DT].values[0], args[inv::R].values.data(), args[inv::W].values.data(),
                                args[inv::B].values[0], args[inv::P].values[0], nPlay, args[inv::Z].values.data(),
                                args[inv::Y].values.data(), out.result.data());
    return out;
}

Replayed replayInvPowCreepLimited(std::vector<Argument> &args)
{
    const count_t N = countOf(args[inv::N]), nPlay = countOf(args[inv::NPLAY]);
    Replayed out{1, size_t(N), std::vector<double>(size_t(N))};
    // The limits are appended behind the compensator's own arguments, so the indices of
    // invPowCreep still hold for the rest and only UMIN and UMAX come from the limited signature.
    powcreep::compensateWithin(InputLimits::within(args[limited::UMIN].values[0], args[limited::UMAX].values[0]), N,
                               args[inv::DT].values[0], args[inv::R].values.data(), args[inv::W].values.data(),
                               args[inv::B].values[0], args[inv::P].values[0], nPlay, args[inv::Z].values.data(),
                               args[inv::Y].values.data(), out.result.data());
    return out;
}

} // namespace cases
