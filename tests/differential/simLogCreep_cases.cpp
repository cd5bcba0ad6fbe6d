// simLogCreep cases: the worked and edge cases of its kernel and module
// tests, expressed as calls, then seeded random models.
#include "cases.hpp"
#include "signatures.hpp"

#include <limits>

namespace cases {

namespace {

// Builds the list of simLogCreep calls for the differential tests and runs none of them here. A
// Call starts as the worked example; a case changes the fields it needs, arguments() puts them
// into the positions given by the signature, and add() appends the result under a label. The named
// cases come first, then 300 random models drawn from one seeded generator, so the order of the
// draws fixes what each random case contains.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

namespace in = signature::simLogCreep;

// The vectors must fit the counts: r has nPlay entries, a has nCreep, and x0 has nPlay + nDec *
// nCreep, here 1 + 1 * 1 = 2. N samples need N - 1 inputs, so 99.0 is one more than N = 2 calls
// for.
struct Call {
    double N = 2, dt = 0.5, nDec = 1, tau = 2.0, nPlay = 1, nCreep = 1;
    std::vector<double> r{1.0}, a{0.1}, x0{0.0, 0.0}, u{3.0, 99.0};

    std::vector<Argument> arguments() const
    {
        std::vector<Argument> args(in::COUNT);
        args[in::N] = scalar(N);
        args[in::DT] = scalar(dt);
        args[in::R] = row(r);
        args[in::A] = row(a);
        args[in::NDEC] = scalar(nDec);
        args[in::TAU] = scalar(tau);
        args[in::NPLAY] = scalar(nPlay);
        args[in::NCREEP] = scalar(nCreep);
        args[in::X0] = row(x0);
        args[in::U] = row(u);
        return args;
    }
};

void add(CaseList &cases, const std::string &label, const Call &call)
{
    cases.push_back({"simLogCreep " + label, "simLogCreep", 1, call.arguments()});
}

void namedCases(CaseList &cases)
{
    add(cases, "worked example", Call{});

    Call decades;
    decades.dt = decades.tau = 1.0;
    decades.nPlay = 0;
    decades.nDec = 3;
    decades.r = {};
    decades.a = {0.0};
    decades.x0 = {0.0, 0.0, 0.0};
    decades.u = {1.0};
    add(cases, "decade rates", decades);

    // 1.0 - 1e-17 rounds to exactly 1.0, the default r, so the difference equals the threshold
    // though x0 is not zero.
    Call tie;
    tie.nDec = tie.nCreep = 0;
    tie.x0 = {1e-17};
    tie.u = {1.0};
    add(cases, "difference equal to the threshold", tie);

    Call nanInput;
    nanInput.nPlay = 2;
    nanInput.nDec = 2;
    nanInput.r = {0.5, 1.0};
    nanInput.a = {0.0};
    nanInput.x0 = {0.3, -2.0, 0.25, -0.5};
    nanInput.u = {kNaN};
    add(cases, "NaN input", nanInput);

    // N - 1 = 0 inputs leave no step to take, so r and a may be empty despite nPlay = 1 and nCreep
    // = 2. x0 still has 1 + 1 * 2 = 3 entries, with a -0.0 whose sign can be told only by sign or
    // bits.
    Call oneSample;
    oneSample.N = 1;
    oneSample.nCreep = 2;
    oneSample.r = oneSample.a = oneSample.u = {};
    oneSample.x0 = {1.0, -0.0, 3.0};
    add(cases, "one sample", oneSample);

    Call zeroThresholds;
    zeroThresholds.dt = 0.5;
    zeroThresholds.tau = 1.0;
    zeroThresholds.r = {0.0};
    zeroThresholds.a = {0.0};
    zeroThresholds.u = {0.75};
    add(cases, "zero thresholds", zeroThresholds);

    // Truncation toward zero makes these 2, 0, 0 and 0.
    for (double N : {2.9, 0.5, -0.7, 0.0}) {
        Call truncated;
        truncated.N = N;
        add(cases, "N = " + std::to_string(N), truncated);
    }

    addCallCountCases(cases, "simLogCreep", Call{}.arguments(), 1, 1);
    addBadArrayCases(cases, "simLogCreep", Call{}.arguments(), {in::R, in::A, in::X0, in::U});
}

void randomCases(CaseList &cases)
{
    // Reordering, adding or removing a draw below changes the later cases too.
    Values values(20261221);
    for (int trial = 0; trial < 300; ++trial) {
        Call call;
        const size_t nPlay = values.count(5), nDec = values.count(4), nCreep = values.count(4);
        const size_t N = 1 + values.count(12);
        // A fraction now and then: counts are truncated alike.
        call.N = double(N) + (values.count(4) == 0 ? 0.75 : 0.0);
        // r and x0 are sized from the whole nPlay, so 3.5 here goes with three thresholds.
        call.nPlay = double(nPlay) + (values.count(4) == 0 ? 0.5 : 0.0);
        call.nDec = double(nDec);
        call.nCreep = double(nCreep);
        call.dt = values.sometimesSpecial(values.uniform(0.001, 1.0));
        call.tau = values.sometimesSpecial(values.uniform(0.05, 2.0));
        call.r = values.vector(nPlay, 0.0, 1.5);
        call.a = values.vector(nCreep, 0.0, 0.5);
        call.x0 = values.vector(nPlay + nDec * nCreep, -3.0, 3.0);
        call.u = values.vector(N - 1, -3.0, 3.0);
        add(cases, "random " + std::to_string(trial), call);
    }
}

} // namespace

void simLogCreepCases(CaseList &cases)
{
    namedCases(cases);
    randomCases(cases);
}

} // namespace cases
