// The power-creep fit's search, whose starting grid runs its points in
// parts side by side: the same result to the bit on one thread and on
// many, with and without cross-validation.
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
    fitting::PowCreepProblem p;
    const size_t N = 9000;
    p.dt = 1e-3;
    p.r = {1.0, 3.0, 6.0};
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
            z[k] = std::fmin(std::fmax(z[k], u - p.r[size_t(k)]), u + p.r[size_t(k)]);
            y += 0.1 * z[k];
        }
        lag += (u - lag) * (p.dt / 0.3);
        p.u.push_back(u);
        p.y.push_back(y + 0.05 * lag + 1e-3 * std::sin(double(j) * 12.9898));
    }
    return p;
}

fitting::PowCreepResult fit(bool crossValidate)
{
    fitting::PowCreepFit f(problem(crossValidate));
    while (!f.advance(0.0)) {}
    return f.result();
}

TEST(FitParts, ThePowerCreepSearchGivesTheSameResultOnAnyNumberOfThreads)
{
    for (bool crossValidate : {false, true}) {
        setCreepThreads("1");
        const fitting::PowCreepResult one = fit(crossValidate);
        ASSERT_TRUE(one.status.ok());
        ASSERT_GT(one.evaluations, 30); // the grid, then the search
        for (const char *threads : {"2", "7", static_cast<const char *>(nullptr)}) {
            setCreepThreads(threads);
            const fitting::PowCreepResult many = fit(crossValidate);
            SCOPED_TRACE(testing::Message()
                         << "CREEP_THREADS " << (threads ? threads : "unset") << ", cross-validated " << crossValidate);
            EXPECT_TRUE(
                sameBits({many.b, many.p, many.offset, many.residualRms}, {one.b, one.p, one.offset, one.residualRms}));
            EXPECT_TRUE(sameBits(
                std::vector<double>(many.weights.theta.data(), many.weights.theta.data() + many.weights.theta.size()),
                std::vector<double>(one.weights.theta.data(), one.weights.theta.data() + one.weights.theta.size())));
            EXPECT_TRUE(sameBits(many.output, one.output));
            EXPECT_TRUE(sameBits(many.score.errors, one.score.errors));
            EXPECT_EQ(many.evaluations, one.evaluations);
        }
    }
    setCreepThreads(nullptr);
}

} // namespace
