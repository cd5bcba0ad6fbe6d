// Compensation within input limits, on every code path: against the
// reference kernels with each input clamped between the one-pass inversion
// and the state update; bit for bit the compensator's own result where the
// limits are never reached; and the named cases of the safe input.
#include "logcreep.hpp"
#include "powcreep.hpp"
#include "bits.hpp"
#include "logcreep_reference.hpp"
#include "play_reference.hpp"
#include "powcreep_reference.hpp"

#include <cmath>
#include <limits>
#include <random>

namespace {

// Runs logcreep::compensateWithin and powcreep::compensateWithin on small random models and on a
// few NaN cases, and compares the inputs they return with expected ones. Each random trial copies
// one start state: one run works on the first copy in place and the other run on the second, so
// neither disturbs the other. Trials take a varying number of draws from one seeded generator, so
// a change to one draw changes the models after it.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// The tests skip a path that compares greater than simd::fastestPath(), which works only while the
// enumerators of simd::Path are ordered from the slowest to the fastest.
const simd::Path kPaths[] = {simd::Path::scalar, simd::Path::sse2, simd::Path::avx2};

// The input applied within [lower, upper]: NaN becomes 0 first.
double clamped(double u, double lower, double upper)
{
    // A NaN fails both comparisons below and would be returned unchanged, so it has to be replaced
    // first. With the limits 1 and 3 it becomes 0 and then 1.
    if (std::isnan(u)) u = 0.0;
    // The comparisons are strict, so an input equal to a limit keeps its own bits: -0.0 against a
    // lower limit of 0.0 stays -0.0.
    if (u < lower) return lower;
    if (u > upper) return upper;
    return u;
}

// The state holds the nPlay play states first and then nDec blocks of nCreep creep states, so
// nPlay 2, nDec 3 and nCreep 4 give M() = 14. The vector w has nPlay + 1 entries, with w[0]
// weighting the input itself; r has nPlay entries, a and c have nCreep each.
struct LogModel {
    count_t nPlay, nDec, nCreep;
    double dt, tau;
    std::vector<double> r, a, w, c;
    count_t M() const { return nPlay + nDec * nCreep; }
};

struct PowModel {
    count_t nPlay;
    double dt, b, p;
    std::vector<double> r, w;
};

std::vector<double> uniform(std::mt19937_64 &rng, size_t n, double low, double high)
{
    std::uniform_real_distribution<double> d(low, high);
    std::vector<double> v(n);
    for (double &x : v) x = d(rng);
    return v;
}

LogModel randomLogModel(std::mt19937_64 &rng)
{
    // The counts reach 8, 3 and 4 and include 0, so empty vectors occur, as do lengths that are no
    // multiple of the 2 or 4 doubles in an SSE2 or AVX2 register.
    LogModel m{count_t(rng() % 9), count_t(rng() % 4), count_t(rng() % 5), 1e-3, 0.01, {}, {}, {}, {}};
    m.r = uniform(rng, m.nPlay, 0.0, 1.5);
    m.a = uniform(rng, m.nCreep, 0.0, 0.2);
    m.w = uniform(rng, m.nPlay + 1, 0.2, 1.0);
    m.c = uniform(rng, m.nCreep, 0.0, 0.3);
    return m;
}

PowModel randomPowModel(std::mt19937_64 &rng)
{
    PowModel m{count_t(rng() % 9), 1e-3, 0.0, 0.0, {}, {}};
    m.b = uniform(rng, 1, 0.0, 2.0)[0];
    m.p = rng() % 2 ? 3.0 : uniform(rng, 1, 1.2, 3.0)[0];
    m.r = uniform(rng, m.nPlay, 0.1, 1.5);
    m.w = uniform(rng, m.nPlay + 1, 0.2, 1.0);
    return m;
}

// Desired outputs that sweep past both limits, with a NaN now and then.
std::vector<double> desired(std::mt19937_64 &rng, size_t n)
{
    std::vector<double> y = uniform(rng, n, -6.0, 6.0);
    for (double &v : y)
        if (rng() % 10 == 0) v = kNaN;
    return y;
}

struct Limits {
    double lower, upper;
};

// Picked by trial % 6, so the modulus must change with the number of entries. The second entry
// forces each input to zero. The last three exclude 0, so a NaN input ends at 0.25, 1 and -1
// respectively.
const Limits kLimits[] = {{-1.0, 2.0}, {0.0, 0.0}, {-kInf, 0.5}, {0.25, kInf}, {1.0, 3.0}, {-3.0, -1.0}};

TEST(InputLimits, LogCreepClampsEachInputBeforeItDrivesTheState)
{
    std::mt19937_64 rng(811);
    for (const simd::Path path : kPaths) {
        if (path > simd::fastestPath()) continue;
        for (int trial = 0; trial < 200; ++trial) {
            const LogModel m = randomLogModel(rng);
            const Limits l = kLimits[trial % 6];
            const std::vector<double> y = desired(rng, 1 + rng() % 20), start = uniform(rng, m.M(), -1.0, 1.0);
            std::vector<double> state = start, u(y.size());
            logcreep::compensateWithin(InputLimits::within(l.lower, l.upper), y.size(), m.dt, m.r.data(), m.a.data(),
                                       m.w.data(), m.c.data(), m.nDec, m.tau, m.nPlay, m.nCreep, state.data(), y.data(),
                                       u.data(), path);
            std::vector<double> expectedState = start, expected(y.size());
            // The kernel above took the whole series in one call; here each sample goes through
            // three steps in a fixed order. The clamped value must overwrite expected[i] before
            // updateState reads it, since the inversion of the next sample starts from the state
            // that this update leaves.
            for (size_t i = 0; i < y.size(); ++i) {
                reference::logcreep::compensate(m.r.data(), m.w.data(), m.c.data(), m.nPlay, m.nCreep, m.nDec,
                                                expectedState.data(), &expected[i], y[i]);
                expected[i] = clamped(expected[i], l.lower, l.upper);
                reference::logcreep::updateState(expectedState.data(), &expected[i], m.dt, m.nPlay, m.nCreep,
                                                 double(m.nDec), m.tau, m.r.data(), m.a.data());
            }
            SCOPED_TRACE(testing::Message() << "path " << int(path) << " trial " << trial);
            ASSERT_TRUE(sameBits(u, expected));
            ASSERT_TRUE(sameBits(state, expectedState));
        }
    }
}

TEST(InputLimits, PowCreepClampsEachInputBeforeItDrivesTheState)
{
    std::mt19937_64 rng(812);
    for (const simd::Path path : kPaths) {
        if (path > simd::fastestPath()) continue;
        for (int trial = 0; trial < 200; ++trial) {
            const PowModel m = randomPowModel(rng);
            const Limits l = kLimits[trial % 6];
            const std::vector<double> y = desired(rng, 1 + rng() % 20), start = uniform(rng, m.nPlay, -1.0, 1.0);
            std::vector<double> z = start, u(y.size());
            powcreep::compensateWithin(InputLimits::within(l.lower, l.upper), y.size(), m.dt, m.r.data(), m.w.data(),
                                       m.b, m.p, m.nPlay, z.data(), y.data(), u.data(), path);
            std::vector<double> expectedZ = start, expected(y.size());
            for (size_t i = 0; i < y.size(); ++i) {
                reference::powcreep::compensate(m.r.data(), m.w.data(), m.nPlay, expectedZ.data(), &expected[i], y[i]);
                expected[i] = clamped(expected[i], l.lower, l.upper);
                reference::powcreep::updateState(expectedZ.data(), &expected[i], m.dt, m.nPlay, m.b, m.p, m.r.data());
            }
            SCOPED_TRACE(testing::Message() << "path " << int(path) << " trial " << trial);
            ASSERT_TRUE(sameBits(u, expected));
            ASSERT_TRUE(sameBits(z, expectedZ));
        }
    }
}

// Limits that the computed inputs never reach change nothing, to the bit,
// on every path: infinite ones, and finite ones around inputs of either
// sign, -0.0 included.
TEST(InputLimits, LimitsNeverReachedGiveTheCompensatorsBits)
{
    std::mt19937_64 rng(813);
    // Chosen by trial % 3. The entry with -0.0 lets an input of either zero pass, as -0.0 and 0.0
    // compare equal.
    const Limits wide[] = {{-kInf, kInf}, {-1e6, 1e6}, {-0.0, kInf}};
    int compared = 0;
    for (const simd::Path path : kPaths) {
        if (path > simd::fastestPath()) continue;
        for (int trial = 0; trial < 100; ++trial) {
            const Limits l = wide[trial % 3];
            // Outputs of one sign for the limit at -0.0; no NaN, which
            // every limit replaces.
            std::vector<double> y = uniform(rng, 1 + rng() % 20, trial % 3 == 2 ? 0.0 : -6.0, 6.0);
            const LogModel m = randomLogModel(rng);
            std::vector<double> s1 = uniform(rng, m.M(), trial % 3 == 2 ? 0.0 : -1.0, 1.0), s2 = s1;
            std::vector<double> u1(y.size()), u2(y.size());
            logcreep::compensateSamples(y.size(), m.dt, m.r.data(), m.a.data(), m.w.data(), m.c.data(), m.nDec, m.tau,
                                        m.nPlay, m.nCreep, s1.data(), y.data(), u1.data(), path);
            logcreep::compensateWithin(InputLimits::within(l.lower, l.upper), y.size(), m.dt, m.r.data(), m.a.data(),
                                       m.w.data(), m.c.data(), m.nDec, m.tau, m.nPlay, m.nCreep, s2.data(), y.data(),
                                       u2.data(), path);
            bool reached = false;
            // The condition is negated so that a NaN input, which fails both comparisons, counts
            // as having reached a limit.
            for (double v : u1) reached = reached || !(v >= l.lower && v <= l.upper);
            // This also skips the powcreep half of the trial, whose model is drawn only further
            // down.
            if (reached) continue;
            SCOPED_TRACE(testing::Message() << "path " << int(path) << " trial " << trial);
            EXPECT_TRUE(sameBits(u2, u1));
            EXPECT_TRUE(sameBits(s2, s1));
            ++compared;

            const PowModel pm = randomPowModel(rng);
            std::vector<double> z1 = uniform(rng, pm.nPlay, -1.0, 1.0), z2 = z1;
            powcreep::compensateSamples(y.size(), pm.dt, pm.r.data(), pm.w.data(), pm.b, pm.p, pm.nPlay, z1.data(),
                                        y.data(), u1.data(), path);
            powcreep::compensateWithin(InputLimits::within(l.lower, l.upper), y.size(), pm.dt, pm.r.data(), pm.w.data(),
                                       pm.b, pm.p, pm.nPlay, z2.data(), y.data(), u2.data(), path);
            reached = false;
            for (double v : u1) reached = reached || !(v >= l.lower && v <= l.upper);
            if (reached) continue;
            EXPECT_TRUE(sameBits(u2, u1));
            EXPECT_TRUE(sameBits(z2, z1));
            ++compared;
        }
    }
    // The property must not hold vacuously.
    EXPECT_GT(compared, 100);
}

// The safe input replaces a NaN one: no drive, or the limit nearest to it.
TEST(InputLimits, NaNInputsBecomeTheSafeInput)
{
    struct Case {
        const char *label;
        double lower, upper, expected;
    } cases[] = {
        {"zero in the range", -10.0, 10.0, 0.0},
        {"range above zero", 2.0, 5.0, 2.0},
        {"range below zero", -5.0, -2.0, -2.0},
        {"one value", 3.0, 3.0, 3.0},
    };
    // One play operator, no creep: a NaN desired output gives a NaN input.
    const double r = 1.0, w[] = {1.0, 1.0}, y = kNaN;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        double state = 0.5, u = 0.0;
        // With nDec and nCreep both 0 there are no creep thresholds or creep weights to pass,
        // hence the two null pointers.
        logcreep::compensateWithin(InputLimits::within(c.lower, c.upper), 1, 1e-3, &r, nullptr, w, nullptr, 0, 1.0, 1,
                                   0, &state, &y, &u);
        EXPECT_TRUE(sameBits({u}, {c.expected}));
        // The state follows the safe input: the operator is dragged to it.
        double expectedState = 0.5;
        // From 0.5 with r = 1, an input of 0 leaves the operator at 0.5, while 2, -2 and 3 drag it
        // to 1, -1 and 2.
        reference::compensatorUpdate(expectedState, r, c.expected);
        EXPECT_TRUE(sameBits({state}, {expectedState}));

        double z = 0.5, v = 0.0;
        powcreep::compensateWithin(InputLimits::within(c.lower, c.upper), 1, 1e-3, &r, w, 0.0, 2.0, 1, &z, &y, &v);
        EXPECT_TRUE(sameBits({v}, {c.expected}));
    }
}

} // namespace
