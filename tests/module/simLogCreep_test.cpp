// simLogCreep through the host: the result, count conversion, which arrays
// are read, size limits, and agreement with the reference kernel.
#include "bits.hpp"
#include "logcreep_reference.hpp"
#include "moduletest.hpp"
#include "signatures.hpp"

#include <random>

using mexhost::Array;
using mexhost::doubles;
using mexhost::scalar;

namespace {

namespace in = signature::simLogCreep;

// ModuleTest needs a named array with static storage here, because a string literal cannot be a
// template argument.
constexpr char kModule[] = "simLogCreep";
using SimLogCreep = ModuleTest<kModule>;

TEST_F(SimLogCreep, ReturnsTheStateTrajectory)
{
    const mexhost::Outcome o = call(example());
    // A refused call leaves results[0] null, so the test must stop here rather than read it.
    ASSERT_FALSE(o.raised) << o.message;
    EXPECT_EQ(mxGetM(o.results[0].get()), 2u);
    EXPECT_EQ(mxGetN(o.results[0].get()), 2u);
    // Storage runs by column, one column per sample: the state goes from (2.0, 0.0) to (2.0,
    // 0.725).
    EXPECT_TRUE(sameBits(mexhost::values(o.results[0].get()), {2.0, 0.0, 2.0, 0.725}));
}

TEST_F(SimLogCreep, CountsAreTruncatedTowardZero)
{
    struct Case {
        double N;
        size_t columns;
    } cases[] = {{2.9, 2}, {1.0, 1}, {0.5, 0}, {-0.7, 0}};
    for (const Case &c : cases) {
        std::vector<Array> args = example();
        args[in::N] = scalar(c.N);
        const mexhost::Outcome o = call(args);
        ASSERT_FALSE(o.raised) << o.message;
        EXPECT_EQ(mxGetM(o.results[0].get()), 2u);
        EXPECT_EQ(mxGetN(o.results[0].get()), c.columns) << "N = " << c.N;
    }
}

// Empty arrays stand where nothing may be read; the stand-in runtime hands
// out no storage for them, so a read would fault.
TEST_F(SimLogCreep, ReadsOnlyTheArraysTheCountsNeed)
{
    // A huge decade count with no creep elements must not keep the call busy.
    const double hugeDecades = kTopOfCountRange;
    struct Case {
        const char *label;
        double N, nDec, nCreep;
        std::vector<int> empty;
        std::vector<double> x0;
        size_t rows, columns;
        std::vector<double> expected;
    } cases[] = {
        {"one sample: x0 only", 1, 1, 1, {in::R, in::A, in::U}, {7.0, -0.0}, 2, 1, {7.0, -0.0}},
        {"no samples: nothing", 0, 1, 1, {in::R, in::A, in::X0, in::U}, {}, 2, 0, {}},
        {"no decades: no creep thresholds", 2, 0, 1, {in::A}, {0.0}, 1, 2, {2.0, 2.0}},
        {"decades without creep elements", 2, hugeDecades, 0, {in::A}, {0.0}, 1, 2, {2.0, 2.0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<Array> args = example();
        args[in::N] = scalar(c.N);
        args[in::NDEC] = scalar(c.nDec);
        args[in::NCREEP] = scalar(c.nCreep);
        args[in::X0] = doubles(c.x0);
        for (int position : c.empty) args[position] = doubles({});
        const mexhost::Outcome o = call(args);
        ASSERT_FALSE(o.raised) << o.message;
        EXPECT_EQ(mxGetM(o.results[0].get()), c.rows);
        EXPECT_EQ(mxGetN(o.results[0].get()), c.columns);
        EXPECT_TRUE(sameBits(mexhost::values(o.results[0].get()), c.expected));
    }
}

// The largest count passes the count check: the refusal that follows is
// the length check's, which it reaches.
TEST_F(SimLogCreep, TopOfCountRangeReachesTheLengthCheck)
{
    std::vector<Array> args = example();
    args[in::NDEC] = scalar(0);
    args[in::NPLAY] = scalar(kTopOfCountRange);
    expectRefused(args, "MyToolbox:arg:length",
                  "Argument 3 (r) must hold at least " + std::to_string(count_t(kTopOfCountRange)) +
                      " elements (nPlay); it holds 1.");
}

TEST_F(SimLogCreep, StateLengthOverflowIsRefused)
{
    const double halfRange = double(kMaxCount / 2 + 1);
    std::vector<Array> args = example();
    args[in::NCREEP] = scalar(halfRange);
    args[in::NDEC] = scalar(2);
    expectRefused(args, "MyToolbox:arg:size", "nCreep*nDec is too large for this platform.");
    args[in::NDEC] = scalar(1);
    args[in::NPLAY] = scalar(halfRange);
    expectRefused(args, "MyToolbox:arg:size", "The state length nPlay + nDec*nCreep is too large for this platform.");
}

#ifdef _WIN32
// Positions in the result are 32-bit here, so a result that fits in memory
// can still be too large; on Linux such a result could not be backed by
// arguments at all.
TEST_F(SimLogCreep, ResultBeyond32BitPositionsIsRefused)
{
    const count_t M = 1 << 16, N = (1 << 15) + 1;
    std::vector<Array> args = example();
    args[in::N] = scalar(N);
    args[in::NPLAY] = scalar(M);
    args[in::NDEC] = scalar(0);
    args[in::R] = doubles(std::vector<double>(M, 1.0));
    args[in::X0] = doubles(std::vector<double>(M, 0.0));
    args[in::U] = doubles(std::vector<double>(N - 1, 0.0));
    expectRefused(args, "MyToolbox:arg:size",
                  "The 65536-by-32769 result has more elements than this platform can address.");
}
#endif

TEST_F(SimLogCreep, AgreesWithTheReferenceOnRandomModels)
{
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> value(-2.0, 2.0), positive(0.0, 1.0);
    for (int trial = 0; trial < 20; ++trial) {
        const count_t nPlay = rng() % 4, nDec = rng() % 4, nCreep = rng() % 3, N = 1 + rng() % 6;
        const count_t M = nPlay + nDec * nCreep;
        std::vector<double> r(nPlay), a(nCreep), x0(M), u(N - 1);
        for (double &x : r) x = positive(rng);
        for (double &x : a) x = positive(rng) / 4;
        for (double &x : x0) x = value(rng);
        for (double &x : u) x = value(rng);
        const double dt = 0.01 + positive(rng), tau = 0.1 + positive(rng);

        const mexhost::Outcome o =
            call(rows({{double(N)}, {dt}, r, a, {double(nDec)}, {tau}, {double(nPlay)}, {double(nCreep)}, x0, u}));
        ASSERT_FALSE(o.raised) << o.message;
        std::vector<double> expected(M * N);
        reference::logcreep::simulateStates(N, dt, r.data(), a.data(), nDec, tau, nPlay, nCreep, x0.data(), u.data(),
                                            expected.data());
        EXPECT_TRUE(sameBits(mexhost::values(o.results[0].get()), expected)) << "trial " << trial;
    }
}

} // namespace
