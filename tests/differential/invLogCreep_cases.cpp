// invLogCreep cases: the worked and edge cases of its kernel and module
// tests, expressed as calls, then seeded random models. The state argument
// is compared after the call along with the result.
#include "cases.hpp"
#include "signatures.hpp"

#include <limits>

namespace cases {

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

namespace in = signature::invLogCreep;

// The defaults form one consistent call, and an edit must keep the sizes in step: w has nPlay + 1
// = 2 gains, state has nPlay + nDec * nCreep = 1 + 1 * 1 = 2 values, and y has N = 2 samples.
struct Call {
    double N = 2, dt = 0.1, nDec = 1, tau = 1.0, nPlay = 1, nCreep = 1;
    std::vector<double> r{0.5}, a{0.1}, w{1.0, 0.5}, c{0.8}, state{0.2, -0.1}, y{1.0, 1.5};

    std::vector<Argument> arguments() const
    {
        // Filled through the signature's indices, so the order of the assignments below is free. A
        // position left unset would go out as an empty 1-by-0 array.
        std::vector<Argument> args(in::COUNT);
        args[in::N] = scalar(N);
        args[in::DT] = scalar(dt);
        args[in::R] = row(r);
        args[in::A] = row(a);
        args[in::W] = row(w);
        args[in::C] = row(c);
        args[in::NDEC] = scalar(nDec);
        args[in::TAU] = scalar(tau);
        args[in::NPLAY] = scalar(nPlay);
        args[in::NCREEP] = scalar(nCreep);
        args[in::STATE] = row(state);
        args[in::Y] = row(y);
        return args;
    }
};

// With two results the new state is the second one and the state argument
// stays as it was.
void add(CaseList &cases, const std::string &label, const Call &call, int nlhs = 1)
{
    cases.push_back({"invLogCreep " + label, "invLogCreep", nlhs, call.arguments()});
}

// A model with only play operators, or only creep, or neither.
Call model(double nPlay, double nDec, double nCreep, std::vector<double> r, std::vector<double> a,
           std::vector<double> w, std::vector<double> c, std::vector<double> state, std::vector<double> y)
{
    // N follows from y, so the two cannot disagree; dt and tau keep the defaults 0.1 and 1.0.
    Call call;
    call.N = double(y.size());
    call.nPlay = nPlay;
    call.nDec = nDec;
    call.nCreep = nCreep;
    call.r = r;
    call.a = a;
    call.w = w;
    call.c = c;
    call.state = state;
    call.y = y;
    return call;
}

void namedCases(CaseList &cases)
{
    add(cases, "example", Call{});
    add(cases, "one operator, twice", model(1, 0, 0, {1.0}, {}, {1.0, 1.0}, {}, {0.0}, {3.0, 3.0}));
    // 1.0 - 1e-17 rounds to exactly 1.0, since 1e-17 is under half the spacing of doubles just
    // below 1 (about 1.1e-16). The difference therefore equals the threshold 1.0.
    add(cases, "difference rounding onto the threshold", model(1, 0, 0, {1.0}, {}, {1.0, 1.0}, {}, {1e-17}, {1.0}));
    // Dividing by the gain 0.0 gives infinity for the sample 3.0 here, and NaN for the sample 0.0
    // in the next case.
    add(cases, "zero gain, infinite first guess", model(2, 0, 0, {1.0, 0.5}, {}, {0.0, 1.0, 2.0}, {}, {0, 0}, {3.0}));
    add(cases, "zero gain, NaN first guess", model(2, 0, 0, {1.0, 0.5}, {}, {0.0, 1.0, 2.0}, {}, {0, 0}, {0.0}));
    add(cases, "creep only", model(0, 2, 1, {}, {0.0}, {1.0}, {1.0}, {0, 0}, {0.3}));
    add(cases, "no state, signed zero", model(0, 0, 0, {}, {}, {2.0}, {}, {}, {-0.0, 3.0}));
    add(cases, "NaN desired output", model(1, 1, 1, {0.5}, {0.1}, {1.0, 1.0}, {1.0}, {0.25, -0.5}, {kNaN}));
    add(cases, "decades without creep elements", model(1, 3, 0, {0.5}, {}, {1.0, 0.5}, {}, {0.2}, {1.0, 1.5}));
    // Cut toward zero these counts are 0, 1 and 0, so the default arrays, made for N = 2, are long
    // enough for each.
    for (double N : {0.7, 1.9, -0.5}) {
        Call truncated;
        truncated.N = N;
        add(cases, "N = " + std::to_string(N), truncated);
    }
    addCallCountCases(cases, "invLogCreep", Call{}.arguments(), 1, 2);
    addBadArrayCases(cases, "invLogCreep", Call{}.arguments(), {in::R, in::A, in::W, in::C, in::STATE, in::Y});
}

void randomCases(CaseList &cases)
{
    Values values(20261222);
    for (int trial = 0; trial < 300; ++trial) {
        // Each count can be 0, so models without play operators, without creep or without samples
        // turn up as well.
        const size_t nPlay = values.count(5), nDec = values.count(4), nCreep = values.count(3);
        const size_t N = values.count(12);
        Call call;
        // About one trial in four gets a fraction on N, and likewise on nDec below. The arrays are
        // sized by the whole counts, which is what remains after truncation.
        call.N = double(N) + (values.count(4) == 0 ? 0.25 : 0.0);
        call.nPlay = double(nPlay);
        call.nDec = double(nDec) + (values.count(4) == 0 ? 0.5 : 0.0);
        call.nCreep = double(nCreep);
        call.dt = values.sometimesSpecial(values.uniform(0.01, 0.11));
        call.tau = values.sometimesSpecial(values.uniform(0.5, 1.5));
        call.r = values.vector(nPlay, 0.0, 1.0);
        call.a = values.vector(nCreep, 0.0, 0.05);
        call.w = values.vector(nPlay + 1, 0.1, 1.5);
        call.c = values.vector(nCreep, 0.1, 0.6);
        call.state = values.vector(nPlay + nDec * nCreep, -2.0, 2.0);
        call.y = values.vector(N, -3.0, 3.0);
        // Even trials ask for one result and odd ones for two, which covers both ways of handing
        // back the state.
        add(cases, "random " + std::to_string(trial), call, 1 + trial % 2);
    }
}

} // namespace

void invLogCreepCases(CaseList &cases)
{
    namedCases(cases);
    // Taken after the named cases, because those include calls with wrong argument counts, and
    // limits may only be appended to a full argument list.
    const size_t first = cases.size();
    randomCases(cases);
    Values values(20261226);
    addLimitedCases(cases, first, "invLogCreepLimited", values);
}

} // namespace cases
