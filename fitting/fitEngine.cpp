// fitEngine: the compiled core of the toolbox's fits, which fitLogCreep,
// fitPowCreep and simplexFit (and the Python package's fits) call. A fit
// runs as a job, in calls short enough that a host can report progress and
// stop it between them:
//
//   [job, progress] = fitEngine(kind, arguments...)   checks the arguments
//                       of the fit `kind` ('logCreep', 'powCreep',
//                       'simplexMap', 'creep': those of fitLogCreep,
//                       fitPowCreep, simplexFit and fitCreep) and starts it;
//                       progress is the option 'progress' (true unless
//                       given false)
//   [done, share] = fitEngine('run', job, seconds)   works on it for about
//                       that long, or until it is done
//   [results...] = fitEngine('result', job)   the results of a job that is
//                       done, which then ends
//   fitEngine('delete', job)   ends a job, done or not
//   v = fitEngine('outputMap', knots, slopes, values, inverse)   a fitted
//                       output map (outputmap.hpp) G at values, or with
//                       inverse true G^-1, in an array of their size
//
// Messages number and name the arguments as the fit functions do (the fit's
// argument 1 is fitEngine's argument 2). Every check runs before a job is
// started; an argument is never changed. A job's arguments are copied, so
// the caller's arrays may change while it runs. Jobs live until their
// result is taken or they are deleted; calls on different jobs may run at
// once, on different threads.
#include "mex.h"
#include "symbolversions.hpp"
#include "cxxruntime.hpp"
#include "gateway.hpp"
#include "gridarguments.hpp"
#include "signatures.hpp"
#include "creepsearch.hpp"
#include "logcreepfit.hpp"
#include "mapfit.hpp"
#include "outputmap.hpp"
#include "powcreepfit.hpp"

#include <algorithm>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

// A message longer than the host takes is cut, never overflows.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wformat-truncation"
#endif

namespace {

using namespace gateway;

constexpr const char *kOptionId = "MyToolbox:fit:option";
constexpr const char *kFitLengthId = "MyToolbox:fit:length";
constexpr const char *kNonFiniteId = "MyToolbox:fit:nonFinite";
constexpr const char *kTooShortId = "MyToolbox:fit:tooShort";
constexpr const char *kUnstableId = "MyToolbox:fit:unstable";
constexpr const char *kNotExcitedId = "MyToolbox:fit:notExcited";
constexpr const char *kJobId = "MyToolbox:fit:job";
constexpr const char *kMemoryId = "MyToolbox:fit:memory";

// ---- text for messages ----

// A part of a message, formed on the stack: an error leaves the gateway
// with no object alive that owns memory.
struct Text {
    char s[240];
    const char *c_str() const { return s; }
};

// A number as MATLAB's %g prints it.
Text number(double v)
{
    Text t;
    if (v != v)
        snprintf(t.s, sizeof t.s, "NaN");
    else if (isinf(v))
        snprintf(t.s, sizeof t.s, "%s", v > 0 ? "Inf" : "-Inf");
    else
        snprintf(t.s, sizeof t.s, "%g", v);
    return t;
}

void append(Text &t, const char *s)
{
    const size_t used = strlen(t.s);
    snprintf(t.s + used, sizeof t.s - used, "%s", s);
}

// A short description of an argument's value: its elements (up to six,
// as mat2str shows them), or its size and range.
Text describe(const mxArray *a)
{
    Text t;
    const size_t m = mxGetM(a), n = mxGetN(a), count = m * n;
    if (count == 0) {
        snprintf(t.s, sizeof t.s, "an empty %llux%llu array", (unsigned long long)m, (unsigned long long)n);
        return t;
    }
    if (!mxIsDouble(a)) {
        snprintf(t.s, sizeof t.s, "a value of another class");
        return t;
    }
    const double *v = mxGetPr(a);
    if (count > 6) {
        double low = v[0], high = v[0];
        for (size_t i = 1; i < count; ++i) {
            low = v[i] < low ? v[i] : low;
            high = v[i] > high ? v[i] : high;
        }
        snprintf(t.s, sizeof t.s, "%llu elements from %s to %s", (unsigned long long)count, number(low).c_str(),
                 number(high).c_str());
        return t;
    }
    t.s[0] = '\0';
    if (count > 1) append(t, "[");
    for (size_t i = 0; i < m; ++i)
        for (size_t j = 0; j < n; ++j) {
            if (j) append(t, " ");
            append(t, number(v[i + j * m]).c_str());
            if (j + 1 == n && i + 1 < m) append(t, ";");
        }
    if (count > 1) append(t, "]");
    return t;
}

// ---- options ----

struct Option {
    const mxArray *value = nullptr; // null when not given
    const char *name = nullptr;
    bool given() const { return value != nullptr; }
    const double *data() const { return mxGetPr(value); }
    size_t size() const { return mxGetNumberOfElements(value); }
    // The value of a one-element option; NaN for any other.
    double scalar() const { return size() == 1 ? data()[0] : NAN; }
    bool all(bool (*test)(double)) const
    {
        for (size_t i = 0; i < size(); ++i)
            if (!test(data()[i])) return false;
        return true;
    }
    std::vector<double> values() const { return std::vector<double>(data(), data() + size()); }
};

constexpr int kMaxOptions = 10;
struct Options {
    Option o[kMaxOptions];
    const Option &operator[](int k) const { return o[k]; }
};

// The name-value pairs from 0-based fit position `first` on, each name one
// of names[0 ... count - 1], every value a real, full double array.
template <size_t Count>
Options options(const mxArray *const *args, int nargs, int first, const char *const (&names)[Count])
{
    static_assert(Count <= kMaxOptions, "room for every option");
    Options found;
    for (size_t k = 0; k < Count; ++k) found.o[k].name = names[k];
    if ((nargs - first) % 2 != 0)
        raise(kOptionId, "Options must come in name-value pairs after argument %d; got %d argument%s there.", first,
              nargs - first, nargs - first == 1 ? "" : "s");
    for (int i = first; i < nargs; i += 2) {
        char name[64] = "";
        const bool isText = mxIsChar(args[i]) && mxGetString(args[i], name, sizeof name) == 0;
        size_t which = Count;
        for (size_t k = 0; isText && k < Count; ++k)
            if (strcmp(name, names[k]) == 0) which = k;
        if (which == Count) {
            Text list, got;
            list.s[0] = '\0';
            for (size_t k = 0; k < Count; ++k) {
                if (k) append(list, ", ");
                append(list, names[k]);
            }
            if (isText)
                snprintf(got.s, sizeof got.s, "'%s'", name);
            else if (mxIsChar(args[i]))
                snprintf(got.s, sizeof got.s, "a text of %llu characters",
                         (unsigned long long)mxGetNumberOfElements(args[i]));
            else
                got = describe(args[i]);
            raise(kOptionId, "Argument %d must be an option name, one of %s; got %s.", i + 1, list.c_str(),
                  got.c_str());
        }
        const mxArray *value = args[i + 1];
        const char *problem = !mxIsDouble(value)   ? "it is not of class double"
                              : mxIsComplex(value) ? "it is complex"
                              : mxIsSparse(value)  ? "it is sparse"
                                                   : nullptr;
        if (problem) raise(kTypeId, "Option '%s' must be a real, full double array; %s.", names[which], problem);
        found.o[which].value = value;
    }
    return found;
}

// Raises MyToolbox:arg:value unless ok: the option must be `expected`.
void requireOption(bool ok, const Option &o, const char *expected)
{
    if (!ok) raise(kValueId, "Option '%s' must be %s; got %s.", o.name, expected, describe(o.value).c_str());
}

bool finitePositive(double v)
{
    return isfinite(v) && v > 0.0;
}
bool finiteNonnegative(double v)
{
    return isfinite(v) && v >= 0.0;
}
bool positiveInteger(double v)
{
    return isfinite(v) && v >= 1.0 && v == floor(v);
}

// The option 'progress': whether the fit function reports progress.
bool progressLines(const Option &o)
{
    if (!o.given()) return true;
    requireOption(o.scalar() == 0.0 || o.scalar() == 1.0, o, "true or false");
    return o.scalar() == 1.0;
}

// ---- the record ----

struct Record {
    const double *u, *y;
    size_t N;
    double dt;
};

// u, y and dt at fit positions 1 to 3: the same number of finite samples,
// at least 2, and a positive finite sample time.
Record checkedRecord(const Arguments &args, int nargs)
{
    namespace in = signature::fitRecord;
    if (nargs < 3) raise(kCallCountId, "At least 3 inputs required; got %d.", nargs);
    for (int i = in::U; i <= in::DT; ++i) checkRealFullDouble(args, i);
    for (int i = in::U; i <= in::Y; ++i) {
        const mxArray *a = args.values[i];
        if (mxGetM(a) > 1 && mxGetN(a) > 1)
            raise(kShapeId, "Argument %d (%s) must be a vector of samples, a row or a column; it is %llu-by-%llu.",
                  i + 1, args.names[i], (unsigned long long)mxGetM(a), (unsigned long long)mxGetN(a));
    }
    Record r;
    r.N = mxGetNumberOfElements(args.values[in::U]);
    const size_t Ny = mxGetNumberOfElements(args.values[in::Y]);
    if (r.N != Ny)
        raise(kFitLengthId,
              "Arguments 1 (u) and 2 (y) must hold the same number of samples, one output per input; u holds %llu "
              "and y holds %llu.",
              (unsigned long long)r.N, (unsigned long long)Ny);
    const mxArray *dt = args.values[in::DT];
    if (!(mxGetNumberOfElements(dt) == 1 && finitePositive(mxGetPr(dt)[0])))
        raise(kValueId, "Argument 3 (dt) must be a positive finite scalar (the sample time in s); got %s.",
              describe(dt).c_str());
    if (r.N < 2)
        raise(kTooShortId,
              "Arguments 1 (u) and 2 (y) hold %llu samples; a fit needs more samples than the structure has "
              "weights, and at least 2.",
              (unsigned long long)r.N);
    for (int i = in::U; i <= in::Y; ++i) {
        const double *v = mxGetPr(args.values[i]);
        for (size_t j = 0; j < r.N; ++j)
            if (!isfinite(v[j]))
                raise(kNonFiniteId,
                      "Argument %d (%s) must be finite: sample %llu is %s. A record with gaps or overflows cannot be "
                      "fitted; cut it or fill those samples.",
                      i + 1, args.names[i], (unsigned long long)(j + 1), number(v[j]).c_str());
    }
    r.u = mxGetPr(args.values[in::U]);
    r.y = mxGetPr(args.values[in::Y]);
    r.dt = mxGetPr(dt)[0];
    return r;
}

// The play thresholds: option 'r', checked, or eight derived from the
// input's range.
struct Thresholds {
    const Option *given; // null for the default ones
    size_t n;
    double range; // of the input, for the default ones
    double smallest;
    std::vector<double> values() const { return given ? given->values() : fitting::defaultThresholds(range, int(n)); }
};

// The input's range, max(u) - min(u), from which the default structures
// follow: a constant input is refused.
double inputRange(const Record &rec)
{
    double low = rec.u[0], high = rec.u[0];
    for (size_t j = 0; j < rec.N; ++j) {
        low = rec.u[j] < low ? rec.u[j] : low;
        high = rec.u[j] > high ? rec.u[j] : high;
    }
    if (!(high - low > 0.0))
        raise(kNotExcitedId,
              "Argument 1 (u) is constant (%s throughout): it moves no play operator, so no hysteresis follows from "
              "the record; the play thresholds are derived from its range.",
              number(rec.u[0]).c_str());
    return high - low;
}

void checkThresholdValues(const Option &o)
{
    if (o.given()) requireOption(o.all(finitePositive), o, "positive finite play thresholds (input units)");
}

// The options of the creep elements that both log-creep fits take.
void checkCreepOptions(const Option &zones, const Option &taus, const Option &decades)
{
    if (zones.given())
        requireOption(zones.all(finiteNonnegative), zones, "nonnegative finite creep dead zones (input units)");
    if (taus.given())
        requireOption(taus.size() > 0 && taus.all(finitePositive), taus,
                      "one or more positive finite time constants (s)");
    if (decades.given())
        requireOption(decades.size() > 0 && decades.all(positiveInteger), decades, "one or more positive integers");
}

// The explicit Euler creep step diverges once dt/tau reaches 2.
void checkCreepStep(double tau, double dt)
{
    if (!(dt / tau < 2.0))
        raise(kUnstableId,
              "Option 'tau': tau = %s s with dt = %s s gives dt/tau = %s: the explicit Euler creep step of decade "
              "d multiplies by dt/(10^d*tau) and diverges once that reaches 2 (decade 0 first), so tau must "
              "exceed dt/2 = %s s; tau >= dt also keeps the step from overshooting.",
              number(tau).c_str(), number(dt).c_str(), number(dt / tau).c_str(), number(dt / 2.0).c_str());
}

Thresholds checkedThresholds(const Option &o, const Record &rec)
{
    Thresholds t = {nullptr, 8, 0.0, INFINITY};
    if (o.given()) {
        checkThresholdValues(o);
        t.given = &o;
        t.n = o.size();
        for (size_t i = 0; i < t.n; ++i) t.smallest = o.data()[i] < t.smallest ? o.data()[i] : t.smallest;
        return t;
    }
    t.range = inputRange(rec);
    t.smallest = fitting::defaultThresholds(t.range, int(t.n))[0];
    return t;
}

// Option 'x0', checked to hold M finite elements.
void checkInitialState(const Option &o, size_t M, const char *layout)
{
    if (!o.given()) return;
    if (o.size() != M)
        raise(kFitLengthId, "Option 'x0' must hold %llu elements (%s); it holds %llu.", (unsigned long long)M, layout,
              (unsigned long long)o.size());
    for (size_t i = 0; i < M; ++i)
        if (!isfinite(o.data()[i]))
            raise(kNonFiniteId, "Option 'x0' must be finite; got %s.", describe(o.value).c_str());
}

// Option 'skip', and the samples that must remain for the fit: more than
// the model's parameters, outside the held-out part where there is one
// (holdout 0: none).
size_t checkedSkip(const Option &o, size_t N, size_t parameters, const char *which, double holdout)
{
    size_t skip = 0;
    if (o.given()) {
        Text expected;
        snprintf(expected.s, sizeof expected.s, "an integer from 0 to %llu (the samples before the fit)",
                 (unsigned long long)(N - 1));
        const double s = o.scalar();
        requireOption(s >= 0.0 && s < double(N) && s == floor(s), o, expected.c_str());
        skip = size_t(s);
    }
    const size_t fitted = holdout > 0.0 ? fitting::SampleBlocks(N, skip, holdout).count(false) : N - skip;
    if (fitted <= parameters) {
        Text part;
        part.s[0] = '\0';
        if (holdout > 0.0)
            snprintf(part.s, sizeof part.s, ", %llu of them outside the held-out part", (unsigned long long)fitted);
        raise(kTooShortId,
              "The record holds %llu samples, %llu of them used after skipping %llu%s; the model has %llu parameters "
              "(%s), so more than %llu samples must be fitted.",
              (unsigned long long)N, (unsigned long long)(N - skip), (unsigned long long)skip, part.c_str(),
              (unsigned long long)parameters, which, (unsigned long long)parameters);
    }
    return skip;
}

// A fit that would need more memory than the machine has is refused
// before anything is allocated.
void checkMemory(double bytes, const char *what)
{
    const double available = fitting::physicalMemoryBytes();
    if (available > 0.0 && !(bytes <= available))
        raise(kMemoryId, "The fit needs about %.3g GB of memory (%s); this machine has %.3g GB.", bytes / 1e9, what,
              available / 1e9);
}

// ---- fitLogCreep ----

const char *const kLogCreepOptions[] = {"r",    "a",       "tau",    "nDec",  "x0",
                                        "skip", "holdout", "offset", "drift", "progress"};
enum { LOG_R, LOG_A, LOG_TAU, LOG_NDEC, LOG_X0, LOG_SKIP, LOG_HOLDOUT, LOG_OFFSET, LOG_DRIFT, LOG_PROGRESS };

struct LogCreepArguments {
    Record rec;
    Options o;
    Thresholds r;
    size_t nCreep;
    double defaultTau;
    size_t taus() const { return o[LOG_TAU].given() ? o[LOG_TAU].size() : 1; }
    double tau(size_t i) const { return o[LOG_TAU].given() ? o[LOG_TAU].data()[i] : defaultTau; }
    size_t candidates() const { return taus() * (o[LOG_NDEC].given() ? o[LOG_NDEC].size() : 1); }
    // Candidate c: every pair of the given tau and nDec, tau varying
    // fastest, or each tau with its default decades; every play operator
    // and creep element. The checks take tau and nDec alone, so that no
    // candidate's lists live while one may raise.
    double candidateTau(size_t c) const { return tau(c % taus()); }
    int candidateDecades(size_t c) const
    {
        if (!o[LOG_NDEC].given()) return fitting::defaultDecades(double(rec.N) * rec.dt, candidateTau(c));
        const double d = o[LOG_NDEC].data()[c / taus()];
        return d < 1e9 ? int(d) : 1000000000;
    }
    fitting::LogCreepCandidate candidate(size_t c) const
    {
        fitting::LogCreepCandidate k{candidateTau(c), candidateDecades(c), {}, {}, offset, drift, false};
        for (size_t i = 0; i < r.n; ++i) k.plays.push_back(int(i));
        for (size_t i = 0; i < nCreep; ++i) k.creep.push_back(int(i));
        return k;
    }
    double holdout;
    size_t skip;
    bool progress;
    bool offset = true;
    int drift = 0;
};

// An option that is true or false (default: dflt).
bool checkedFlag(const Option &o, bool dflt)
{
    if (!o.given()) return dflt;
    requireOption(o.size() == 1 && (o.scalar() == 0.0 || o.scalar() == 1.0), o, "true or false");
    return o.scalar() == 1.0;
}

// A degree of a drift of the output: 0 (none) to 6.
bool driftDegree(double v)
{
    return v == 0.0 || (positiveInteger(v) && v <= 6);
}

int checkedDrift(const Option &o)
{
    if (!o.given()) return 0;
    requireOption(o.size() == 1 && driftDegree(o.scalar()), o, "a drift degree from 0 (none) to 6");
    return int(o.scalar());
}

LogCreepArguments checkedLogCreep(const Arguments &args, int nargs)
{
    LogCreepArguments a;
    a.rec = checkedRecord(args, nargs);
    a.o = options(args.values, nargs, 3, kLogCreepOptions);
    a.r = checkedThresholds(a.o[LOG_R], a.rec);
    const Option &zones = a.o[LOG_A];
    checkCreepOptions(zones, a.o[LOG_TAU], a.o[LOG_NDEC]);
    a.nCreep = zones.given() ? zones.size() : 1;
    a.defaultTau = 10.0 * a.rec.dt;
    for (size_t c = 0; c < a.candidates(); ++c) {
        if (a.nCreep >= 1) checkCreepStep(a.candidateTau(c), a.rec.dt);
        checkInitialState(a.o[LOG_X0], a.r.n + size_t(a.candidateDecades(c)) * a.nCreep,
                          "M = nPlay + nDec*nCreep, a state laid out as for simLogCreep");
    }
    a.holdout = 0.3;
    const Option &holdout = a.o[LOG_HOLDOUT];
    if (holdout.given()) {
        requireOption(holdout.scalar() > 0.0 && holdout.scalar() < 1.0, holdout,
                      "a fraction between 0 and 1 (exclusive)");
        a.holdout = holdout.scalar();
    }
    if (a.candidates() == 1) a.holdout = 0.0;
    a.offset = checkedFlag(a.o[LOG_OFFSET], true);
    a.drift = checkedDrift(a.o[LOG_DRIFT]);
    Text parameters;
    snprintf(parameters.s, sizeof parameters.s, "w: %llu, c: %llu%s%s", (unsigned long long)(a.r.n + 1),
             (unsigned long long)a.nCreep, a.offset ? ", the offset" : "", a.drift ? ", the drift" : "");
    a.skip = checkedSkip(a.o[LOG_SKIP], a.rec.N, 1 + a.r.n + a.nCreep + (a.offset ? 1 : 0) + size_t(a.drift),
                         parameters.c_str(), a.holdout);
    a.progress = progressLines(a.o[LOG_PROGRESS]);
    double maxDecades = 0.0;
    if (a.nCreep > 0)
        for (size_t c = 0; c < a.candidates(); ++c) maxDecades = fmax(maxDecades, double(a.candidateDecades(c)));
    checkMemory(fitting::LogCreepFit::bytes(double(a.rec.N), double(a.r.n), double(a.nCreep), double(a.candidates()),
                                            double(a.taus()), maxDecades, 1.0 + a.drift, 1.0),
                "the record, one regressor column per play operator and candidate creep sum, the simulated states");
    return a;
}

fitting::Job *newLogCreepFit(const LogCreepArguments &a)
{
    fitting::LogCreepProblem p;
    p.u.assign(a.rec.u, a.rec.u + a.rec.N);
    p.y.assign(a.rec.y, a.rec.y + a.rec.N);
    p.dt = a.rec.dt;
    p.r = a.r.values();
    p.a = a.o[LOG_A].given() ? a.o[LOG_A].values() : std::vector<double>{0.0};
    for (size_t c = 0; c < a.candidates(); ++c) p.candidates.push_back(a.candidate(c));
    if (a.o[LOG_X0].given()) p.x0 = a.o[LOG_X0].values();
    p.skip = a.skip;
    p.holdout = a.holdout;
    p.crossValidate = false;
    return new fitting::LogCreepFit(std::move(p));
}

// ---- fitCreep ----

const char *const kCreepOptions[] = {"r", "a", "tau", "nDec", "nPlay", "family", "map", "drift", "skip", "progress"};
enum {
    CREEP_R,
    CREEP_A,
    CREEP_TAU,
    CREEP_NDEC,
    CREEP_NPLAY,
    CREEP_FAMILY,
    CREEP_MAP,
    CREEP_DRIFT,
    CREEP_SKIP,
    CREEP_PROGRESS
};
// The families: 1 log-creep, 2 power-creep.
enum { kLogFamily = 1, kPowFamily = 2 };

// No object that owns memory lives while a check may raise: the search's
// structures are built where they are summed up, and again for the job.
struct CreepArguments {
    Record rec;
    Options o;
    double range;
    size_t skip;
    bool progress;
    bool log = true, pow = true; // the families searched
};

std::vector<int> integers(const Option &o)
{
    std::vector<int> v;
    for (size_t i = 0; o.given() && i < o.size(); ++i) v.push_back(o.data()[i] < 1e9 ? int(o.data()[i]) : 1000000000);
    return v;
}

// mapPossible: whether the output gives an output map's knots.
fitting::LogCreepStructures creepStructures(const CreepArguments &a, bool mapPossible)
{
    const Option &thresholds = a.o[CREEP_R], &zones = a.o[CREEP_A], &taus = a.o[CREEP_TAU];
    fitting::LogCreepSearch search;
    search.range = a.range;
    search.dt = a.rec.dt;
    search.duration = double(a.rec.N) * a.rec.dt;
    search.rGiven = thresholds.given();
    search.aGiven = zones.given();
    if (search.rGiven) search.r = thresholds.values();
    if (search.aGiven) search.a = zones.values();
    if (taus.given()) search.tau = taus.values();
    search.nDec = integers(a.o[CREEP_NDEC]);
    search.nPlay = integers(a.o[CREEP_NPLAY]);
    search.map = integers(a.o[CREEP_MAP]);
    search.drift = integers(a.o[CREEP_DRIFT]);
    search.mapPossible = mapPossible;
    fitting::LogCreepStructures s = fitting::logCreepStructures(search);
    if (!a.log) s.candidates.clear();
    return s;
}

// What the checks need of the structures.
struct CreepSearchSize {
    double thresholds, zones;
    double creepSets; // the distinct pairs of tau and nDec, each with its own creep sums
    double taus, weights, maxDecades, powPlays;
    double unstableTau; // the first tau with dt/tau >= 2, or NaN
};

CreepSearchSize creepSearchSize(const CreepArguments &a)
{
    const fitting::LogCreepStructures s = creepStructures(a, true);
    CreepSearchSize size = {double(s.r.size()), double(s.a.size()), 0, 0, 0, 0, double(s.powPlays.size()), NAN};
    std::vector<double> distinctTaus;
    std::vector<std::pair<double, int>> creepSets;
    for (const fitting::LogCreepCandidate &k : s.candidates) {
        if (std::find(creepSets.begin(), creepSets.end(), std::make_pair(k.tau, k.nDec)) == creepSets.end())
            creepSets.emplace_back(k.tau, k.nDec);
        if (!(a.rec.dt / k.tau < 2.0) && isnan(size.unstableTau)) size.unstableTau = k.tau;
        size.weights = fmax(size.weights, double(k.weights(fitting::kMapKnots)));
        size.maxDecades = fmax(size.maxDecades, double(k.nDec));
        if (std::find(distinctTaus.begin(), distinctTaus.end(), k.tau) == distinctTaus.end())
            distinctTaus.push_back(k.tau);
    }
    size.taus = double(distinctTaus.size());
    size.creepSets = double(creepSets.size());
    return size;
}

CreepArguments checkedCreep(const Arguments &args, int nargs)
{
    CreepArguments a;
    a.rec = checkedRecord(args, nargs);
    a.o = options(args.values, nargs, 3, kCreepOptions);
    const Option &counts = a.o[CREEP_NPLAY];
    checkThresholdValues(a.o[CREEP_R]);
    checkCreepOptions(a.o[CREEP_A], a.o[CREEP_TAU], a.o[CREEP_NDEC]);
    if (counts.given())
        requireOption(counts.size() > 0 && counts.all(positiveInteger) && counts.all([](double v) { return v <= 64; }),
                      counts, "one or more numbers of play operators from 1 to 64");
    const Option &family = a.o[CREEP_FAMILY], &map = a.o[CREEP_MAP], &drift = a.o[CREEP_DRIFT];
    if (family.given()) {
        requireOption(family.size() > 0 && family.all([](double v) { return v == kLogFamily || v == kPowFamily; }),
                      family, "one or both of 1 (log-creep) and 2 (power-creep)");
        a.log = a.pow = false;
        for (size_t i = 0; i < family.size(); ++i) (family.data()[i] == kLogFamily ? a.log : a.pow) = true;
    }
    if (map.given())
        requireOption(map.size() > 0 && map.all([](double v) { return v == 0.0 || v == 1.0; }), map,
                      "one or both of false (no output map) and true");
    if (drift.given())
        requireOption(drift.size() > 0 && drift.all(driftDegree), drift, "one or more drift degrees from 0 to 6");
    a.range = inputRange(a.rec);
    const CreepSearchSize size = creepSearchSize(a);
    if (!isnan(size.unstableTau)) checkCreepStep(size.unstableTau, a.rec.dt);
    // Each fold fits nine of the ten blocks.
    a.skip = checkedSkip(a.o[CREEP_SKIP], a.rec.N, size_t(fmax(size.weights, a.pow ? 2.0 + size.powPlays : 0.0)),
                         "the largest candidate", 0.1);
    a.progress = progressLines(a.o[CREEP_PROGRESS]);
    // Beside the creep sums: the plays from above, the offset, the drift
    // and the map's ramps.
    const double extras = size.thresholds + 8.0 + fitting::kMapKnots;
    checkMemory(fitting::LogCreepFit::bytes(double(a.rec.N), size.thresholds, size.zones, size.creepSets, size.taus,
                                            size.maxDecades, extras, 1.0 + fitting::kMapKnots) +
                    (a.pow ? fitting::PowCreepFit::bytes(double(a.rec.N), size.powPlays) : 0.0),
                "the record, one regressor column per play operator and candidate creep sum, the simulated states");
    return a;
}

fitting::Job *newCreepFit(const CreepArguments &a)
{
    std::vector<double> knots = fitting::quantileKnots(a.rec.y + a.skip, a.rec.N - a.skip, fitting::kMapKnots);
    fitting::LogCreepStructures s = creepStructures(a, !knots.empty());
    fitting::PowCreepProblem pow;
    pow.u.assign(a.rec.u, a.rec.u + a.rec.N);
    pow.y.assign(a.rec.y, a.rec.y + a.rec.N);
    pow.dt = a.rec.dt;
    for (int i : s.powPlays) pow.r.push_back(s.r[size_t(i)]);
    pow.x0.assign(pow.r.size(), 0.0);
    pow.skip = a.skip;
    pow.search = true;
    pow.startGiven = false;
    pow.offset = true;
    // The search's start grid and twenty steps: a second on six seconds at
    // 10 kHz, under 20 s on a minute.
    pow.maxEvaluations = 50;
    fitting::LogCreepProblem p;
    p.u.assign(a.rec.u, a.rec.u + a.rec.N);
    p.y.assign(a.rec.y, a.rec.y + a.rec.N);
    p.dt = a.rec.dt;
    p.r = std::move(s.r);
    p.a = std::move(s.a);
    p.candidates = std::move(s.candidates);
    p.knots = std::move(knots);
    p.skip = a.skip;
    p.holdout = 0.0;
    p.crossValidate = true;
    std::vector<fitting::PowCreepProblem> pows;
    if (a.pow) pows.push_back(std::move(pow));
    return new fitting::CreepSearch(std::move(p), std::move(pows));
}

// ---- fitPowCreep ----

const char *const kPowCreepOptions[] = {"r", "b", "p", "fitDrift", "x0", "skip", "offset", "progress"};
enum { POW_R, POW_B, POW_P, POW_FITDRIFT, POW_X0, POW_SKIP, POW_OFFSET, POW_PROGRESS };

struct PowCreepArguments {
    Record rec;
    Options o;
    Thresholds r;
    bool search, startGiven, offset;
    size_t skip;
    bool progress;
};

PowCreepArguments checkedPowCreep(const Arguments &args, int nargs)
{
    PowCreepArguments a;
    a.rec = checkedRecord(args, nargs);
    a.o = options(args.values, nargs, 3, kPowCreepOptions);
    a.r = checkedThresholds(a.o[POW_R], a.rec);
    const size_t nPlay = a.r.n;
    checkInitialState(a.o[POW_X0], nPlay, "nPlay, one state per play operator");
    const Option &fitDrift = a.o[POW_FITDRIFT], &b = a.o[POW_B], &p = a.o[POW_P];
    a.search = true;
    if (fitDrift.given()) {
        requireOption(fitDrift.scalar() == 0.0 || fitDrift.scalar() == 1.0, fitDrift, "true or false");
        a.search = fitDrift.scalar() == 1.0;
    }
    if (b.given() != p.given())
        raise(kOptionId, "Options 'b' and 'p' go together (the drift factor is b/(p - 1)); got only '%s'.",
              b.given() ? "b" : "p");
    a.startGiven = b.given();
    if (!a.startGiven && !a.search && nPlay > 0)
        raise(kOptionId, "%s",
              "Option 'fitDrift' false keeps b and p as given; give them with the options 'b' and 'p'.");
    if (a.startGiven) {
        const double bv = b.scalar(), pv = p.scalar();
        const double step = a.rec.dt * (bv / (pv - 1.0)) / a.r.smallest;
        const bool inside = pv >= 1.0 + pow(10.0, fitting::kDriftLower[1]) &&
                            pv <= 1.0 + pow(10.0, fitting::kDriftUpper[1]) &&
                            step >= pow(10.0, fitting::kDriftLower[0]) && step <= 0.5;
        if (!(b.size() == 1 && p.size() == 1 && (nPlay == 0 || inside)))
            raise(kValueId,
                  "Options 'b' and 'p' must be a drift inside the bounds of the search: 1.001 <= p <= 10, b/(p - 1) > "
                  "0 (toward the input) and a drift step dt*b/(p - 1) from 1e-9 to 0.5 times the smallest threshold "
                  "(%s); got %s and %s.",
                  number(a.r.smallest).c_str(), describe(b.value).c_str(), describe(p.value).c_str());
    }
    const bool searched = a.search && nPlay > 0;
    a.offset = checkedFlag(a.o[POW_OFFSET], true);
    Text parameters;
    snprintf(parameters.s, sizeof parameters.s, "w: %llu%s%s", (unsigned long long)(nPlay + 1),
             a.offset ? ", the offset" : "", searched ? ", b and p" : "");
    a.skip =
        checkedSkip(a.o[POW_SKIP], a.rec.N, nPlay + (searched ? 3 : 1) + (a.offset ? 1 : 0), parameters.c_str(), 0.0);
    a.progress = progressLines(a.o[POW_PROGRESS]);
    checkMemory(fitting::PowCreepFit::bytes(double(a.rec.N), double(nPlay)),
                "the record and the play operators' states");
    return a;
}

fitting::Job *newPowCreepFit(const PowCreepArguments &a)
{
    fitting::PowCreepProblem p;
    p.u.assign(a.rec.u, a.rec.u + a.rec.N);
    p.y.assign(a.rec.y, a.rec.y + a.rec.N);
    p.dt = a.rec.dt;
    p.r = a.r.values();
    p.x0 = a.o[POW_X0].given() ? a.o[POW_X0].values() : std::vector<double>(p.r.size(), 0.0);
    p.skip = a.skip;
    p.search = a.search;
    p.startGiven = a.startGiven;
    p.offset = a.offset;
    if (a.startGiven) {
        p.b = a.o[POW_B].scalar();
        p.p = a.o[POW_P].scalar();
    }
    return new fitting::PowCreepFit(std::move(p));
}

// ---- simplexFit ----

const char *const kSimplexMapOptions[] = {"weights", "lambda", "holdout", "progress"};
enum { MAP_WEIGHTS, MAP_LAMBDA, MAP_HOLDOUT, MAP_PROGRESS };

struct SimplexMapArguments {
    gridarguments::Grid g;
    const double *Y;
    size_t Q;
    Options o;
    double holdout;
    bool progress;
};

// Element (row, column) of a matrix, 1-based, for messages.
void checkFiniteMatrix(const Arguments &args, int position, size_t rows, size_t count)
{
    const double *v = mxGetPr(args.values[position]);
    for (size_t i = 0; i < count; ++i)
        if (!isfinite(v[i]))
            raise(kNonFiniteId,
                  "Argument %d (%s) must be finite: element (%llu, %llu) is %s. Leave out the points that were not "
                  "measured.",
                  position + 1, args.names[position], (unsigned long long)(i % rows + 1),
                  (unsigned long long)(i / rows + 1), number(v[i]).c_str());
}

SimplexMapArguments checkedSimplexMap(const Arguments &args, int nargs)
{
    namespace in = signature::simplexMapFit;
    if (nargs < 6) raise(kCallCountId, "At least 6 inputs required; got %d.", nargs);
    SimplexMapArguments a;
    // The grid, the bounds and the points as simplexWeights checks them.
    for (int i = in::B; i <= in::X; ++i) checkRealFullDouble(args, i);
    a.g = gridarguments::checkedGrid(args, {in::B, in::N, -1, in::L, in::U, in::X});
    checkRealFullDouble(args, in::Y);
    const mxArray *Y = args.values[in::Y];
    const size_t P = size_t(a.g.P);
    if (mxGetN(Y) != P)
        raise(kFitLengthId,
              "Argument 6 (Y) must be Q-by-P, one column of samples per point of argument 5 (X), P = %llu; it is "
              "%llu-by-%llu.",
              (unsigned long long)P, (unsigned long long)mxGetM(Y), (unsigned long long)mxGetN(Y));
    if (P == 0) raise(kTooShortId, "%s", "Argument 5 (X) holds no points; a fit needs at least one sample.");
    a.Q = mxGetM(Y);
    checkFiniteMatrix(args, in::X, size_t(a.g.n), size_t(a.g.n) * P);
    checkFiniteMatrix(args, in::Y, a.Q, a.Q * P);
    a.Y = mxGetPr(Y);
    a.o = options(args.values, nargs, 6, kSimplexMapOptions);
    const Option &weights = a.o[MAP_WEIGHTS], &lambda = a.o[MAP_LAMBDA], &holdout = a.o[MAP_HOLDOUT];
    if (weights.given()) {
        if (weights.size() != P)
            raise(kFitLengthId, "Option 'weights' must hold one weight per point, %llu; it holds %llu.",
                  (unsigned long long)P, (unsigned long long)weights.size());
        for (size_t i = 0; i < P; ++i)
            if (!isfinite(weights.data()[i]))
                raise(kNonFiniteId, "Option 'weights' must be finite: weight %llu is %s.", (unsigned long long)(i + 1),
                      number(weights.data()[i]).c_str());
        requireOption(weights.all(finiteNonnegative), weights, "nonnegative sample weights");
    }
    if (lambda.given())
        requireOption(lambda.size() > 0 && lambda.all(finitePositive), lambda,
                      "one or more positive finite smoothing weights");
    a.holdout = 0.2;
    if (lambda.given() && lambda.size() > 1 && holdout.given()) {
        requireOption(holdout.scalar() > 0.0 && holdout.scalar() < 1.0, holdout,
                      "a fraction between 0 and 1 (exclusive)");
        a.holdout = holdout.scalar();
    }
    a.progress = progressLines(a.o[MAP_PROGRESS]);
    double bytes;
    {
        fitting::SimplexMapProblem sizes;
        sizes.n = int(a.g.n);
        sizes.K = int(a.g.K);
        sizes.N.assign(a.g.N, a.g.N + a.g.n);
        sizes.P = P;
        sizes.Q = int(a.Q);
        sizes.lambdas.assign(lambda.given() ? lambda.size() : 1, 1.0);
        bytes = fitting::simplexMapBytes(sizes);
    }
    checkMemory(bytes, "the grid's equations on every level of the solver, the samples' simplices");
    return a;
}

fitting::Job *newSimplexMapFit(const SimplexMapArguments &a)
{
    fitting::SimplexMapProblem p;
    const size_t n = size_t(a.g.n), K = size_t(a.g.K), P = size_t(a.g.P);
    p.n = int(n);
    p.K = int(K);
    p.B.assign(a.g.B, a.g.B + n * K);
    p.N.assign(a.g.N, a.g.N + n);
    p.L.assign(a.g.L, a.g.L + n);
    p.U.assign(a.g.U, a.g.U + n);
    p.P = P;
    p.X.assign(a.g.X, a.g.X + n * P);
    p.Q = int(a.Q);
    p.Y.assign(a.Y, a.Y + a.Q * P);
    p.weights = a.o[MAP_WEIGHTS].given() ? a.o[MAP_WEIGHTS].values() : std::vector<double>(P, 1.0);
    if (a.o[MAP_LAMBDA].given()) p.lambdas = a.o[MAP_LAMBDA].values(); // else the default
    p.holdout = a.holdout;
    return new fitting::SimplexMapFit(std::move(p));
}

// ---- the jobs in progress ----

#if defined(_WIN32)
SRWLOCK registryLock = SRWLOCK_INIT;
void lockRegistry()
{
    AcquireSRWLockExclusive(&registryLock);
}
void unlockRegistry()
{
    ReleaseSRWLockExclusive(&registryLock);
}
#else
pthread_mutex_t registryLock = PTHREAD_MUTEX_INITIALIZER;
void lockRegistry()
{
    pthread_mutex_lock(&registryLock);
}
void unlockRegistry()
{
    pthread_mutex_unlock(&registryLock);
}
#endif

enum Kind { kLogCreep, kPowCreep, kSimplexMap, kCreep, kKinds };
const char *const kKindNames[kKinds] = {"logCreep", "powCreep", "simplexMap", "creep"};

// Each job in progress has a slot; its number names the slot and how many
// jobs the slot held before, so that the number of a job that has ended
// names none.
constexpr unsigned kSlots = 1024;
struct Slot {
    fitting::Job *job;
    Kind kind;
    double generation;
    bool busy; // a call is working on it
};
Slot slots[kSlots];

// Why a call is refused, raised once the registry is unlocked.
struct Refusal {
    const char *identifier = nullptr;
    Text message;
};

double enter(fitting::Job *job, Kind kind, Refusal *refusal)
{
    lockRegistry();
    unsigned s = 0;
    while (s < kSlots && slots[s].job) ++s;
    double jobNumber = 0.0;
    if (s < kSlots) {
        slots[s].job = job;
        slots[s].kind = kind;
        slots[s].generation += 1.0;
        slots[s].busy = false;
        jobNumber = slots[s].generation * kSlots + s;
    }
    unlockRegistry();
    if (s == kSlots) {
        refusal->identifier = kJobId;
        snprintf(refusal->message.s, sizeof refusal->message.s,
                 "%u fits are in progress, the most at one time; end some with fitEngine('delete', job).", kSlots);
    }
    return jobNumber;
}

// The job numbered `jobNumber`, taken for this call (marked busy), or null
// with the reason.
Slot *take(double jobNumber, bool mustBeDone, Refusal *refusal)
{
    const bool named = jobNumber >= double(kSlots) && jobNumber < 9007199254740992.0 && jobNumber == floor(jobNumber);
    const unsigned s = named ? unsigned(fmod(jobNumber, double(kSlots))) : 0;
    lockRegistry();
    Slot *slot = named ? &slots[s] : nullptr;
    const char *why = nullptr;
    if (!slot || !slot->job || slot->generation != floor(jobNumber / kSlots))
        why = "names no fit in progress (it has ended, or never began)";
    else if (slot->busy)
        why = "is busy: another call is working on it";
    else if (mustBeDone && !slot->job->done())
        why = "is not done yet: run it until fitEngine('run', job, seconds) says so";
    if (why)
        slot = nullptr;
    else
        slot->busy = true;
    unlockRegistry();
    if (why) {
        refusal->identifier = kJobId;
        snprintf(refusal->message.s, sizeof refusal->message.s, "Argument 2 (job) %s; got %s.", why,
                 number(jobNumber).c_str());
    }
    return slot;
}

// Gives the job back, or ends it.
void release(Slot *slot, bool end)
{
    lockRegistry();
    fitting::Job *job = end ? slot->job : nullptr;
    if (end) slot->job = nullptr;
    slot->busy = false;
    unlockRegistry();
    delete job;
}

// ---- results ----

double *row(mxArray *plhs[], int slot, size_t n)
{
    return createResult(plhs, 1, count_t(n), slot);
}

template <class Values>
void put(mxArray *plhs[], int slot, const Values &v)
{
    double *out = row(plhs, slot, size_t(v.size()));
    for (size_t i = 0; i < size_t(v.size()); ++i) out[i] = double(v[i]);
}

double outcome(const fitting::Status &s)
{
    return double(int(s.outcome));
}

// The first n weights: theta first, then which are held at their bound.
void weightResults(mxArray *plhs[], const fitting::WeightFit &w, size_t n)
{
    put(plhs, 0, std::vector<double>(w.theta.data(), w.theta.data() + n));
    put(plhs, 1, std::vector<bool>(w.bound.begin(), w.bound.begin() + long(n)));
}

// The initial state as a column.
void stateResult(mxArray *plhs[], int slot, const std::vector<double> &x0, size_t M)
{
    double *out = createResult(plhs, count_t(M), 1, slot);
    for (size_t i = 0; i < M; ++i) out[i] = x0.empty() ? 0.0 : x0[i];
}

// [theta, atBound, output, summary, candidates, r, a, x0], summary being
// [chosen outcome term residualRms residualMax converged skip] and each
// column of candidates [tau nDec heldOutRms outcome term heldOutRmsError
// weights offset drift] (offset 1 where it fits one, drift its degree).
// Every slot of logCreepResults but the candidates' and the last two.
void logModelResults(mxArray *plhs[], const fitting::LogCreepFit &fit)
{
    const fitting::LogCreepResult &res = fit.result();
    const fitting::LogCreepProblem &p = fit.problem();
    const fitting::LogCreepCandidate &chosen = p.candidates[size_t(res.chosen)];
    weightResults(plhs, res.weights, size_t(chosen.hysteresisWeights()));
    put(plhs, 2, res.output);
    const double summary[] = {double(res.chosen + 1), outcome(res.status), double(res.status.term + 1),
                              res.residualRms,        res.residualMax,     res.weights.converged ? 1.0 : 0.0,
                              double(p.skip)};
    put(plhs, 3, std::vector<double>(summary, summary + 7));
    put(plhs, 5, res.r);
    put(plhs, 6, res.a);
    stateResult(plhs, 7, res.x0, res.r.size() + size_t(chosen.nDec) * res.a.size());
}

// The rows every table of log-creep candidates begins with, of candidate
// k: [tau nDec heldOutRms outcome term heldOutRmsError weights].
void logCandidateRows(const fitting::LogCreepFit &fit, size_t k, double *out)
{
    const fitting::CandidateResult &q = fit.result().candidates[k];
    const fitting::LogCreepCandidate &s = fit.problem().candidates[k];
    const double values[7] = {s.tau,
                              double(s.nDec),
                              q.heldOutRms,
                              outcome(q.status),
                              double(q.status.term + 1),
                              q.heldOutRmsError,
                              double(s.weights(fit.problem().knots.size()))};
    for (int i = 0; i < 7; ++i) out[i] = values[i];
}

// The offset (a scalar) and the drift over the record (a column, empty
// without one) into slots first and first + 1.
void offsetResults(mxArray *plhs[], int first, double offset, const std::vector<double> &drift)
{
    put(plhs, first, std::vector<double>{offset});
    double *out = createResult(plhs, count_t(drift.size()), 1, first + 1);
    for (size_t j = 0; j < drift.size(); ++j) out[j] = drift[j];
}

// fitLogCreep's: logModelResults' slots, the candidates', then [offset,
// drift].
void logCreepResults(mxArray *plhs[], const fitting::LogCreepFit &fit)
{
    const fitting::LogCreepResult &res = fit.result();
    const fitting::LogCreepProblem &p = fit.problem();
    logModelResults(plhs, fit);
    offsetResults(plhs, 8, res.offset, res.drift);
    const size_t C = res.candidates.size();
    constexpr int kRows = 9;
    double *c = createResult(plhs, kRows, count_t(C), 4);
    for (size_t k = 0; k < C; ++k) {
        const fitting::LogCreepCandidate &s = p.candidates[k];
        double *column = c + kRows * k;
        logCandidateRows(fit, k, column);
        column[7] = s.offset ? 1.0 : 0.0;
        column[8] = double(s.drift);
    }
}

// fitCreep's: [theta, atBound, output, summary, candidates, r, a, x0] of
// the model chosen (a empty for a power-creep one; theta its hysteresis
// weights), then [judge, allR, allA, plays, zones], then [offset, drift,
// mapKnots, mapSlopes] of the model chosen (drift over the record, empty
// without; the map's knots and every segment's slope, empty without).
// Each column of candidates is [tau nDec heldOutRms outcome term
// heldOutRmsError parameters family b p drift map fromAbove], family 1 for the
// log-creep candidates (b and p NaN), then 2 for the power-creep ones (tau
// and nDec NaN); a map candidate's heldOutRms is taken in y. judge is [best withinError noise reversals family b p]:
// the candidate of the smallest held-out error, how many lie within one
// standard error of it, the output's noise estimated from the record, the
// input's reversals by a tenth of its range, and the family, b and p of
// the model chosen. allR and allA are the thresholds and dead zones the
// candidates take theirs from, plays and zones each candidate's as a
// column of 0 and 1 over them.
void creepResults(mxArray *plhs[], const fitting::CreepSearch &search)
{
    const fitting::LogCreepFit &log = search.logFit();
    const fitting::LogCreepResult &res = log.result();
    const fitting::LogCreepProblem &p = log.problem();
    const size_t C = p.candidates.size(), P = search.powFits(), N = p.u.size();
    const fitting::PowCreepResult *pow = res.rival >= 0 ? &search.powFit(size_t(res.rival)).result() : nullptr;
    if (pow) {
        const fitting::PowCreepProblem &q = search.powFit(size_t(res.rival)).problem();
        weightResults(plhs, pow->weights, q.r.size() + 1);
        put(plhs, 2, pow->output);
        const double summary[] = {double(C + size_t(res.rival) + 1),
                                  outcome(pow->status),
                                  double(pow->status.term + 1),
                                  pow->residualRms,
                                  pow->residualMax,
                                  pow->weights.converged ? 1.0 : 0.0,
                                  double(p.skip)};
        put(plhs, 3, std::vector<double>(summary, summary + 7));
        put(plhs, 5, q.r);
        put(plhs, 6, std::vector<double>());
        stateResult(plhs, 7, {}, q.r.size());
    } else {
        logModelResults(plhs, log);
    }
    const double sy = fitting::unitScale(p.y.data(), N);
    constexpr int kRows = 13;
    double *table = createResult(plhs, kRows, count_t(C + P), 4);
    for (size_t k = 0; k < C; ++k) {
        const fitting::LogCreepCandidate &s = p.candidates[k];
        double *column = table + kRows * k;
        logCandidateRows(log, k, column);
        const double rest[kRows - 7] = {1.0, NAN, NAN, double(s.drift), s.map ? 1.0 : 0.0, s.fromAbove ? 1.0 : 0.0};
        for (int i = 7; i < kRows; ++i) column[i] = rest[i - 7];
    }
    for (size_t k = 0; k < P; ++k) {
        const fitting::PowCreepResult &q = search.powFit(k).result();
        const fitting::Status status = q.status.ok() ? q.score.status : q.status;
        const bool scored = status.ok();
        const double values[kRows] = {NAN,
                                      NAN,
                                      scored ? sqrt(q.score.mean) / sy : INFINITY,
                                      outcome(status),
                                      double(status.term + 1),
                                      scored ? q.score.spread / (2.0 * sqrt(q.score.mean)) / sy : NAN,
                                      double(q.weights.theta.size()) + 2.0,
                                      2.0,
                                      q.b,
                                      q.p,
                                      0.0,
                                      0.0,
                                      0.0};
        for (int i = 0; i < kRows; ++i) table[kRows * (C + k) + size_t(i)] = values[i];
    }
    double low = INFINITY, high = -INFINITY;
    for (size_t j = p.skip; j < N; ++j) {
        low = fmin(low, p.u[j]);
        high = fmax(high, p.u[j]);
    }
    const double judge[] = {double(res.best + 1),
                            double(res.withinError),
                            fitting::noiseLevel(p.y.data(), p.skip, N),
                            double(fitting::reversals(p.u.data() + p.skip, N - p.skip, (high - low) / 10.0)),
                            pow ? 2.0 : 1.0,
                            pow ? pow->b : NAN,
                            pow ? pow->p : NAN};
    put(plhs, 8, std::vector<double>(judge, judge + 7));
    put(plhs, 9, p.r);
    put(plhs, 10, p.a);
    double *plays = createResult(plhs, count_t(p.r.size()), count_t(C + P), 11);
    double *zones = createResult(plhs, count_t(p.a.size()), count_t(C + P), 12);
    for (size_t k = 0; k < C + P; ++k) {
        for (size_t i = 0; i < p.r.size(); ++i) plays[k * p.r.size() + i] = 0.0;
        for (size_t i = 0; i < p.a.size(); ++i) zones[k * p.a.size() + i] = 0.0;
    }
    for (size_t k = 0; k < C; ++k) {
        for (int i : p.candidates[k].plays) plays[k * p.r.size() + size_t(i)] = 1.0;
        for (int i : p.candidates[k].creep) zones[k * p.a.size() + size_t(i)] = 1.0;
    }
    for (size_t k = 0; k < P; ++k)
        for (double v : search.powFit(k).problem().r)
            for (size_t i = 0; i < p.r.size(); ++i)
                if (p.r[i] == v) plays[(C + k) * p.r.size() + i] = 1.0;
    offsetResults(plhs, 13, pow ? pow->offset : res.offset, pow ? std::vector<double>() : res.drift);
    put(plhs, 15, pow ? std::vector<double>() : res.map.knots);
    put(plhs, 16, pow ? std::vector<double>() : res.map.slopes);
}

// [theta, atBound, output, summary, search, r, x0, offset], summary being
// [outcome term residualRms residualMax converged skip] and search
// [b p startB startP evaluations converged searched bAtBound pAtBound].
void powCreepResults(mxArray *plhs[], const fitting::PowCreepFit &fit)
{
    const fitting::PowCreepResult &res = fit.result();
    const fitting::PowCreepProblem &p = fit.problem();
    weightResults(plhs, res.weights, p.r.size() + 1);
    put(plhs, 7, std::vector<double>{res.offset});
    put(plhs, 2, res.output);
    const double summary[] = {outcome(res.status), double(res.status.term + 1),       res.residualRms,
                              res.residualMax,     res.weights.converged ? 1.0 : 0.0, double(p.skip)};
    put(plhs, 3, std::vector<double>(summary, summary + 6));
    const double search[] = {res.b,
                             res.p,
                             res.startB,
                             res.startP,
                             double(res.evaluations),
                             res.converged ? 1.0 : 0.0,
                             res.searched ? 1.0 : 0.0,
                             res.bAtBound ? 1.0 : 0.0,
                             res.pAtBound ? 1.0 : 0.0};
    put(plhs, 4, std::vector<double>(search, search + 9));
    put(plhs, 5, p.r);
    stateResult(plhs, 6, p.x0, p.r.size());
}

// [V, residual, summary, residualRms, residualMax, outside, used, empty,
// candidates], summary being [outcome inside fitPart heldOut lambda
// undetermined iterations relres holdout] and
// each column of candidates [lambda heldOutRms].
void simplexMapResults(mxArray *plhs[], const fitting::SimplexMapFit &fit)
{
    const fitting::SimplexMapResult &res = fit.result();
    const fitting::SimplexMapProblem &p = fit.problem();
    size_t M = 1;
    for (double count : p.N) M *= size_t(count) + 1;
    const size_t Q = size_t(p.Q), P = p.P;
    double *V = createResult(plhs, count_t(M), count_t(Q), 0);
    for (size_t i = 0; i < M * Q; ++i) V[i] = i < res.V.size() ? res.V[i] : NAN;
    double *residual = createResult(plhs, count_t(Q), count_t(P), 1);
    for (size_t i = 0; i < Q * P; ++i) residual[i] = i < res.residual.size() ? res.residual[i] : NAN;
    const double summary[] = {double(int(res.outcome)), double(res.inside), double(res.fitPart),
                              double(res.heldOut),      res.lambda,         double(res.undetermined),
                              double(res.iterations),   res.relres,         p.holdout};
    put(plhs, 2, std::vector<double>(summary, summary + 9));
    for (int k = 3; k <= 4; ++k) {
        const std::vector<double> &v = k == 3 ? res.residualRms : res.residualMax;
        double *out = createResult(plhs, count_t(Q), 1, k);
        for (size_t q = 0; q < Q; ++q) out[q] = q < v.size() ? v[q] : NAN;
    }
    for (int k = 5; k <= 6; ++k) {
        const std::vector<bool> &v = k == 5 ? res.outside : res.used;
        double *out = row(plhs, k, P);
        for (size_t i = 0; i < P; ++i) out[i] = i < v.size() && v[i] ? 1.0 : 0.0;
    }
    double *empty = createResult(plhs, count_t(M), 1, 7);
    for (size_t i = 0; i < M; ++i) empty[i] = i < res.empty.size() && res.empty[i] ? 1.0 : 0.0;
    const size_t C = res.heldOutRms.size();
    double *c = createResult(plhs, 2, count_t(C), 8);
    for (size_t k = 0; k < C; ++k) {
        c[2 * k] = p.lambdas[k];
        c[2 * k + 1] = res.heldOutRms[k];
    }
}

const int kResultCounts[kKinds] = {10, 8, 9, 17};
constexpr int kMostResults = 17;

// ---- the commands ----

void start(Kind kind, int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    const Arguments args = {prhs + 1, signature::fitRecord::kArguments.names};
    bool progress = true;
    Refusal refusal;
    fitting::Job *job = nullptr;
    // Every check first; then the job, whose memory is the only thing that
    // can fail.
    if (kind == kLogCreep) {
        const LogCreepArguments a = checkedLogCreep(args, nrhs - 1);
        progress = a.progress;
        withinMemory([&] { job = newLogCreepFit(a); });
    } else if (kind == kPowCreep) {
        const PowCreepArguments a = checkedPowCreep(args, nrhs - 1);
        progress = a.progress;
        withinMemory([&] { job = newPowCreepFit(a); });
    } else if (kind == kCreep) {
        const CreepArguments a = checkedCreep(args, nrhs - 1);
        progress = a.progress;
        withinMemory([&] { job = newCreepFit(a); });
    } else {
        const SimplexMapArguments a =
            checkedSimplexMap({prhs + 1, signature::simplexMapFit::kArguments.names}, nrhs - 1);
        progress = a.progress;
        withinMemory([&] { job = newSimplexMapFit(a); });
    }
    if (!job) raise(kMemoryId, "%s", "The fit needs more memory than this machine gives.");
    const double jobNumber = enter(job, kind, &refusal);
    if (refusal.identifier) {
        delete job;
        raise(refusal.identifier, "%s", refusal.message.c_str());
    }
    *createResult(plhs, 1, 1) = jobNumber;
    if (nlhs >= 2) *createResult(plhs, 1, 1, 1) = progress ? 1.0 : 0.0;
}

void run(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    static const char *const names[] = {"command", "job", "seconds"};
    if (nrhs != 3) raise(kCallCountId, "%s", "fitEngine('run', job, seconds) takes 3 inputs.");
    const Arguments args = {prhs, names};
    const double jobNumber = scalarArgument(args, 1), seconds = scalarArgument(args, 2);
    if (!(seconds >= 0.0 && seconds <= 86400.0))
        raise(kValueId, "Argument 3 (seconds) must be from 0 to 86400; got %s.", number(seconds).c_str());
    Refusal refusal;
    Slot *slot = take(jobNumber, false, &refusal);
    if (!slot) raise(refusal.identifier, "%s", refusal.message.c_str());
    bool done = false;
    fitting::Job *job = slot->job;
    guardParts();
    const bool failed =
        !withinMemory([&] { done = job->done() || job->advance(fitting::monotonicSeconds() + seconds); });
    const double share = failed ? 0.0 : job->progress();
    // A job whose memory ran out is abandoned: its containers may be
    // halfway through a change.
    if (failed) slot->job = nullptr;
    release(slot, false);
    if (failed) raise(kMemoryId, "%s", "The fit needs more memory than this machine gives; it has ended.");
    *createResult(plhs, 1, 1) = done ? 1.0 : 0.0;
    if (nlhs >= 2) *createResult(plhs, 1, 1, 1) = share;
}

void finish(bool result, int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    static const char *const names[] = {"command", "job"};
    if (nrhs != 2) raise(kCallCountId, "fitEngine('%s', job) takes 2 inputs.", result ? "result" : "delete");
    const Arguments args = {prhs, names};
    Refusal refusal;
    Slot *slot = take(scalarArgument(args, 1), result, &refusal);
    if (!slot) raise(refusal.identifier, "%s", refusal.message.c_str());
    if (result) {
        // Every result slot the kind has, whatever the number asked for.
        mxArray *out[kMostResults] = {};
        if (slot->kind == kLogCreep)
            logCreepResults(out, static_cast<const fitting::LogCreepFit &>(*slot->job));
        else if (slot->kind == kCreep)
            creepResults(out, static_cast<const fitting::CreepSearch &>(*slot->job));
        else if (slot->kind == kPowCreep)
            powCreepResults(out, static_cast<const fitting::PowCreepFit &>(*slot->job));
        else
            simplexMapResults(out, static_cast<const fitting::SimplexMapFit &>(*slot->job));
        for (int i = 0; i < kResultCounts[slot->kind] && i < (nlhs > 1 ? nlhs : 1); ++i) plhs[i] = out[i];
    }
    release(slot, true);
}

void outputMap(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    enum { IN_COMMAND, IN_KNOTS, IN_SLOPES, IN_VALUES, IN_INVERSE, IN_COUNT };
    static const char *const names[] = {"command", "knots", "slopes", "values", "inverse"};
    (void)nlhs;
    if (nrhs != IN_COUNT)
        raise(kCallCountId, "fitEngine('outputMap', knots, slopes, values, inverse) takes 5 inputs; got %d.", nrhs);
    const Arguments args = {prhs, names};
    for (int i = IN_KNOTS; i <= IN_VALUES; ++i) checkRealFullDouble(args, i);
    const size_t K = mxGetNumberOfElements(prhs[IN_KNOTS]), S = mxGetNumberOfElements(prhs[IN_SLOPES]);
    const double *knots = mxGetPr(prhs[IN_KNOTS]), *slopes = mxGetPr(prhs[IN_SLOPES]);
    bool increasing = K > 0;
    for (size_t m = 0; m < K; ++m) increasing = increasing && isfinite(knots[m]) && (m == 0 || knots[m] > knots[m - 1]);
    if (!increasing)
        raise(kValueId, "Argument 2 (knots) must be one or more finite knots in increasing order; got %s.",
              describe(prhs[IN_KNOTS]).c_str());
    bool nonnegative = S == K + 1;
    for (size_t m = 0; m < S; ++m) nonnegative = nonnegative && finiteNonnegative(slopes[m]);
    if (!nonnegative)
        raise(kValueId, "Argument 3 (slopes) must be %llu finite nonnegative slopes, one more than the knots; got %s.",
              (unsigned long long)(K + 1), describe(prhs[IN_SLOPES]).c_str());
    const double inverse = scalarArgument(args, IN_INVERSE);
    if (!(inverse == 0.0 || inverse == 1.0))
        raise(kValueId, "Argument 5 (inverse) must be true or false; got %s.", number(inverse).c_str());
    const fitting::OutputMap map{std::vector<double>(knots, knots + K), std::vector<double>(slopes, slopes + S)};
    const mxArray *values = prhs[IN_VALUES];
    const size_t n = mxGetNumberOfElements(values);
    double *out = createResult(plhs, count_t(mxGetM(values)), count_t(mxGetN(values)));
    const double *v = mxGetPr(values);
    for (size_t j = 0; j < n; ++j) out[j] = inverse == 1.0 ? map.inverse(v[j]) : map.forward(v[j]);
}

} // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    char command[16] = "";
    if (nrhs < 1 || !mxIsChar(prhs[0]) || mxGetString(prhs[0], command, sizeof command) != 0)
        raise(kCallCountId, "%s",
              "fitEngine takes a command first: 'logCreep', 'powCreep', 'simplexMap', 'creep', 'run', 'result', "
              "'delete' or 'outputMap'.");
    for (int kind = 0; kind < kKinds; ++kind)
        if (strcmp(command, kKindNames[kind]) == 0) return start(Kind(kind), nlhs, plhs, nrhs, prhs);
    if (strcmp(command, "run") == 0) return run(nlhs, plhs, nrhs, prhs);
    if (strcmp(command, "result") == 0 || strcmp(command, "delete") == 0)
        return finish(command[0] == 'r', nlhs, plhs, nrhs, prhs);
    if (strcmp(command, "outputMap") == 0) return outputMap(nlhs, plhs, nrhs, prhs);
    raise(kValueId,
          "Argument 1 (command) must be 'logCreep', 'powCreep', 'simplexMap', 'creep', 'run', 'result', 'delete' or "
          "'outputMap'; got '%s'.",
          command);
}
