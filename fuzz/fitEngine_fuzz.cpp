// fitEngine under the fuzzer: a fit run as its host runs it. The first
// byte picks the fit; the rest is its arguments (those of fitLogCreep,
// fitPowCreep or simplexFit, options included). The call starts the job,
// runs it to the end and takes its first results: either the documented
// faults of the arguments, raised when the job starts, or the results, each
// of its documented size (NaN where the record gives no model or the
// samples no map). The identifiers and rules below are this model's own
// copy, an independent check of the gateway's.
#include "gridmodel.hpp"
#include "harness.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

using fuzz::Call;
using fuzz::Expectation;
using fuzz::Rules;

// The fits' identifiers, kept apart from fitEngine's own: an independent check of them.
constexpr const char *kOptionId = "MyToolbox:fit:option";
constexpr const char *kFitLengthId = "MyToolbox:fit:length";
constexpr const char *kNonFiniteId = "MyToolbox:fit:nonFinite";
constexpr const char *kTooShortId = "MyToolbox:fit:tooShort";
constexpr const char *kUnstableId = "MyToolbox:fit:unstable";
constexpr const char *kNotExcitedId = "MyToolbox:fit:notExcited";
constexpr const char *kMemoryId = "MyToolbox:fit:memory";

// A fit whose states or columns would hold more than this many doubles
// takes too long for the fuzzer.
constexpr double kMaxWork = 4e6;

bool isDouble(const mxArray *a)
{
    return mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a);
}
size_t count(const mxArray *a)
{
    return mxGetNumberOfElements(a);
}
const double *values(const mxArray *a)
{
    return mxGetPr(a);
}
bool all(const mxArray *a, bool (*test)(double))
{
    for (size_t i = 0; i < count(a); ++i)
        if (!test(values(a)[i])) return false;
    return true;
}
bool finitePositive(double v)
{
    return std::isfinite(v) && v > 0;
}
bool finiteNonnegative(double v)
{
    return std::isfinite(v) && v >= 0;
}
bool positiveInteger(double v)
{
    return std::isfinite(v) && v >= 1 && v == std::floor(v);
}
// The value of a one-element option, NaN otherwise.
double single(const mxArray *a)
{
    return count(a) == 1 ? values(a)[0] : NAN;
}

// The option a name argument names, as the host's text reading gives it:
// at most 63 characters, each taken as its low byte, up to a NUL.
int optionIndex(const mxArray *name, const std::vector<const char *> &options)
{
    if (!mxIsChar(name) || count(name) > 63) return -1;
    std::string text;
    const uint16_t *codes = static_cast<const uint16_t *>(static_cast<const void *>(mxGetPr(name)));
    for (size_t i = 0; i < count(name) && char(codes[i]) != '\0'; ++i) text += char(codes[i]);
    for (size_t k = 0; k < options.size(); ++k)
        if (text == options[k]) return int(k);
    return -1;
}

// The record u, y, dt (fit positions 1 to 3) and the options after it:
// each found option's array, or null. Returns false once a fault stops
// the checks.
bool expectRecordAndOptions(const Call &call, Rules &rules, Expectation &e, const std::vector<const char *> &names,
                            std::vector<const mxArray *> &found)
{
    if (call.nrhs < 3) {
        e.faults.push_back({fuzz::kCallCountId, 0});
        return false;
    }
    for (int i = 0; i < 3; ++i) rules.array(i);
    if (!rules.clean()) return false;
    namespace in = signature::fitRecord;
    const mxArray *u = call.args[in::U], *y = call.args[in::Y], *dt = call.args[in::DT];
    for (int i = 0; i < 2; ++i)
        if (mxGetM(call.args[i]) > 1 && mxGetN(call.args[i]) > 1) rules.fault(fuzz::kShapeId, i);
    if (!rules.clean()) return false;
    if (count(u) != count(y)) e.faults.push_back({kFitLengthId, 0});
    if (!(count(dt) == 1 && finitePositive(values(dt)[0]))) rules.fault(fuzz::kValueId, 2);
    if (!rules.clean()) return false;
    if (count(u) < 2) e.faults.push_back({kTooShortId, 0});
    for (int i = 0; i < 2; ++i)
        if (!all(call.args[i], [](double v) { return bool(std::isfinite(v)); })) rules.fault(kNonFiniteId, i);
    if (!rules.clean()) return false;

    found.assign(names.size(), nullptr);
    if ((call.nrhs - 3) % 2 != 0) {
        e.faults.push_back({kOptionId, 0});
        return false;
    }
    for (int i = 3; i < call.nrhs; i += 2) {
        const int k = optionIndex(call.args[i], names);
        if (k < 0) {
            e.faults.push_back({kOptionId, 0});
            return false;
        }
        if (!isDouble(call.args[i + 1])) {
            e.faults.push_back({fuzz::kTypeId, 0});
            return false;
        }
        found[size_t(k)] = call.args[i + 1];
    }
    return true;
}

// Records a value fault of an option (its messages name it, not a
// position) and tells whether there was one.
bool optionFault(Expectation &e, bool faulty, const char *identifier = fuzz::kValueId)
{
    if (faulty) e.faults.push_back({identifier, 0});
    return faulty;
}

// The thresholds: given, or eight from a non-constant input.
bool expectThresholds(Expectation &e, const mxArray *given, const mxArray *u, size_t *nPlay, double *smallest)
{
    *smallest = INFINITY;
    if (given) {
        if (optionFault(e, !all(given, finitePositive))) return false;
        *nPlay = count(given);
        for (size_t i = 0; i < count(given); ++i) *smallest = std::fmin(*smallest, values(given)[i]);
        return true;
    }
    double low = values(u)[0], high = low;
    for (size_t i = 0; i < count(u); ++i) {
        low = std::fmin(low, values(u)[i]);
        high = std::fmax(high, values(u)[i]);
    }
    // Its message names u.
    if (!(high - low > 0)) {
        e.faults.push_back({kNotExcitedId, 1});
        return false;
    }
    *nPlay = 8;
    *smallest = (high - low) / 32;
    return true;
}

bool expectProgress(Expectation &e, const mxArray *progress)
{
    return !(progress && optionFault(e, !(single(progress) == 0 || single(progress) == 1)));
}

// The samples fitted, outside the held-out part when there is one: of ten
// equal blocks of the samples used, round(10*holdout) spread evenly.
size_t fittedSamples(size_t N, size_t skip, double holdout)
{
    const size_t used = N - skip;
    if (!(holdout > 0)) return used;
    const double nHeld = std::fmax(1.0, std::round(holdout * 10));
    bool held[10] = {};
    for (int k = 1; k <= int(nHeld); ++k) {
        const int block = int(std::round(k * 10.0 / (nHeld + 1)));
        if (block >= 1 && block <= 10) held[block - 1] = true;
    }
    size_t fitted = 0;
    for (size_t i = 0; i < used; ++i) fitted += !held[std::min(9, int(std::floor(double(i) / double(used) * 10)))];
    return fitted;
}

bool expectSkip(Expectation &e, const mxArray *skip, size_t N, size_t parameters, double holdout)
{
    size_t first = 0;
    if (skip) {
        const double s = single(skip);
        if (optionFault(e, !(s >= 0 && s < double(N) && s == std::floor(s)))) return false;
        first = size_t(s);
    }
    return !optionFault(e, fittedSamples(N, first, holdout) <= parameters, kTooShortId);
}

// A fit that would need more than the machine's memory is refused: the
// bytes of the record and its output, and of factors of `columns` columns.
void expectMemory(Expectation &e, double bytes)
{
    const double machine = double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGESIZE));
    if (!(bytes <= machine)) e.faults.push_back({kMemoryId, 0});
}
double factorBytes(double columns)
{
    return 8 * columns * (columns + 64);
}

// The first results a call asks for: the weights, their bounds, the output.
void expectResults(Rules &rules, const Call &call, uint64_t weights, uint64_t N)
{
    const uint64_t shapes[3][2] = {{1, weights}, {1, weights}, {1, N}};
    for (int k = 0; k < std::max(call.nlhs, 1) && k < 3; ++k) rules.result(shapes[k][0], shapes[k][1]);
}

// An option that is true or false.
bool expectFlag(Expectation &e, const mxArray *flag)
{
    return !(flag && optionFault(e, !(count(flag) == 1 && (single(flag) == 0 || single(flag) == 1))));
}

const std::vector<const char *> kLogOptions = {"r",    "a",       "tau",    "nDec",  "x0",
                                               "skip", "holdout", "offset", "drift", "progress"};

Expectation expectLogCreep(const Call &call)
{
    Expectation e;
    Rules rules(call, e);
    std::vector<const mxArray *> o;
    if (!expectRecordAndOptions(call, rules, e, kLogOptions, o)) return e;
    const mxArray *u = call.args[signature::fitRecord::U];
    const double dt = values(call.args[signature::fitRecord::DT])[0];
    const size_t N = count(u);
    size_t nPlay;
    double smallest;
    if (!expectThresholds(e, o[0], u, &nPlay, &smallest)) return e;
    if (o[1] && optionFault(e, !all(o[1], finiteNonnegative))) return e;
    const size_t nCreep = o[1] ? count(o[1]) : 1;
    if (o[2] && optionFault(e, !(count(o[2]) > 0 && all(o[2], finitePositive)))) return e;
    if (o[3] && optionFault(e, !(count(o[3]) > 0 && all(o[3], positiveInteger)))) return e;
    const size_t taus = o[2] ? count(o[2]) : 1, candidates = taus * (o[3] ? count(o[3]) : 1);
    double maxDecades = 0;
    for (size_t c = 0; c < candidates; ++c) {
        const double tau = o[2] ? values(o[2])[c % taus] : 10 * dt;
        const double decades =
            o[3] ? values(o[3])[c / taus] : std::fmax(1, std::floor(std::log10(N * dt / tau) + 1e-9) + 1);
        if (optionFault(e, nCreep >= 1 && !(dt / tau < 2), kUnstableId)) return e;
        if (o[4]) {
            const double M = double(nPlay) + decades * double(nCreep);
            if (optionFault(e, double(count(o[4])) != M, kFitLengthId)) return e;
            if (optionFault(e, !all(o[4], [](double v) { return bool(std::isfinite(v)); }), kNonFiniteId)) return e;
        }
        maxDecades = std::fmax(maxDecades, nCreep ? std::fmin(decades, 1e9) : 0);
    }
    double holdout = candidates > 1 ? 0.3 : 0;
    if (o[6]) {
        if (optionFault(e, !(single(o[6]) > 0 && single(o[6]) < 1))) return e;
        if (candidates > 1) holdout = single(o[6]);
    }
    if (!expectFlag(e, o[7])) return e;
    const size_t offset = o[7] ? size_t(single(o[7])) : 1;
    if (o[8] && optionFault(e, !(count(o[8]) == 1 &&
                                 (single(o[8]) == 0 || (positiveInteger(single(o[8])) && single(o[8]) <= 6)))))
        return e;
    const size_t drift = o[8] ? size_t(single(o[8])) : 0;
    if (!expectSkip(e, o[5], N, 1 + nPlay + nCreep + offset + drift, holdout)) return e;
    if (!expectProgress(e, o[9])) return e;
    const double columns = 3.0 + double(nPlay) + double(candidates) * double(nCreep) + double(drift);
    const double states = double(taus) * (double(nPlay) + maxDecades * double(nCreep));
    expectMemory(e, 32.0 * double(N) + 75 * factorBytes(columns) + 8 * states * 4099);
    if (!e.faults.empty()) return e;
    e.tooCostly = columns * columns * 13 + states * 4096 > kMaxWork;
    expectResults(rules, call, 1 + nPlay + nCreep, N);
    return e;
}

const std::vector<const char *> kCreepOptions = {"r", "a", "tau", "nDec", "nPlay", "skip", "progress"};

// The union of value sets, as fitCreep's search draws its structures from
// one set of thresholds and one of dead zones.
size_t unionSize(std::vector<double> all)
{
    std::sort(all.begin(), all.end());
    return size_t(std::unique(all.begin(), all.end()) - all.begin());
}

// fitCreep's search (the options it generates): the candidates'
// thresholds (given, or n of each 'nPlay' count j*S/n below half the
// input's range R for S = R/2 and R/4), dead zones (given, or [0] and
// [0 z] for z = R/16, R/8, R/4), tau (given, or 10*dt and 10*sqrt(10)*dt)
// and decades (given, or each tau's default and one fewer), each with an
// offset, its plays at rest and from above, without and with an output
// map of four knots (where the output gives knots); each tenth of the samples held out in turn. The structure
// chosen, and with it the weights' count, follows from the data.
Expectation expectCreep(const Call &call)
{
    Expectation e;
    Rules rules(call, e);
    std::vector<const mxArray *> o;
    if (!expectRecordAndOptions(call, rules, e, kCreepOptions, o)) return e;
    const mxArray *u = call.args[signature::fitRecord::U];
    const double dt = values(call.args[signature::fitRecord::DT])[0];
    const size_t N = count(u);
    if (o[0] && optionFault(e, !all(o[0], finitePositive))) return e;
    if (o[1] && optionFault(e, !all(o[1], finiteNonnegative))) return e;
    if (o[2] && optionFault(e, !(count(o[2]) > 0 && all(o[2], finitePositive)))) return e;
    if (o[3] && optionFault(e, !(count(o[3]) > 0 && all(o[3], positiveInteger)))) return e;
    if (o[4] && optionFault(e, !(count(o[4]) > 0 && all(o[4], [](double v) { return positiveInteger(v) && v <= 64; }))))
        return e;
    double low = values(u)[0], high = low;
    for (size_t i = 0; i < N; ++i) {
        low = std::fmin(low, values(u)[i]);
        high = std::fmax(high, values(u)[i]);
    }
    const double R = high - low;
    // Its message names u.
    if (!(R > 0)) {
        e.faults.push_back({kNotExcitedId, 1});
        return e;
    }
    std::vector<double> thresholds;
    size_t sets = 1, mostPlays = 0, mostPowPlays = 0;
    if (o[0]) {
        thresholds.assign(values(o[0]), values(o[0]) + count(o[0]));
        mostPlays = mostPowPlays = count(o[0]);
    } else {
        const std::vector<double> counts =
            o[4] ? std::vector<double>(values(o[4]), values(o[4]) + count(o[4])) : std::vector<double>{4, 8, 16};
        sets = 2 * counts.size();
        for (double n : counts)
            for (double spread : {0.5, 0.25}) {
                size_t m = 0;
                for (int j = 1; j <= int(n) && j * spread / n < 0.5; ++j, ++m) thresholds.push_back(j * spread / n * R);
                mostPlays = std::max(mostPlays, m);
                if (spread == 0.5) mostPowPlays = std::max(mostPowPlays, m);
            }
    }
    const size_t nR = o[0] ? count(o[0]) : unionSize(thresholds);
    const size_t nA = o[1] ? count(o[1]) : 4, zoneSets = o[1] ? 1 : 4, mostZones = o[1] ? count(o[1]) : 2;
    const std::vector<double> taus = o[2] ? std::vector<double>(values(o[2]), values(o[2]) + count(o[2]))
                                          : std::vector<double>{10 * dt, 10 * std::sqrt(10.0) * dt};
    size_t candidates = 0, creepSets = 0;
    double maxDecades = 0;
    for (double tau : taus) {
        if (optionFault(e, !(dt / tau < 2), kUnstableId)) return e;
        const double own = std::fmax(1, std::floor(std::log10(N * dt / tau) + 1e-9) + 1);
        const size_t decades = o[3] ? count(o[3]) : (own > 1 ? 2 : 1);
        // Without and with a map, the plays at rest and from above.
        candidates += 4 * decades * sets * zoneSets;
        creepSets += decades;
        maxDecades = std::fmax(maxDecades, o[3] ? *std::max_element(values(o[3]), values(o[3]) + count(o[3])) : own);
    }
    maxDecades = std::fmin(maxDecades, 1e9);
    // The largest candidate: an offset and a map's four slopes beside its
    // weights; the power-creep one's offset, b and p.
    if (!expectSkip(e, o[5], N, std::max(1 + mostPlays + mostZones + 5, 4 + mostPowPlays), 0.1)) return e;
    if (!expectProgress(e, o[6])) return e;
    // u, the plays at rest and from above, the creep sums, the offset, a
    // drift and the map's ramps, y.
    const double columns = 14.0 + 2.0 * double(nR) + double(creepSets) * double(nA);
    const double states = double(unionSize(taus)) * (double(nR) + maxDecades * double(nA));
    // The power-creep candidate: the most operators spread over R/2, or
    // those given; its search's record and its 30 starting points.
    const double powPlays = double(mostPowPlays);
    expectMemory(e, 32.0 * double(N) + 155 * factorBytes(columns) + 8 * states * 4099 + 32.0 * double(N) +
                        30 * (factorBytes(powPlays + 4) + 24 * powPlays));
    if (!e.faults.empty()) return e;
    // Each candidate takes ten fits of up to its weights' columns.
    e.tooCostly = columns * columns * 13 + states * 4096 + double(candidates) * 10 * 8000 +
                      50.0 * double(N) * (powPlays + 2) * 4 >
                  kMaxWork;
    // With the power-creep candidate after the log-creep ones, whose count
    // the output decides (no map where its quantiles do not increase).
    const uint64_t any = fuzz::kAnyCount;
    const uint64_t shapes[13][2] = {{1, any}, {1, any}, {1, N},  {1, 7},  {12, any}, {1, any}, {1, any},
                                    {any, 1}, {1, 7},   {1, nR}, {1, nA}, {nR, any}, {nA, any}};
    for (int k = 0; k < std::max(call.nlhs, 1) && k < 13; ++k) rules.result(shapes[k][0], shapes[k][1]);
    return e;
}

const std::vector<const char *> kPowOptions = {"r", "b", "p", "fitDrift", "x0", "skip", "offset", "progress"};

Expectation expectPowCreep(const Call &call)
{
    Expectation e;
    Rules rules(call, e);
    std::vector<const mxArray *> o;
    if (!expectRecordAndOptions(call, rules, e, kPowOptions, o)) return e;
    const mxArray *u = call.args[signature::fitRecord::U];
    const double dt = values(call.args[signature::fitRecord::DT])[0];
    const size_t N = count(u);
    size_t nPlay;
    double smallest;
    if (!expectThresholds(e, o[0], u, &nPlay, &smallest)) return e;
    if (o[4]) {
        if (optionFault(e, count(o[4]) != nPlay, kFitLengthId)) return e;
        if (optionFault(e, !all(o[4], [](double v) { return bool(std::isfinite(v)); }), kNonFiniteId)) return e;
    }
    bool search = true;
    if (o[3]) {
        if (optionFault(e, !(single(o[3]) == 0 || single(o[3]) == 1))) return e;
        search = single(o[3]) == 1;
    }
    if (optionFault(e, bool(o[1]) != bool(o[2]), kOptionId)) return e;
    if (optionFault(e, !o[1] && !search && nPlay > 0, kOptionId)) return e;
    if (o[1]) {
        const double b = single(o[1]), p = single(o[2]), step = dt * (b / (p - 1)) / smallest;
        const bool inside = p >= 1.001 && p <= 10 && step >= 1e-9 && step <= 0.5;
        if (optionFault(e, !(count(o[1]) == 1 && count(o[2]) == 1 && (nPlay == 0 || inside)))) return e;
    }
    const bool searched = search && nPlay > 0;
    if (!expectFlag(e, o[6])) return e;
    const size_t offset = o[6] ? size_t(single(o[6])) : 1;
    if (!expectSkip(e, o[5], N, nPlay + (searched ? 3 : 1) + offset, 0)) return e;
    if (!expectProgress(e, o[7])) return e;
    expectMemory(e, 32.0 * double(N) + 30 * (factorBytes(double(nPlay) + 4) + 24.0 * double(nPlay)));
    if (!e.faults.empty()) return e;
    e.tooCostly = double(N) * double(nPlay) * (searched ? 60 : 1) > kMaxWork;
    expectResults(rules, call, 1 + nPlay, N);
    return e;
}

const std::vector<const char *> kMapOptions = {"weights", "lambda", "holdout", "progress"};

// A map fit over more vertices or samples than these takes too long for
// the fuzzer (its dense multilinear step grows as their cube).
constexpr double kMaxMapSize = 2000;

Expectation expectSimplexMap(const Call &call)
{
    namespace in = signature::simplexMapFit;
    Expectation e;
    Rules rules(call, e);
    if (call.nrhs < 6) {
        e.faults.push_back({fuzz::kCallCountId, 0});
        return e;
    }
    const fuzz::GridSizes g = fuzz::expectGrid(rules, {in::B, in::N, -1, in::L, in::U, in::X});
    if (!rules.clean()) return e;
    rules.array(in::Y);
    if (!rules.clean()) return e;
    const mxArray *Y = call.args[in::Y];
    if (mxGetN(Y) != g.P) rules.fault(kFitLengthId, in::Y);
    if (!rules.clean()) return e;
    if (g.P == 0) rules.fault(kTooShortId, in::X);
    for (int i : {in::X, in::Y})
        if (!all(call.args[i], [](double v) { return bool(std::isfinite(v)); })) rules.fault(kNonFiniteId, i);
    if (!rules.clean()) return e;

    std::vector<const mxArray *> o(kMapOptions.size(), nullptr);
    if ((call.nrhs - 6) % 2 != 0) {
        e.faults.push_back({kOptionId, 0});
        return e;
    }
    for (int i = 6; i < call.nrhs; i += 2) {
        const int k = optionIndex(call.args[i], kMapOptions);
        if (k < 0 || !isDouble(call.args[i + 1])) {
            e.faults.push_back({k < 0 ? kOptionId : fuzz::kTypeId, 0});
            return e;
        }
        o[size_t(k)] = call.args[i + 1];
    }
    const mxArray *weights = o[0], *lambda = o[1], *holdout = o[2];
    if (weights) {
        if (optionFault(e, count(weights) != g.P, kFitLengthId)) return e;
        if (optionFault(e, !all(weights, [](double v) { return bool(std::isfinite(v)); }), kNonFiniteId)) return e;
        if (optionFault(e, !all(weights, finiteNonnegative))) return e;
    }
    if (lambda && optionFault(e, !(count(lambda) > 0 && all(lambda, finitePositive)))) return e;
    const size_t candidates = lambda && count(lambda) > 1 ? count(lambda) : 0;
    if (candidates && holdout && optionFault(e, !(single(holdout) > 0 && single(holdout) < 1))) return e;
    if (!expectProgress(e, o[3])) return e;

    const double *N = mxGetPr(call.args[in::N]);
    double vertices = 1;
    for (uint64_t i = 0; i < g.n; ++i) vertices *= N[i] + 1;
    const uint64_t M = uint64_t(vertices), Q = mxGetM(Y), P = g.P;
    // A fit the machine cannot hold is one too large for the fuzzer too.
    e.tooCostly = vertices > kMaxMapSize || double(P) > kMaxMapSize || double(Q) * double(candidates + 1) > 16;
    const uint64_t shapes[9][2] = {{M, Q}, {Q, P}, {1, 9}, {Q, 1}, {Q, 1}, {1, P}, {1, P}, {M, 1}, {2, candidates}};
    for (int k = 0; k < std::max(call.nlhs, 1) && k < 9; ++k) rules.result(shapes[k][0], shapes[k][1]);
    return e;
}

// A text argument for the calls below.
mxArray *text(const char *s)
{
    mxArray *a = mxhostCreateArray(MXHOST_CHAR, mxREAL, false, 1, std::strlen(s));
    for (size_t i = 0; s[i]; ++i) mxhostSetElement(a, i, double(s[i]), 0);
    return a;
}

mxArray *number(double v)
{
    mxArray *a = mxhostCreateArray(MXHOST_DOUBLE, mxREAL, false, 1, 1);
    mxhostSetElement(a, 0, v, 0);
    return a;
}

// The fit of `kind` as its host runs it: the job started with the call's
// arguments, run in short slices to its end, and its first results taken
// into the call's result slots. Arrays made here belong to the call.
template <const char *const *Kind>
void fit(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    // No object here owns memory: an error leaves the call at once.
    const mxArray *args[32] = {text(*Kind)};
    for (int i = 0; i < nrhs && i < 31; ++i) args[i + 1] = prhs[i];
    mxArray *job[2] = {};
    mexFunction(2, job, nrhs + 1, args);
    const mxArray *run[3] = {text("run"), job[0], number(0.01)};
    for (int slice = 0;; ++slice) {
        if (slice == 100000) abort(); // a job that never ends
        mxArray *state[2] = {};
        mexFunction(2, state, 3, run);
        if (mxGetScalar(state[0]) == 1) break;
    }
    const mxArray *result[2] = {text("result"), job[0]};
    mexFunction(nlhs, plhs, 2, result);
}

const char *const kLogCreep = "logCreep";
const char *const kPowCreep = "powCreep";
const char *const kSimplexMap = "simplexMap";
const char *const kCreep = "creep";

const fuzz::Module kModules[] = {
    {"fitEngine (logCreep)", fuzz::namesOf(signature::fitRecord::kArguments), expectLogCreep, fit<&kLogCreep>},
    {"fitEngine (powCreep)", fuzz::namesOf(signature::fitRecord::kArguments), expectPowCreep, fit<&kPowCreep>},
    {"fitEngine (simplexMap)", fuzz::namesOf(signature::simplexMapFit::kArguments), expectSimplexMap,
     fit<&kSimplexMap>},
    {"fitEngine (creep)", fuzz::namesOf(signature::fitRecord::kArguments), expectCreep, fit<&kCreep>},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::runOneOf(kModules, sizeof kModules / sizeof kModules[0], data, size);
    return 0;
}
