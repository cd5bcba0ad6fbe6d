// simLogCreep cases: the worked and edge cases of its kernel and module
// tests, expressed as calls, then seeded random models.
#include "cases.hpp"

#include <limits>

namespace cases {

namespace {

// Builds the list of simLogCreep test calls by appending entries to a CaseList, each holding a
// label, the function name, a requested result count and an argument list. Hand-picked cases come
// first, then 300 seeded random ones. Both start from the same default-initialised argument
// record, so a case states only what differs from a small valid-shaped call. Cases with a wrong
// argument count, class or shape bypass that record's typed fields and edit the finished argument
// list instead.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Call {
    double N = 2, dt = 0.5, nDec = 1, tau = 2.0, nPlay = 1, nCreep = 1;
    std::vector<double> r{1.0}, a{0.1}, x0{0.0, 0.0}, u{3.0, 99.0};

    // The order here is positional: the index constants in namedCases and the resize to 9 or 11
    // arguments both depend on these ten slots.
    std::vector<Argument> arguments() const
    {
        return {scalar(N), scalar(dt), row(r), row(a), scalar(nDec), scalar(tau),
                scalar(nPlay), scalar(nCreep), row(x0), row(u)};
    }
};

void add(CaseList &cases, const std::string &label, const Call &call, int nlhs = 1)
{
    cases.push_back({"simLogCreep " + label, "simLogCreep", nlhs, call.arguments()});
}

void namedCases(CaseList &cases)
{
    add(cases, "worked example", Call{});

    // x0 holds nPlay + nDec * nCreep states, here 0 + 3 * 1 = 3, so changing any of these counts
    // means resizing x0 too.
    Call decades;
    decades.dt = decades.tau = 1.0;
    decades.nPlay = 0;
    decades.nDec = 3;
    decades.r = {};
    decades.a = {0.0};
    decades.x0 = {0.0, 0.0, 0.0};
    decades.u = {1.0};
    add(cases, "decade rates", decades);

    Call tie;
    tie.nDec = tie.nCreep = 0;
    // In double precision 1.0 - 1e-17 rounds to exactly 1.0, which equals the default r of 1.0; a
    // larger offset such as 1e-15 would lose the tie.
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

    for (double N : {2.9, 0.5, -0.7, 0.0}) {
        Call truncated;
        truncated.N = N;
        add(cases, "N = " + std::to_string(N), truncated);
    }

    add(cases, "no result requested", Call{}, 0);
    add(cases, "two results requested", Call{}, 2);
    for (size_t nrhs : {0, 9, 11}) {
        std::vector<Argument> args = Call{}.arguments();
        // Zero empties the list, 9 drops the trailing u, and 11 appends an extra scalar 1.0.
        args.resize(nrhs, scalar(1.0));
        cases.push_back({"simLogCreep " + std::to_string(nrhs) + " arguments", "simLogCreep", 1, args});
    }

    const struct { const char *label; mxhostClass cls; mxComplexity complexity; bool sparse; } kinds[] = {
        {"single", MXHOST_SINGLE, mxREAL, false},
        {"int32", MXHOST_INT32, mxREAL, false},
        {"complex", MXHOST_DOUBLE, mxCOMPLEX, false},
        {"sparse", MXHOST_DOUBLE, mxREAL, true},
    };
    // Zero-based slots in the argument list; labels add 1, so IN_R is reported as argument 3.
    enum { IN_R = 2, IN_A = 3, IN_X0 = 8, IN_U = 9 };
    for (int position : {IN_R, IN_A, IN_X0, IN_U}) {
        for (const auto &kind : kinds) {
            std::vector<Argument> args = Call{}.arguments();
            args[position] = badArray(kind.cls, kind.complexity, kind.sparse, 8);
            cases.push_back({"simLogCreep " + std::string(kind.label) + " argument " + std::to_string(position + 1),
                             "simLogCreep", 1, args});
        }
        std::vector<Argument> args = Call{}.arguments();
        args[position] = row({});
        cases.push_back({"simLogCreep empty argument " + std::to_string(position + 1), "simLogCreep", 1, args});
    }
}

void randomCases(CaseList &cases)
{
    // One generator with a fixed seed feeds all trials, so adding, removing or reordering a draw
    // changes the cases after it.
    Values values(20261221);
    for (int trial = 0; trial < 300; ++trial) {
        Call call;
        const size_t nPlay = values.count(5), nDec = values.count(4), nCreep = values.count(4);
        const size_t N = 1 + values.count(12);
        // A fraction now and then: counts are truncated alike.
        call.N = double(N) + (values.count(4) == 0 ? 0.75 : 0.0);
        call.nPlay = double(nPlay) + (values.count(4) == 0 ? 0.5 : 0.0);
        call.nDec = double(nDec);
        call.nCreep = double(nCreep);
        call.dt = values.sometimesSpecial(values.uniform(0.001, 1.0));
        call.tau = values.sometimesSpecial(values.uniform(0.05, 2.0));
        call.r = values.vector(nPlay, 0.0, 1.5);
        call.a = values.vector(nCreep, 0.0, 0.5);
        // Vector sizes use the whole counts, not the fractional ones passed in the call: with N =
        // 3 sent as 3.75, u still gets 2 samples.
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
