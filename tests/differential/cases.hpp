// Cases for the differential check: calls of the modules, stored in a file,
// that the Linux and the Windows build must answer with identical bits.
// Every case stays inside what both builds accept alike: counts below 2^31
// and sizes whose positions fit 32 bits.
#ifndef TOOLBOX_TESTS_CASES_HPP
#define TOOLBOX_TESTS_CASES_HPP

#include "mxhost.h"

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace cases {

struct Argument {
    mxhostClass cls = MXHOST_DOUBLE;
    mxComplexity complexity = mxREAL;
    bool sparse = false;
    size_t m = 1, n = 0;
    std::vector<double> values; // double arrays, and a text's character codes; other kinds are zero-filled
};

struct Case {
    std::string label;
    std::string module;
    int nlhs = 1;
    std::vector<Argument> args;
};

using CaseList = std::vector<Case>;

inline Argument row(const std::vector<double> &values)
{
    Argument a;
    a.n = values.size();
    a.values = values;
    return a;
}

inline Argument scalar(double value)
{
    return row({value});
}

inline Argument matrix(size_t m, size_t n, const std::vector<double> &values)
{
    Argument a = row(values);
    a.m = m;
    a.n = n;
    return a;
}

// A 1-by-n char array of the text.
inline Argument text(const std::string &s)
{
    Argument a;
    a.cls = MXHOST_CHAR;
    a.n = s.size();
    for (char ch : s) a.values.push_back(double((unsigned char)ch));
    return a;
}

// A 1-by-n array that no gateway accepts as a double array.
inline Argument badArray(mxhostClass cls, mxComplexity complexity, bool sparse, size_t n)
{
    Argument a;
    a.cls = cls;
    a.complexity = complexity;
    a.sparse = sparse;
    a.n = n;
    return a;
}

// Random doubles for model data, now and then replaced by a value that
// takes other paths: signed zeros, NaN, infinities, subnormals, extremes.
class Values {
public:
    explicit Values(uint64_t seed) : rng_(seed) {}
    std::mt19937_64 &rng() { return rng_; }
    size_t count(size_t below) { return size_t(rng_() % below); }
    double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(rng_); }
    double sometimesSpecial(double usual);
    std::vector<double> vector(size_t n, double low, double high);

private:
    std::mt19937_64 rng_;
};

// Cases every gateway shares, built from one good argument list: wrong
// argument and result counts (hysteresis modules), and each of the given
// array positions holding a non-double kind or an empty array.
void addCallCountCases(CaseList &cases, const std::string &module, const std::vector<Argument> &good, int minResults,
                       int maxResults);
void addBadArrayCases(CaseList &cases, const std::string &module, const std::vector<Argument> &good,
                      const std::vector<int> &arrayPositions);

// Where a simplicial module's grid arguments sit in its argument list.
struct GridPositions {
    int B, N, L, U, X;
};

// The grid arguments' faults the simplicial modules share, each in turn in
// `good` (a call on two dimensions, breakpoints 2-by-3 with interval counts
// 2 and 1, points 2-by-P), called with nlhs results.
void addBadGridCases(CaseList &cases, const std::string &module, const std::vector<Argument> &good, GridPositions at,
                     int nlhs);

// The cases of a compensator within input limits: every case from `first`
// on (calls of the compensator with its full argument list), again with a
// pair of limits appended, now and then a bad one, asking for two results.
void addLimitedCases(CaseList &cases, size_t first, const std::string &module, Values &values);

// A seeded random grid for the simplicial modules, as the arguments take
// it: n-by-K breakpoints B (the tail beyond each interval count included),
// the interval counts N (M vertices), bounds L and U at, inside or beyond
// the breakpoint range, and n-by-P points X inside, on breakpoints and
// anywhere around the grid.
struct RandomGrid {
    size_t K = 0, M = 0;
    std::vector<double> B, N, L, U, X;
};
RandomGrid randomGrid(Values &values, size_t n, size_t P);

// One generator per module, each adding that module's cases.
void simLogCreepCases(CaseList &cases);
void invLogCreepCases(CaseList &cases);
void simPowCreepCases(CaseList &cases);
void invPowCreepCases(CaseList &cases);
void simplexInterpCases(CaseList &cases);
void simplexWeightsCases(CaseList &cases);
void fitEngineCases(CaseList &cases);

// The power-creep modules call pow, where the platforms' math libraries
// differ in the last bit for some bases with every exponent but 0 and 1,
// integral ones included. Their kernels are
// also built into the case runner with pow routed through replayPow, so a
// case can be replayed with either platform's pow: a difference between
// the two modules is then traced to pow, or shown to be something else.
using PowFunction = double (*)(double base, double exponent);
extern PowFunction replayPow;

struct Replayed {
    size_t m = 0, n = 0;
    std::vector<double> result;
};

// Runs the module's kernels on a case its gateway accepted, as the gateway
// does; arguments the module writes are written in args.
Replayed replaySimPowCreep(std::vector<Argument> &args);
Replayed replayInvPowCreep(std::vector<Argument> &args);
Replayed replayInvPowCreepLimited(std::vector<Argument> &args);

} // namespace cases

#endif
