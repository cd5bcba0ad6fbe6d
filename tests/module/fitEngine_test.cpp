// The compiled core of the fits through the stand-in host: a job's life
// (started, run in slices, its result taken, deleted) and the refusals of
// calls that name no job or come too early; the same bits however the work
// is sliced; the fitted output equal to the simulator modules' trajectory
// formed into the model's output, and the map fit's residual equal to the
// samples less simplexInterp's values of the map; the memory a fit would
// need checked before it starts; and the record's and the map's errors
// with every argument left as it was.
#include "bits.hpp"
#include "moduletest.hpp"

#include <cmath>

using mexhost::Array;
using mexhost::doubles;
using mexhost::Outcome;
using mexhost::scalar;
using mexhost::text;

namespace {

constexpr double kDt = 1e-3;

// Ramps between the reversal points at 20 input units per second, each
// reversal held for 0.2 s: what a stage records when it is swept.
std::vector<double> sweep(const std::vector<double> &reversals)
{
    std::vector<double> u = {reversals[0]};
    for (size_t k = 1; k < reversals.size(); ++k) {
        const double from = reversals[k - 1], to = reversals[k];
        const int ramp = std::max(1, int(std::fabs(to - from) / 20.0 / kDt + 0.5));
        for (int i = 1; i <= ramp; ++i) u.push_back(from + (to - from) * i / ramp);
        u.insert(u.end(), 200, to);
    }
    return u;
}

// The log-creep model's output for u from rest: the simulator module's
// trajectory, summed as the compensator sums (the play sum, then the creep
// sums over the decades).
std::vector<double> logCreepOutput(const std::vector<double> &u, const std::vector<double> &r,
                                   const std::vector<double> &a, int nDec, double tau, const std::vector<double> &w,
                                   const std::vector<double> &c)
{
    const size_t N = u.size(), nPlay = r.size(), nCreep = a.size(), M = nPlay + size_t(nDec) * nCreep;
    std::vector<Array> args;
    args.push_back(scalar(double(N + 1)));
    args.push_back(scalar(kDt));
    args.push_back(doubles(r));
    args.push_back(doubles(a));
    args.push_back(scalar(nDec));
    args.push_back(scalar(tau));
    args.push_back(scalar(double(nPlay)));
    args.push_back(scalar(double(nCreep)));
    args.push_back(doubles(std::vector<double>(M, 0.0)));
    args.push_back(doubles(u));
    const Outcome o = callModule("simLogCreep", args);
    const double *X = mxGetPr(o.results[0].get());
    std::vector<double> y(N);
    for (size_t j = 0; j < N; ++j) {
        double play = 0.0, creep = 0.0;
        for (size_t i = 0; i < nPlay; ++i) play = play + w[i + 1] * X[j * M + i];
        for (size_t k = 0; k < nCreep; ++k) {
            double sum = 0.0;
            for (int d = 0; d < nDec; ++d) sum = sum + X[j * M + nPlay + size_t(d) * nCreep + k];
            creep = creep + sum * c[k];
        }
        y[j] = (w[0] * u[j] + play) + creep;
    }
    return y;
}

struct Record {
    std::vector<double> u, y;
};

Record logCreepRecord()
{
    Record rec;
    rec.u = sweep({0, 10, 1, 9, 2, 8, 3, 7, 0});
    rec.y = logCreepOutput(rec.u, {0.5, 1.5, 3.0}, {0.0, 0.25}, 3, 0.01, {0.8, 0.3, 0.2, 0.1}, {0.05, 0.03});
    for (size_t j = 0; j < rec.y.size(); ++j) rec.y[j] += 0.01 * std::sin(0.37 * double(j));
    return rec;
}

// fitEngine(kind, u, y, dt, options...)
std::vector<Array> fitArguments(const char *kind, const Record &rec, std::vector<Array> options = {})
{
    std::vector<Array> args;
    args.push_back(text(kind));
    args.push_back(doubles(rec.u));
    args.push_back(doubles(rec.y));
    args.push_back(scalar(kDt));
    for (Array &o : options) args.push_back(std::move(o));
    return args;
}

// A 2-D grid of 41-by-31 vertices and samples of a smooth map at points
// spread over it and a little beyond (some outside the domain).
struct MapSamples {
    std::vector<double> B = std::vector<double>(2 * 41), N = {40, 30}, L = {0, -1}, U = {4, 2}, X, Y;
    size_t P = 6000;
};

MapSamples mapSamples()
{
    MapSamples m;
    for (size_t k = 0; k <= 40; ++k) {
        m.B[2 * k] = 0.1 * double(k);
        m.B[2 * k + 1] = k <= 30 ? -1.0 + 0.1 * double(k) : 0.0;
    }
    for (size_t p = 0; p < m.P; ++p) {
        const double x = -0.1 + 4.2 * std::fmod(0.8191725133961645 * double(p + 1), 1.0),
                     y = -1.0 + 3.0 * std::fmod(0.6710436067037893 * double(p + 1), 1.0);
        m.X.push_back(x);
        m.X.push_back(y);
        m.Y.push_back(std::sin(x) * std::cos(y) + 0.01 * std::sin(37.0 * double(p)));
    }
    return m;
}

// fitEngine('simplexMap', B, N, L, U, X, Y, options...)
std::vector<Array> mapArguments(const MapSamples &m, std::vector<Array> options = {})
{
    std::vector<Array> args;
    args.push_back(text("simplexMap"));
    args.push_back(doubles(2, 41, m.B));
    args.push_back(doubles(2, 1, m.N));
    args.push_back(doubles(m.L));
    args.push_back(doubles(m.U));
    args.push_back(doubles(2, m.P, m.X));
    args.push_back(doubles(1, m.P, m.Y));
    for (Array &o : options) args.push_back(std::move(o));
    return args;
}

Outcome engine(const std::vector<Array> &args, int nlhs = 1)
{
    return callModule("fitEngine", args, nlhs);
}

double start(const std::vector<Array> &args)
{
    const Outcome o = engine(args);
    EXPECT_FALSE(o.raised) << o.identifier << ": " << o.message;
    return o.raised ? -1.0 : mexhost::values(o.results[0].get())[0];
}

std::vector<Array> command(const char *name, double job)
{
    std::vector<Array> args;
    args.push_back(text(name));
    args.push_back(scalar(job));
    return args;
}

// Runs the job in slices of `seconds` until it is done; returns the slices.
int runToEnd(double job, double seconds)
{
    std::vector<Array> args = command("run", job);
    args.push_back(scalar(seconds));
    for (int slices = 1;; ++slices) {
        const Outcome o = engine(args, 2);
        EXPECT_FALSE(o.raised) << o.message;
        if (o.raised) return slices;
        const double share = mexhost::values(o.results[1].get())[0];
        EXPECT_TRUE(share >= 0.0 && share <= 1.0) << share;
        if (mexhost::values(o.results[0].get())[0] == 1.0) return slices;
    }
}

std::vector<std::vector<double>> results(double job, int count)
{
    const Outcome o = engine(command("result", job), count);
    EXPECT_FALSE(o.raised) << o.identifier << ": " << o.message;
    std::vector<std::vector<double>> out;
    for (int k = 0; k < count && !o.raised; ++k) out.push_back(mexhost::values(o.results[size_t(k)].get()));
    return out;
}

std::vector<std::vector<double>> fitted(const std::vector<Array> &args, double seconds, int count)
{
    const double job = start(args);
    runToEnd(job, seconds);
    return results(job, count);
}

TEST(FitEngine, AJobRunsInSlicesUntilItsResultIsTaken)
{
    const Record rec = logCreepRecord();
    const double job = start(fitArguments("logCreep", rec));
    // The record takes several units of work; a slice of 0 s does one.
    const std::vector<Array> early = command("result", job);
    expectError(engine(early), "MyToolbox:fit:job",
                "Argument 2 (job) is not done yet: run it until fitEngine('run', job, seconds) says so; got " +
                    std::to_string(long(job)) + ".");
    EXPECT_GT(runToEnd(job, 0.0), 2);
    EXPECT_EQ(results(job, 8).size(), 8u);
    // Once its result is taken the job has ended.
    for (const char *name : {"run", "result", "delete"}) {
        std::vector<Array> args = command(name, job);
        if (name[0] == 'r' && name[1] == 'u') args.push_back(scalar(1.0));
        const Outcome o = engine(args);
        EXPECT_TRUE(o.raised && o.identifier == "MyToolbox:fit:job") << name;
        EXPECT_NE(o.message.find("names no fit in progress"), std::string::npos) << o.message;
    }
    const double deleted = start(fitArguments("logCreep", rec));
    EXPECT_FALSE(engine(command("delete", deleted)).raised);
    EXPECT_TRUE(engine(command("result", deleted)).raised);
}

TEST(FitEngine, RefusesCallsThatNameNoJob)
{
    const struct {
        std::vector<Array> args;
        const char *identifier;
        const char *message;
    } cases[] = {
        {{},
         "MyToolbox:sim:nrhs",
         "fitEngine takes a command first: 'logCreep', 'powCreep', 'simplexMap', 'creep', 'run', 'result', 'delete' "
         "or 'outputMap'."},
        {[] {
             std::vector<Array> a;
             a.push_back(scalar(1));
             return a;
         }(),
         "MyToolbox:sim:nrhs", nullptr},
        {[] {
             std::vector<Array> a;
             a.push_back(text("fit"));
             return a;
         }(),
         "MyToolbox:arg:value",
         "Argument 1 (command) must be 'logCreep', 'powCreep', 'simplexMap', 'creep', 'run', 'result', 'delete' or "
         "'outputMap'; got 'fit'."},
        {command("result", 1024), "MyToolbox:fit:job", nullptr},
        {command("delete", -1), "MyToolbox:fit:job", nullptr},
        {command("delete", 2048.5), "MyToolbox:fit:job", nullptr},
        {command("delete", NAN), "MyToolbox:fit:job", nullptr},
        {command("result", 1e300), "MyToolbox:fit:job", nullptr},
        {command("run", 5000), "MyToolbox:sim:nrhs", "fitEngine('run', job, seconds) takes 3 inputs."},
    };
    for (const auto &c : cases) {
        const Outcome o = engine(c.args);
        ASSERT_TRUE(o.raised);
        EXPECT_EQ(o.identifier, c.identifier) << o.message;
        if (c.message) EXPECT_EQ(o.message, c.message);
    }
    std::vector<Array> negative = command("run", 5000);
    negative.push_back(scalar(-1));
    expectError(engine(negative), "MyToolbox:arg:value", "Argument 3 (seconds) must be from 0 to 86400; got -1.");
}

// How the work is cut into calls never changes a result, for either fit.
TEST(FitEngine, GivesTheSameBitsHoweverTheWorkIsSliced)
{
    const Record rec = logCreepRecord();
    auto logOptions = [] {
        std::vector<Array> o;
        o.push_back(text("tau"));
        o.push_back(doubles({0.005, 0.01, 0.02}));
        return o;
    };
    auto powOptions = [] {
        std::vector<Array> o;
        o.push_back(text("r"));
        o.push_back(doubles({0.5, 1.5, 3.0}));
        return o;
    };
    auto mapOptions = [] {
        std::vector<Array> o;
        o.push_back(text("lambda"));
        o.push_back(doubles({1e-6, 1e-4}));
        return o;
    };
    const struct {
        const char *kind;
        std::vector<Array> (*options)();
        int results;
    } fits[] = {{"logCreep", +logOptions, 8}, {"powCreep", +powOptions, 7}, {"simplexMap", +mapOptions, 9}};
    const MapSamples samples = mapSamples();
    for (const auto &f : fits) {
        auto arguments = [&] {
            return f.results == 9 ? mapArguments(samples, f.options()) : fitArguments(f.kind, rec, f.options());
        };
        const double job = start(arguments());
        EXPECT_GT(runToEnd(job, 0.0), 2) << f.kind;
        const auto sliced = results(job, f.results);
        const auto whole = fitted(arguments(), 100.0, f.results);
        ASSERT_EQ(sliced.size(), whole.size());
        for (size_t k = 0; k < whole.size(); ++k)
            EXPECT_TRUE(sameBits(sliced[k], whole[k])) << f.kind << " result " << k + 1;
    }
}

// The output the fit reports is the fitted model's, simulated by the
// simulator module and summed as the compensator sums, plus the offset, to
// the bit.
TEST(FitEngine, ReportsTheFittedModelsOutput)
{
    const Record rec = logCreepRecord();
    std::vector<Array> options;
    options.push_back(text("r"));
    options.push_back(doubles({0.5, 1.5, 3.0}));
    options.push_back(text("a"));
    options.push_back(doubles({0.0, 0.25}));
    const auto r = fitted(fitArguments("logCreep", rec, std::move(options)), 100.0, 10);
    const std::vector<double> &theta = r[0], &summary = r[3], &candidates = r[4];
    const std::vector<double> w(theta.begin(), theta.begin() + 4), c(theta.begin() + 4, theta.end());
    const int nDec = int(candidates[1]);
    EXPECT_EQ(summary[1], 0.0) << "the fit gave no model";
    std::vector<double> expected = logCreepOutput(rec.u, {0.5, 1.5, 3.0}, {0.0, 0.25}, nDec, candidates[0], w, c);
    for (double &v : expected) v = v + r[8][0];
    EXPECT_TRUE(sameBits(r[2], expected));
}

// The map fit's residual is the samples less simplexInterp's values of the
// fitted map, to the bit, NaN outside the domain where simplexInterp gives
// 1e99; the summary counts the points inside.
TEST(FitEngine, ReportsTheFittedMapsResidual)
{
    const MapSamples m = mapSamples();
    const auto r = fitted(mapArguments(m), 100.0, 9);
    const std::vector<double> &V = r[0], &residual = r[1], &summary = r[2], &outside = r[5];
    ASSERT_EQ(summary[0], 0.0) << "the fit gave no map";
    std::vector<Array> args;
    args.push_back(doubles(2, 41, m.B));
    args.push_back(doubles(2, 1, m.N));
    args.push_back(doubles(V.size(), 1, V));
    args.push_back(doubles(m.L));
    args.push_back(doubles(m.U));
    args.push_back(doubles(2, m.P, m.X));
    const Outcome o = callModule("simplexInterp", args);
    ASSERT_FALSE(o.raised) << o.message;
    const double *mapped = mxGetPr(o.results[0].get());
    std::vector<double> expected(m.P);
    size_t inside = 0;
    for (size_t p = 0; p < m.P; ++p) {
        expected[p] = mapped[p] == 1e99 ? NAN : m.Y[p] - mapped[p];
        EXPECT_EQ(outside[p], mapped[p] == 1e99 ? 1.0 : 0.0) << p;
        inside += mapped[p] != 1e99;
    }
    EXPECT_TRUE(sameBits(residual, expected));
    EXPECT_EQ(summary[1], double(inside));
    EXPECT_GT(inside, 0u);
    EXPECT_LT(inside, m.P);
}

TEST(FitEngine, RefusesAFitTheMachineCannotHold)
{
    // 4000 time constants times 4000 decade counts: 16 million candidate
    // creep columns.
    const Record rec = logCreepRecord();
    std::vector<Array> options;
    std::vector<double> taus(4000), decades(4000);
    for (int i = 0; i < 4000; ++i) {
        taus[size_t(i)] = 0.01 * (1 + i);
        decades[size_t(i)] = 1 + i % 3;
    }
    options.push_back(text("tau"));
    options.push_back(doubles(taus));
    options.push_back(text("nDec"));
    options.push_back(doubles(decades));
    const Outcome o = engine(fitArguments("logCreep", rec, std::move(options)));
    ASSERT_TRUE(o.raised);
    EXPECT_EQ(o.identifier, "MyToolbox:fit:memory");
    EXPECT_EQ(o.message.find("The fit needs about "), 0u) << o.message;
}

// The record's checks, which name the fit's arguments; none changes one.
TEST(FitEngine, ChecksTheRecordBeforeAJobStarts)
{
    const Record rec = logCreepRecord();
    Record shortRecord = {{1.0}, {2.0}}, nanRecord = rec;
    nanRecord.y[4] = NAN;
    const struct {
        Record rec;
        const char *identifier, *message;
    } cases[] = {
        {shortRecord, "MyToolbox:fit:tooShort",
         "Arguments 1 (u) and 2 (y) hold 1 samples; a fit needs more samples than the structure has weights, and at "
         "least 2."},
        {nanRecord, "MyToolbox:fit:nonFinite",
         "Argument 2 (y) must be finite: sample 5 is NaN. A record with gaps or overflows cannot be fitted; cut it or "
         "fill those samples."},
    };
    for (const auto &c : cases) {
        const std::vector<Array> args = fitArguments("powCreep", c.rec);
        const auto before = argumentBits(mexhost::view(args));
        expectError(engine(args), c.identifier, c.message);
        EXPECT_EQ(argumentBits(mexhost::view(args)), before);
    }
    std::vector<Array> matrix = fitArguments("logCreep", rec);
    matrix[1] =
        doubles(2, rec.u.size() / 2, std::vector<double>(rec.u.begin(), rec.u.begin() + long(rec.u.size() / 2 * 2)));
    expectError(engine(matrix), "MyToolbox:arg:shape",
                "Argument 1 (u) must be a vector of samples, a row or a column; it is 2-by-" +
                    std::to_string(rec.u.size() / 2) + ".");
}

// The map fit's own checks, after the grid's (those of simplexWeights):
// the samples' count and values, the weights; none changes an argument.
TEST(FitEngine, ChecksTheSamplesOfAMapBeforeAJobStarts)
{
    const MapSamples m = mapSamples();
    MapSamples nanSample = m, infinitePoint = m;
    nanSample.Y[6] = NAN;
    infinitePoint.X[9] = INFINITY;
    auto negativeWeight = [&] {
        std::vector<double> w(m.P, 1.0);
        w[2] = -1.0;
        std::vector<Array> o;
        o.push_back(text("weights"));
        o.push_back(doubles(w));
        return mapArguments(m, std::move(o));
    };
    std::vector<Array> fewer = mapArguments(m);
    fewer[6] = doubles(1, m.P - 1, std::vector<double>(m.Y.begin(), m.Y.end() - 1));
    std::vector<Array> cases[] = {mapArguments(nanSample), mapArguments(infinitePoint), negativeWeight()};
    const struct {
        const char *identifier, *message;
    } expected[] = {
        {"MyToolbox:fit:nonFinite",
         "Argument 6 (Y) must be finite: element (1, 7) is NaN. Leave out the points that were not measured."},
        {"MyToolbox:fit:nonFinite",
         "Argument 5 (X) must be finite: element (2, 5) is Inf. Leave out the points that were not measured."},
        {"MyToolbox:arg:value", nullptr},
    };
    for (size_t k = 0; k < 3; ++k) {
        const auto before = argumentBits(mexhost::view(cases[k]));
        const Outcome o = engine(cases[k]);
        ASSERT_TRUE(o.raised) << k;
        EXPECT_EQ(o.identifier, expected[k].identifier) << o.message;
        if (expected[k].message) EXPECT_EQ(o.message, expected[k].message);
        EXPECT_EQ(argumentBits(mexhost::view(cases[k])), before);
    }
    expectError(engine(fewer), "MyToolbox:fit:length",
                "Argument 6 (Y) must be Q-by-P, one column of samples per point of argument 5 (X), P = 6000; it is "
                "1-by-5999.");
}

} // namespace
