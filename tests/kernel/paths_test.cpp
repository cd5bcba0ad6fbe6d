// Every code path of the hysteresis kernels (scalar, SSE2, AVX2, each forced
// here whatever the processor would choose) against the reference kernels
// that follow the models step by step, bit for bit, on seeded random models
// full of the values that take other paths: NaN with sign and payload,
// infinities, signed zeros, subnormals, thresholds that the differences
// meet exactly, zero and negative thresholds, p = 1, zero gains, and counts
// that leave every kind of lane tail and block boundary.
#include "logcreep.hpp"
#include "powcreep.hpp"
#include "bits.hpp"
#include "logcreep_reference.hpp"
#include "powcreep_reference.hpp"

#include <cmath>
#include <cstring>
#include <random>

namespace {

const simd::Path kPaths[] = {simd::Path::scalar, simd::Path::sse2, simd::Path::avx2};

const char *pathName(simd::Path path)
{
    return path == simd::Path::avx2 ? "avx2" : path == simd::Path::sse2 ? "sse2" : "scalar";
}

double fromBits(uint64_t b)
{
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// Values of two kinds: spread doubles, or multiples of 1/4 in a small
// range, whose sums and differences are exact, so that differences meet
// thresholds exactly and ties are common. Either now and then gives way to
// a special value.
class Values {
public:
    explicit Values(uint64_t seed) : rng_(seed) {}

    size_t below(size_t n) { return size_t(rng_() % n); }
    bool chance(unsigned percent) { return below(100) < percent; }
    void pickKind() { grid_ = chance(50); }

    double any(double low, double high)
    {
        if (chance(8)) return special();
        if (grid_) return double(int64_t(below(size_t((high - low) * 4) + 1))) / 4 + low;
        return std::uniform_real_distribution<double>(low, high)(rng_);
    }

    std::vector<double> many(size_t n, double low, double high)
    {
        std::vector<double> v(n);
        for (double &x : v) x = any(low, high);
        return v;
    }

    double special()
    {
        static const double values[] = {0.0,
                                        -0.0,
                                        INFINITY,
                                        -INFINITY,
                                        5e-324,
                                        -2.2250738585072009e-308,
                                        1e308,
                                        -1e308,
                                        1.0,
                                        -1.0,
                                        fromBits(0x7FF8000000000000),
                                        fromBits(0xFFF8000000000000),
                                        fromBits(0x7FF800000000ABCD),
                                        fromBits(0xFFF8000000001234),
                                        fromBits(0x7FF4000000000001)};
        return values[below(sizeof values / sizeof values[0])];
    }

private:
    std::mt19937_64 rng_;
    bool grid_ = false;
};

// Operator counts that fill lanes of 2 and 4 in every way, and cross the
// power-creep kernels' blocks of 16.
const count_t kPlayCounts[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 33, 50};

// Decade counts: below and beyond the exact powers of ten (23), and beyond
// the compensator's 64 cached rates; with up to 5 creep elements, 66
// decades also cross the simulator's blocks of 256 cached rows.
const count_t kDecadeCounts[] = {0, 1, 2, 3, 4, 23, 24, 25, 66};

struct LogModel {
    count_t nPlay, nDec, nCreep;
    double dt, tau;
    std::vector<double> r, a, w, c;
    count_t M() const { return nPlay + nDec * nCreep; }
};

LogModel randomLogModel(Values &v)
{
    v.pickKind();
    LogModel m{kPlayCounts[v.below(13)], kDecadeCounts[v.below(9)], count_t(v.below(11)), 0, 0, {}, {}, {}, {}};
    if (m.nDec > 4) m.nCreep = count_t(v.below(6));
    m.dt = v.chance(80) ? v.any(0.0, 0.5) : v.special();
    m.tau = v.chance(80) ? v.any(0.0, 2.0) : v.special();
    m.r = v.many(m.nPlay, -0.5, 2.0);
    m.a = v.many(m.nCreep, -0.25, 0.75);
    m.w = v.many(m.nPlay + 1, -1.0, 2.0);
    m.c = v.many(m.nCreep, -1.0, 1.0);
    return m;
}

TEST(KernelPaths, LogCreepSimulatorMatchesTheReference)
{
    for (const simd::Path path : kPaths) {
        if (path > simd::fastestPath()) continue;
        SCOPED_TRACE(pathName(path));
        Values v(20270101);
        for (int trial = 0; trial < 400; ++trial) {
            const LogModel m = randomLogModel(v);
            const count_t N = count_t(1 + v.below(12));
            const std::vector<double> x0 = v.many(m.M(), -2.0, 2.0), u = v.many(N, -3.0, 3.0);
            std::vector<double> got(m.M() * N), expected(m.M() * N);
            logcreep::simulateStates(N, m.dt, m.r.data(), m.a.data(), m.nDec, m.tau, m.nPlay, m.nCreep, x0.data(),
                                     u.data(), got.data(), path);
            reference::logcreep::simulateStates(N, m.dt, m.r.data(), m.a.data(), m.nDec, m.tau, m.nPlay, m.nCreep,
                                                x0.data(), u.data(), expected.data());
            ASSERT_TRUE(sameBitsOrNaNs(got, expected)) << "trial " << trial << ": nPlay " << m.nPlay << " nDec "
                                                       << m.nDec << " nCreep " << m.nCreep << " N " << N;
        }
    }
}

TEST(KernelPaths, LogCreepCompensatorMatchesTheReference)
{
    for (const simd::Path path : kPaths) {
        if (path > simd::fastestPath()) continue;
        SCOPED_TRACE(pathName(path));
        Values v(20270102);
        for (int trial = 0; trial < 400; ++trial) {
            const LogModel m = randomLogModel(v);
            const count_t N = count_t(v.below(10));
            std::vector<double> state = v.many(m.M(), -2.0, 2.0), expectedState = state;
            const std::vector<double> y = v.many(N, -3.0, 3.0);
            std::vector<double> got(N), expected(N);
            logcreep::compensateSamples(N, m.dt, m.r.data(), m.a.data(), m.w.data(), m.c.data(), m.nDec, m.tau, m.nPlay,
                                        m.nCreep, state.data(), y.data(), got.data(), path);
            reference::logcreep::compensateSamples(N, m.dt, m.r.data(), m.a.data(), m.w.data(), m.c.data(), m.nDec,
                                                   m.tau, m.nPlay, m.nCreep, expectedState.data(), y.data(),
                                                   expected.data());
            const std::string label = "trial " + std::to_string(trial) + ": nPlay " + std::to_string(m.nPlay) +
                                      " nDec " + std::to_string(m.nDec) + " nCreep " + std::to_string(m.nCreep);
            ASSERT_TRUE(sameBitsOrNaNs(got, expected)) << label << ": inputs";
            ASSERT_TRUE(sameBitsOrNaNs(state, expectedState)) << label << ": state";
        }
    }
}

// The creep step's dead zone at every pairing of signed zeros, NaNs,
// infinities and subnormals for the input, the state and the half-width,
// where the sign of a zero could tell the ways of forming it apart.
TEST(KernelPaths, LogCreepStepsOfSpecialValuesMatchTheReference)
{
    const double specials[] = {0.0,
                               -0.0,
                               1.0,
                               -1.0,
                               0.5,
                               5e-324,
                               -5e-324,
                               2.2250738585072014e-308,
                               INFINITY,
                               -INFINITY,
                               fromBits(0x7FF8000000000000),
                               fromBits(0xFFF800000000ABCD)};
    for (const simd::Path path : kPaths) {
        if (path > simd::fastestPath()) continue;
        SCOPED_TRACE(pathName(path));
        for (const double u : specials)
            for (const double x : specials)
                for (const double a : specials) {
                    // Four creep elements in one decade, one lane of four
                    // or two of two, and the scalar tail of a fifth.
                    const count_t nCreep = 5;
                    const std::vector<double> as(nCreep, a), x0(nCreep, x), us = {u, u, u};
                    std::vector<double> got(nCreep * 3), expected(nCreep * 3);
                    logcreep::simulateStates(3, 0.25, nullptr, as.data(), 1, 1.0, 0, nCreep, x0.data(), us.data(),
                                             got.data(), path);
                    reference::logcreep::simulateStates(3, 0.25, nullptr, as.data(), 1, 1.0, 0, nCreep, x0.data(),
                                                        us.data(), expected.data());
                    ASSERT_TRUE(sameBitsOrNaNs(got, expected)) << "u " << u << ", x " << x << ", a " << a;
                }
    }
}

struct PowModel {
    count_t nPlay;
    double dt, b, p;
    std::vector<double> r, w;
};

PowModel randomPowModel(Values &v)
{
    v.pickKind();
    PowModel m{kPlayCounts[v.below(15)], 0, 0, 0, {}, {}};
    m.dt = v.chance(85) ? v.any(0.0, 0.3) : v.special();
    m.b = v.any(-1.0, 2.0);
    // Integral and non-integral exponents, p = 1 (infinite drift factor)
    // and p = 0 (a power of 1 whatever the base, NaN included).
    const double exponents[] = {1.0, 0.0, 2.0, 3.0, 4.0, -1.0, 0.5};
    m.p = v.chance(40) ? exponents[v.below(7)] : v.any(0.2, 3.5);
    m.r = v.many(m.nPlay, -0.5, 2.0);
    m.w = v.many(m.nPlay + 1, -1.0, 2.0);
    return m;
}

TEST(KernelPaths, PowCreepSimulatorMatchesTheReference)
{
    for (const simd::Path path : kPaths) {
        if (path > simd::fastestPath()) continue;
        SCOPED_TRACE(pathName(path));
        Values v(20270103);
        for (int trial = 0; trial < 600; ++trial) {
            const PowModel m = randomPowModel(v);
            const count_t N = count_t(1 + v.below(10));
            const std::vector<double> x0 = v.many(m.nPlay, -2.0, 2.0), u = v.many(N, -3.0, 3.0);
            std::vector<double> got(m.nPlay * N), expected(m.nPlay * N);
            powcreep::simulateStates(N, m.dt, m.r.data(), m.b, m.p, m.nPlay, x0.data(), u.data(), got.data(), path);
            reference::powcreep::simulateStates(N, m.dt, m.r.data(), m.b, m.p, m.nPlay, x0.data(), u.data(),
                                                expected.data());
            ASSERT_TRUE(sameBitsOrNaNs(got, expected))
                << "trial " << trial << ": nPlay " << m.nPlay << " N " << N << " p " << m.p;
        }
    }
}

TEST(KernelPaths, PowCreepCompensatorMatchesTheReference)
{
    for (const simd::Path path : kPaths) {
        if (path > simd::fastestPath()) continue;
        SCOPED_TRACE(pathName(path));
        Values v(20270104);
        for (int trial = 0; trial < 600; ++trial) {
            const PowModel m = randomPowModel(v);
            const count_t N = count_t(v.below(10));
            std::vector<double> z = v.many(m.nPlay, -2.0, 2.0), expectedZ = z;
            const std::vector<double> y = v.many(N, -3.0, 3.0);
            std::vector<double> got(N), expected(N);
            powcreep::compensateSamples(N, m.dt, m.r.data(), m.w.data(), m.b, m.p, m.nPlay, z.data(), y.data(),
                                        got.data(), path);
            reference::powcreep::compensateSamples(N, m.dt, m.r.data(), m.w.data(), m.b, m.p, m.nPlay, expectedZ.data(),
                                                   y.data(), expected.data());
            const std::string label =
                "trial " + std::to_string(trial) + ": nPlay " + std::to_string(m.nPlay) + " p " + std::to_string(m.p);
            ASSERT_TRUE(sameBitsOrNaNs(got, expected)) << label << ": inputs";
            ASSERT_TRUE(sameBitsOrNaNs(z, expectedZ)) << label << ": state";
        }
    }
}

// The one classification both compensators share, on its own: first
// guesses at exactly e = +-r, NaN anywhere, zero and negative thresholds.
template <class V>
void expectPushSumsMatch(uint64_t seed)
{
    Values v(seed);
    for (int trial = 0; trial < 2000; ++trial) {
        v.pickKind();
        const count_t n = kPlayCounts[v.below(15)];
        const std::vector<double> r = v.many(n, -0.5, 2.0), w = v.many(n + 1, -1.0, 2.0), z = v.many(n, -2.0, 2.0);
        // Now and then a first guess exactly r above or below a state.
        double u0 = v.any(-3.0, 3.0);
        if (n != 0 && v.chance(30)) {
            const count_t k = count_t(v.below(n));
            u0 = v.chance(50) ? z[k] + r[k] : z[k] - r[k];
        }
        const play::PushSums got = play::pushSums<V>(r.data(), w.data(), z.data(), n, u0);
        const reference::PushSums expected = reference::pushSums(r.data(), w.data(), z.data(), n, u0);
        ASSERT_TRUE(sameBitsOrNaNs({got.rUp, got.wUp, got.rDown, got.wDown, got.zHold},
                                   {expected.rUp, expected.wUp, expected.rDown, expected.wDown, expected.zHold}))
            << "trial " << trial << ", " << n << " operators";
    }
}

TEST(KernelPaths, PushSumsMatchTheReference)
{
    expectPushSumsMatch<double>(31);
#if TOOLBOX_SIMD_X86
    expectPushSumsMatch<simd::Pair>(32);
    if (simd::fastestPath() == simd::Path::avx2) {
        struct Avx2 {
            __attribute__((target("avx2"))) static void run() { expectPushSumsMatch<simd::Quad>(33); }
        };
        Avx2::run();
    }
#endif
}

// The log-creep kernels take 10^d from a table for d <= 22: the platform's
// pow must give exactly those values, as any pow that errs by less than
// one unit in the last place does. pow is called through a volatile
// pointer, so that the compiler cannot work the powers out itself.
TEST(KernelPaths, PowGivesTheExactPowersOfTenUpTo1e22)
{
    double (*volatile platformPow)(double, double) = pow;
    for (count_t d = 0; d < 23; ++d)
        EXPECT_TRUE(sameBits({platformPow(10.0, double(d))}, {logcreep::kExactPowersOfTen[d]})) << "10^" << d;
    volatile count_t beyond = 23;
    EXPECT_TRUE(sameBits({logcreep::powerOfTen(beyond)}, {platformPow(10.0, 23.0)}));
}

} // namespace
