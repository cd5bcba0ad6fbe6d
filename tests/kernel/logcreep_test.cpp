// Log-creep simulator kernel against the model's worked cases and against a
// reference that keeps play and creep states apart and assembles the result
// columns from the pairing rule.
#include "logcreep.hpp"
#include "bits.hpp"

#include <cmath>
#include <limits>
#include <random>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The state vector holds the nPlay play states first, then one block of nCreep creep states per
// decade. r has one threshold per play state; a has one per creep state within a block, shared by
// every decade.
struct Model {
    count_t nPlay, nDec, nCreep;
    double dt, tau;
    std::vector<double> r, a;
    count_t stateLength() const { return nPlay + nDec * nCreep; }
};

std::vector<double> simulate(const Model &m, count_t N, const std::vector<double> &x0, const std::vector<double> &u)
{
    // One column of stateLength() values per sample, stored column after column.
    std::vector<double> out(m.stateLength() * N);
    logcreep::simulateStates(N, m.dt, m.r.data(), m.a.data(), m.nDec, m.tau, m.nPlay, m.nCreep, x0.data(), u.data(),
                             out.data());
    return out;
}

// Column j holds the play states after u[j] (for j <= N-2) and the creep
// states after j steps; the last column repeats the last play states.
std::vector<double> reference(const Model &m, count_t N, const std::vector<double> &x0, const std::vector<double> &u)
{
    const count_t M = m.stateLength();
    std::vector<double> z(x0.begin(), x0.begin() + m.nPlay);
    std::vector<std::vector<double>> x(m.nDec, std::vector<double>(m.nCreep));
    for (count_t d = 0; d < m.nDec; ++d)
        for (count_t k = 0; k < m.nCreep; ++k) x[d][k] = x0[m.nPlay + d * m.nCreep + k];

    std::vector<double> out(M * N);
    auto store = [&](count_t column) {
        for (count_t i = 0; i < m.nPlay; ++i) out[column * M + i] = z[i];
        for (count_t d = 0; d < m.nDec; ++d)
            for (count_t k = 0; k < m.nCreep; ++k) out[column * M + m.nPlay + d * m.nCreep + k] = x[d][k];
    };
    // Input j drives the step from column j to j + 1, so u[N-1] is not read and u may hold just N
    // - 1 values. With N = 1 no step runs and the final store writes x0.
    for (count_t j = 0; j + 1 < N; ++j) {
        for (count_t i = 0; i < m.nPlay; ++i) {
            // Both comparisons are strict and false for NaN, so a difference equal to the
            // threshold, or a NaN input, leaves z as it is.
            const double e = u[j] - z[i];
            if (e > m.r[i])
                z[i] = u[j] - m.r[i];
            else if (e < -m.r[i])
                z[i] = u[j] + m.r[i];
        }
        // Must stay between the two updates: the column pairs play states already moved by u[j]
        // with creep states not yet moved by it.
        store(j);
        for (count_t d = 0; d < m.nDec; ++d) {
            // Each decade is ten times slower than the one before. The results are compared bit
            // for bit, so regrouping this expression could change the rounding and fail the grid
            // test.
            const double q = (1.0 / (std::pow(10.0, double(d)) * m.tau)) * m.dt;
            for (count_t k = 0; k < m.nCreep; ++k) {
                const double s = u[j] - x[d][k];
                // h and D form a dead zone: D is s - a above a, s + a below -a, and 0 between. For
                // a = 0.1, s = 3 gives h = 0 and D = 2.9; s = -3 gives h = D = -2.9. A NaN s fails
                // both comparisons, so D is 0.
                const double h = s + m.a[k] <= 0.0 ? s + m.a[k] : 0.0;
                const double D = s - m.a[k] >= h ? s - m.a[k] : h;
                x[d][k] = D * q + x[d][k];
            }
        }
    }
    store(N - 1);
    return out;
}

TEST(LogCreepKernel, TwoSamplesPairPlayAfterInputWithCreepBefore)
{
    // Play moves to 3 - 1 = 2 at once; creep gains (3 - 0.1) * 0.5 / 2 = 0.725, visible one column
    // later. The 99 is the last input and must have no effect.
    const Model m{1, 1, 1, 0.5, 2.0, {1.0}, {0.1}};
    EXPECT_TRUE(sameBits(simulate(m, 2, {0.0, 0.0}, {3.0, 99.0}), {2.0, 0.0, 2.0, 0.725}));
}

TEST(LogCreepKernel, DecadeRatesAreSpacedByPowersOfTen)
{
    const Model m{0, 3, 1, 1.0, 1.0, {}, {0.0}};
    const std::vector<double> out = simulate(m, 2, {0.0, 0.0, 0.0}, {1.0});
    EXPECT_TRUE(sameBits({out.begin() + 3, out.end()}, {1.0, 0.1, 0.01}));
}

TEST(LogCreepKernel, DifferenceEqualToThresholdLeavesOperatorUnmoved)
{
    const Model m{1, 0, 0, 1.0, 1.0, {1.0}, {}};
    // Confirms that the difference rounds to exactly the threshold. An operator moving on equality
    // would give 1 - 1 = 0 instead of keeping 1e-17.
    ASSERT_EQ(1.0 - 1e-17, 1.0);
    EXPECT_TRUE(sameBits(simulate(m, 2, {1e-17}, {1.0}), {1e-17, 1e-17}));
}

TEST(LogCreepKernel, NaNInputMovesNothing)
{
    const Model m{2, 2, 1, 0.1, 1.0, {0.5, 1.0}, {0.0}};
    const std::vector<double> x0 = {0.3, -2.0, 0.25, -0.5};
    const std::vector<double> out = simulate(m, 2, x0, {kNaN});
    EXPECT_TRUE(sameBits(out, {0.3, -2.0, 0.25, -0.5, 0.3, -2.0, 0.25, -0.5}));
}

TEST(LogCreepKernel, OneSampleIsTheInitialState)
{
    // Thresholds and input are empty although the counts are not, as a single sample takes no step
    // that needs them. The -0.0 checks that the sign of zero survives the copy.
    const Model m{1, 1, 2, 0.1, 1.0, {}, {}};
    EXPECT_TRUE(sameBits(simulate(m, 1, {1.0, -0.0, 3.0}, {}), {1.0, -0.0, 3.0}));
}

TEST(LogCreepKernel, ZeroThresholdsFollowTheInput)
{
    // r = 0: the play state takes the input; a = 0: a plain first-order lag.
    const Model m{1, 1, 1, 0.5, 1.0, {0.0}, {0.0}};
    EXPECT_TRUE(sameBits(simulate(m, 2, {0.0, 0.0}, {0.75}), {0.75, 0.0, 0.75, 0.375}));
}

TEST(LogCreepKernel, MatchesReferenceOverGridOfSizes)
{
    std::mt19937_64 rng(20261221);
    std::uniform_real_distribution<double> value(-3.0, 3.0), positive(0.0, 1.5);
    // The zeros cover models without play states, decades or creep states, and N = 1 a run without
    // steps.
    for (count_t nPlay : {0, 1, 4})
        for (count_t nDec : {0, 1, 3})
            for (count_t nCreep : {0, 1, 3})
                for (count_t N : {1, 2, 7}) {
                    // The offsets keep dt and tau above zero, so the division by tau stays finite.
                    Model m{nPlay, nDec, nCreep, 0.05 + positive(rng), 0.5 + positive(rng), {}, {}};
                    for (count_t i = 0; i < nPlay; ++i) m.r.push_back(positive(rng));
                    for (count_t k = 0; k < nCreep; ++k) m.a.push_back(positive(rng) / 3);
                    std::vector<double> x0(m.stateLength()), u(N);
                    for (double &x : x0) x = value(rng);
                    for (double &v : u) v = value(rng);
                    SCOPED_TRACE(testing::Message()
                                 << "nPlay " << nPlay << " nDec " << nDec << " nCreep " << nCreep << " N " << N);
                    EXPECT_TRUE(sameBits(simulate(m, N, x0, u), reference(m, N, x0, u)));
                }
}

} // namespace
