// The fits that run parts side by side: the power-creep search's starting
// grid (its points), fitCreep's search (the power-creep fit beside the
// log-creep pass, then the log-creep candidates' scores): the same result
// to the bit on one thread and on many.
#include "creepsearch.hpp"
#include "powcreepfit.hpp"
#include "bits.hpp"
#include "environment.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A record of a stage that is not the model: a decaying sweep through
// three thresholds with a slow lag for creep, and deterministic noise.
fitting::PowCreepProblem problem(bool crossValidate)
{
    // At 1 ms a sample the record lasts 9 s. The sweep's envelope, 10 * exp(-t / 4), falls to
    // about 1.05 by then, passing the threshold 6 near t = 2.0 and 3 near t = 4.8, so the larger
    // operators stop moving while the smallest still does.
    fitting::PowCreepProblem p;
    const size_t N = 9000;
    p.dt = 1e-3;
    p.r = {1.0, 3.0, 6.0};
    // One starting state per threshold in r; the two must stay equally long.
    p.x0 = {0.0, 0.0, 0.0};
    p.skip = 0;
    p.search = true;
    p.startGiven = false;
    p.crossValidate = crossValidate;
    double z[3] = {0, 0, 0}, lag = 0;
    for (size_t j = 0; j < N; ++j) {
        const double t = double(j) * p.dt, u = 10 * std::sin(2 * M_PI * 1.5 * t) * std::exp(-t / 4);
        double y = 0.5 * u;
        for (int k = 0; k < 3; ++k) {
            // A play operator: z moves just far enough to stay within r of u. With r = 1 and z =
            // 0, u = 4 pulls z to 3; u = 2.5 then allows 1.5 to 3.5 and z stays at 3.
            z[k] = std::fmin(std::fmax(z[k], u - p.r[size_t(k)]), u + p.r[size_t(k)]);
            y += 0.1 * z[k];
        }
        // A first-order lag with time constant 0.3 s, stepped by Euler's rule: each sample closes
        // 1/300 of the gap to u.
        lag += (u - lag) * (p.dt / 0.3);
        p.u.push_back(u);
        // A sine of the sample number stands in for noise, so repeated calls build the same record
        // to the bit and differences between runs cannot come from the data.
        p.y.push_back(y + 0.05 * lag + 1e-3 * std::sin(double(j) * 12.9898));
    }
    return p;
}

fitting::PowCreepResult fit(bool crossValidate)
{
    fitting::PowCreepFit f(problem(crossValidate));
    // advance() returns false until the fit is done, so the result is read after the loop has
    // ended.
    while (!f.advance(0.0)) {}
    return f.result();
}

TEST(FitParts, ThePowerCreepSearchGivesTheSameResultOnAnyNumberOfThreads)
{
    for (bool crossValidate : {false, true}) {
        // The one-thread run is the reference, made anew for each setting of crossValidate because
        // that changes the problem being fitted.
        setCreepThreads("1");
        const fitting::PowCreepResult one = fit(crossValidate);
        ASSERT_TRUE(one.status.ok());
        ASSERT_GT(one.evaluations, 30); // the grid, then the search
        // nullptr leaves CREEP_THREADS unset, so the default thread count is tested too.
        for (const char *threads : {"2", "7", static_cast<const char *>(nullptr)}) {
            setCreepThreads(threads);
            const fitting::PowCreepResult many = fit(crossValidate);
            SCOPED_TRACE(testing::Message()
                         << "CREEP_THREADS " << (threads ? threads : "unset") << ", cross-validated " << crossValidate);
            // Bits are compared rather than values within a tolerance: floating-point addition is
            // not associative, so parts summed in the order their threads finish could change the
            // last digits.
            EXPECT_TRUE(
                sameBits({many.b, many.p, many.offset, many.residualRms}, {one.b, one.p, one.offset, one.residualRms}));
            EXPECT_TRUE(sameBits(
                std::vector<double>(many.weights.theta.data(), many.weights.theta.data() + many.weights.theta.size()),
                std::vector<double>(one.weights.theta.data(), one.weights.theta.data() + one.weights.theta.size())));
            EXPECT_TRUE(sameBits(many.output, one.output));
            EXPECT_TRUE(sameBits(many.score.errors, one.score.errors));
            // An equal count also shows that the search did not take a longer or shorter way to
            // the same optimum.
            EXPECT_EQ(many.evaluations, one.evaluations);
        }
    }
    // The setting outlives the test, so it is cleared for those that run later in the same
    // process.
    setCreepThreads(nullptr);
}

std::vector<double> weightsOf(const fitting::WeightFit &w)
{
    return std::vector<double>(w.theta.data(), w.theta.data() + w.theta.size());
}

// fitCreep's search over 32 log-creep structures (4 operators over two
// spreads, four dead-zone sets, with and without a map, at rest and from
// above) and the power-creep fit, on the record above.
struct SearchResult {
    fitting::LogCreepResult log;
    fitting::PowCreepResult pow;
};

SearchResult search()
{
    const fitting::PowCreepProblem record = problem(true);
    fitting::LogCreepSearch s;
    // The width of the sweep's span, -10 to 10.
    s.range = 20.0;
    s.dt = record.dt;
    s.duration = double(record.u.size()) * record.dt;
    s.nPlay = {4};
    s.tau = {0.05};
    s.nDec = {2};
    fitting::LogCreepStructures st = fitting::logCreepStructures(s);
    fitting::LogCreepProblem log;
    log.u = record.u;
    log.y = record.y;
    log.dt = record.dt;
    log.r = st.r;
    log.a = st.a;
    log.candidates = st.candidates;
    log.knots = fitting::quantileKnots(record.y.data(), record.y.size(), fitting::kMapKnots);
    log.skip = 0;
    log.holdout = 0.0;
    log.crossValidate = true;
    // The copy brings the record's own thresholds 1, 3 and 6. They are replaced by those that
    // powPlays picks out of st.r by index, and x0 is resized to match.
    fitting::PowCreepProblem pow = record;
    pow.r.clear();
    for (int i : st.powPlays) pow.r.push_back(st.r[size_t(i)]);
    pow.x0.assign(pow.r.size(), 0.0);
    pow.offset = true;
    pow.maxEvaluations = 40;
    std::vector<fitting::PowCreepProblem> pows;
    pows.push_back(pow);
    // log and pows are moved from here and must not be read afterwards.
    fitting::CreepSearch search(std::move(log), std::move(pows));
    while (!search.advance(0.0)) {}
    // powFit(0) is the single problem pushed above. Both results are returned by value, since the
    // search object ends with this function.
    return {search.logFit().result(), search.powFit(0).result()};
}

TEST(FitParts, TheCreepSearchGivesTheSameResultOnAnyNumberOfThreads)
{
    setCreepThreads("1");
    const SearchResult one = search();
    // Two spreads, four dead-zone sets, two map choices and two starts give 2 * 4 * 2 * 2 = 32. A
    // different count would mean that the test no longer covers the intended structures.
    ASSERT_EQ(one.log.candidates.size(), 32u);
    for (const char *threads : {"2", "3", static_cast<const char *>(nullptr)}) {
        setCreepThreads(threads);
        const SearchResult many = search();
        SCOPED_TRACE(testing::Message() << "CREEP_THREADS " << (threads ? threads : "unset"));
        EXPECT_EQ(many.log.chosen, one.log.chosen);
        EXPECT_EQ(many.log.best, one.log.best);
        EXPECT_EQ(many.log.withinError, one.log.withinError);
        EXPECT_EQ(many.log.rival, one.log.rival);
        // Stops the test on a mismatch, as the loop indexes both lists by the same c.
        ASSERT_EQ(many.log.candidates.size(), one.log.candidates.size());
        for (size_t c = 0; c < one.log.candidates.size(); ++c) {
            const fitting::CandidateResult &a = many.log.candidates[c], &b = one.log.candidates[c];
            EXPECT_TRUE(sameBits({a.heldOutRms, a.heldOutRmsError, a.meanSquare, a.meanSquareError},
                                 {b.heldOutRms, b.heldOutRmsError, b.meanSquare, b.meanSquareError}))
                << "candidate " << c;
        }
        EXPECT_TRUE(sameBits(weightsOf(many.log.weights), weightsOf(one.log.weights)));
        EXPECT_TRUE(sameBits(many.log.output, one.log.output));
        EXPECT_TRUE(
            sameBits({many.pow.b, many.pow.p, many.pow.residualRms}, {one.pow.b, one.pow.p, one.pow.residualRms}));
        EXPECT_TRUE(sameBits(many.pow.score.errors, one.pow.score.errors));
    }
    setCreepThreads(nullptr);
}

} // namespace
