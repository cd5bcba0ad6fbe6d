// simLogCreep through the host: call counts, count conversion, argument
// checks, and agreement with the kernel.
#include "logcreep.hpp"
#include "bits.hpp"
#include "moduletest.hpp"

#include <cmath>
#include <limits>
#include <random>

using mexhost::Array;
using mexhost::doubles;
using mexhost::scalar;

namespace {

enum { IN_N, IN_DT, IN_R, IN_A, IN_NDEC, IN_TAU, IN_NPLAY, IN_NCREEP, IN_X0, IN_U, IN_COUNT };

class SimLogCreep : public ::testing::Test {
protected:
    // The two-sample example: nPlay = nDec = nCreep = 1.
    static std::vector<Array> example()
    {
        //           N    dt     r      a      nDec tau    nPlay nCreep x0      u
        return rows({{2}, {0.5}, {1.0}, {0.1}, {1}, {2.0}, {1},  {1},   {0, 0}, {3, 99}});
    }

    static mexhost::Outcome call(const std::vector<Array> &args, int nlhs = 1)
    {
        return callModule("simLogCreep", args, nlhs);
    }
};

TEST_F(SimLogCreep, ReturnsTheStateTrajectory)
{
    const mexhost::Outcome o = call(example());
    ASSERT_FALSE(o.raised) << o.message;
    EXPECT_EQ(mxGetM(o.results[0].get()), 2u);
    EXPECT_EQ(mxGetN(o.results[0].get()), 2u);
    EXPECT_TRUE(sameBits(mexhost::values(o.results[0].get()), {2.0, 0.0, 2.0, 0.725}));
}

TEST_F(SimLogCreep, CallCountsAreCheckedInputsFirst)
{
    expectCallCountsChecked(loadedModule("simLogCreep"), example(), "Error! 10 Input required.");
}

TEST_F(SimLogCreep, CountsAreTruncatedTowardZero)
{
    struct Case { double N; size_t columns; } cases[] = {{2.9, 2}, {1.0, 1}, {0.5, 0}, {-0.7, 0}};
    for (const Case &c : cases) {
        std::vector<Array> args = example();
        args[IN_N] = scalar(c.N);
        const mexhost::Outcome o = call(args);
        ASSERT_FALSE(o.raised) << o.message;
        EXPECT_EQ(mxGetM(o.results[0].get()), 2u);
        EXPECT_EQ(mxGetN(o.results[0].get()), c.columns) << "N = " << c.N;
    }
}

TEST_F(SimLogCreep, OneSampleReadsOnlyTheInitialState)
{
    std::vector<Array> args = example();
    args[IN_N] = scalar(1);
    args[IN_R] = doubles({});
    args[IN_A] = doubles({});
    args[IN_U] = doubles({});
    args[IN_X0] = doubles({7.0, -0.0});
    const mexhost::Outcome o = call(args);
    ASSERT_FALSE(o.raised) << o.message;
    EXPECT_TRUE(sameBits(mexhost::values(o.results[0].get()), {7.0, -0.0}));
}

TEST_F(SimLogCreep, NoSamplesGiveAnEmptyResultAndReadNothing)
{
    std::vector<Array> args = example();
    args[IN_N] = scalar(0);
    for (int i : {IN_R, IN_A, IN_X0, IN_U}) args[i] = doubles({});
    const mexhost::Outcome o = call(args);
    ASSERT_FALSE(o.raised) << o.message;
    EXPECT_EQ(mxGetM(o.results[0].get()), 2u);
    EXPECT_EQ(mxGetN(o.results[0].get()), 0u);
}

TEST_F(SimLogCreep, BadCountsAreRefused)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { int position; double value; const char *got; } cases[] = {
        {IN_N, std::nan(""), "nan"},       {IN_N, -1.0, "-1"},
        {IN_NDEC, inf, "inf"},             {IN_NPLAY, -inf, "-inf"},
        {IN_NCREEP, 18446744073709551616.0, "1.8446744073709552e+19"},
        {IN_NCREEP, kBeyondCountRange, kBeyondCountRangeText},
    };
    const char *names[IN_COUNT] = {"N", "dt", "r", "a", "nDec", "tau", "nPlay", "nCreep", "x0", "u"};
    for (const Case &c : cases) {
        std::vector<Array> args = example();
        args[c.position] = scalar(c.value);
        expectError(call(args), "MyToolbox:arg:count",
                    "Argument " + std::to_string(c.position + 1) + " (" + names[c.position] +
                        ") must be a finite count from 0 to " + kMaxCountText + "; got " + c.got + ".");
    }
}

TEST_F(SimLogCreep, TopOfCountRangeIsAccepted)
{
    std::vector<Array> args = example();
    args[IN_NDEC] = scalar(0);
    args[IN_NPLAY] = scalar(kTopOfCountRange);
    expectError(call(args), "MyToolbox:arg:length",
                "Argument 3 (r) must hold at least " + std::to_string(count_t(kTopOfCountRange)) +
                    " elements (nPlay); it holds 1.");
}

TEST_F(SimLogCreep, ArraysMustBeRealFullDouble)
{
    expectArrayKindsRefused(loadedModule("simLogCreep"), example(), {IN_R, IN_A, IN_X0, IN_U});
}

TEST_F(SimLogCreep, ShortArraysAreRefused)
{
    struct Case { int position; size_t length; const char *message; } cases[] = {
        {IN_R, 0, "Argument 3 (r) must hold at least 1 elements (nPlay); it holds 0."},
        {IN_A, 0, "Argument 4 (a) must hold at least 1 elements (nCreep); it holds 0."},
        {IN_X0, 1, "Argument 9 (x0) must hold at least 2 elements (nPlay + nDec*nCreep); it holds 1."},
        {IN_U, 0, "Argument 10 (u) must hold at least 1 elements (N - 1); it holds 0."},
    };
    for (const Case &c : cases) {
        std::vector<Array> args = example();
        args[c.position] = doubles(std::vector<double>(c.length, 0.0));
        expectError(call(args), "MyToolbox:arg:length", c.message);
    }
}

TEST_F(SimLogCreep, CreepThresholdsAreNotNeededWithoutDecades)
{
    std::vector<Array> args = example();
    args[IN_NDEC] = scalar(0);
    args[IN_A] = doubles({});
    args[IN_X0] = doubles({0.0});
    const mexhost::Outcome o = call(args);
    ASSERT_FALSE(o.raised) << o.message;
    EXPECT_TRUE(sameBits(mexhost::values(o.results[0].get()), {2.0, 2.0}));
}

TEST_F(SimLogCreep, DecadesWithoutCreepElementsCostNothing)
{
    // A huge decade count with no creep elements must not keep the call busy.
    std::vector<Array> args = example();
    args[IN_NDEC] = scalar(kTopOfCountRange);
    args[IN_NCREEP] = scalar(0);
    args[IN_X0] = doubles({0.0});
    const mexhost::Outcome o = call(args);
    ASSERT_FALSE(o.raised) << o.message;
    EXPECT_TRUE(sameBits(mexhost::values(o.results[0].get()), {2.0, 2.0}));
}

TEST_F(SimLogCreep, StateLengthOverflowIsRefused)
{
    const double halfRange = double(kMaxCount / 2 + 1);
    std::vector<Array> args = example();
    args[IN_NCREEP] = scalar(halfRange);
    args[IN_NDEC] = scalar(2);
    expectError(call(args), "MyToolbox:arg:size", "nCreep*nDec is too large for this platform.");
    args[IN_NDEC] = scalar(1);
    args[IN_NPLAY] = scalar(halfRange);
    expectError(call(args), "MyToolbox:arg:size",
                "The state length nPlay + nDec*nCreep is too large for this platform.");
}

#ifdef _WIN32
// Positions in the result are 32-bit here, so a result that fits in memory
// can still be too large; on Linux such a result could not be backed by
// arguments at all.
TEST_F(SimLogCreep, ResultBeyond32BitPositionsIsRefused)
{
    const count_t M = 1 << 16, N = (1 << 15) + 1;
    std::vector<Array> args = example();
    args[IN_N] = scalar(N);
    args[IN_NPLAY] = scalar(M);
    args[IN_NDEC] = scalar(0);
    args[IN_R] = doubles(std::vector<double>(M, 1.0));
    args[IN_X0] = doubles(std::vector<double>(M, 0.0));
    args[IN_U] = doubles(std::vector<double>(N - 1, 0.0));
    expectError(call(args), "MyToolbox:arg:size",
                "The 65536-by-32769 result has more elements than this platform can address.");
}
#endif

TEST_F(SimLogCreep, AgreesWithTheKernelOnRandomModels)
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
        logcreep::eulerC(N, dt, r.data(), a.data(), nDec, tau, nPlay, nCreep, x0.data(), u.data(),
                         expected.data());
        EXPECT_TRUE(sameBits(mexhost::values(o.results[0].get()), expected)) << "trial " << trial;
    }
}

#ifndef _WIN32
// Windows modules export mexFunction alone (checked by their PE contract).
TEST_F(SimLogCreep, ReportsItsApiVersion)
{
    using Query = void (*)(uint32_t *, uint32_t *);
    auto query = reinterpret_cast<Query>(loadedModule("simLogCreep").symbol("mexfilerequiredapiversion"));
    ASSERT_NE(query, nullptr);
    uint32_t release = 1, api = 1;
    query(&release, &api);
    EXPECT_EQ(release, 131450u);
    EXPECT_EQ(api, 0u);
}
#endif

} // namespace
