// simPowCreep through the host: call counts, count conversion, argument
// checks, which arrays are read, and agreement with the kernel.
#include "powcreep.hpp"
#include "bits.hpp"
#include "moduletest.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using mexhost::Array;
using mexhost::doubles;
using mexhost::scalar;

namespace {

enum { IN_N, IN_DT, IN_R, IN_B, IN_P, IN_NPLAY, IN_X0, IN_U, IN_COUNT };

class SimPowCreep : public ::testing::Test {
protected:

    // The overshoot example: one operator whose drift carries it past the
    // input. u holds exactly N - 1 elements.
    static std::vector<Array> example()
    {
        std::vector<Array> args;
        args.push_back(scalar(3));              // N
        args.push_back(scalar(10.0));           // dt
        args.push_back(doubles({1.0}));         // r
        args.push_back(scalar(1.0));            // b
        args.push_back(scalar(2.0));            // p
        args.push_back(scalar(1));              // nPlay
        args.push_back(doubles({0.0}));         // x0
        args.push_back(doubles({0.5, 0.5}));    // u
        return args;
    }

    static mexhost::Outcome call(const std::vector<Array> &args) { return loadedModule("simPowCreep").call(1, mexhost::view(args)); }

};


TEST_F(SimPowCreep, ReturnsTheStateTrajectory)
{
    const mexhost::Outcome o = call(example());
    ASSERT_FALSE(o.raised) << o.message;
    EXPECT_EQ(mxGetM(o.results[0].get()), 1u);
    EXPECT_EQ(mxGetN(o.results[0].get()), 3u);
    EXPECT_TRUE(sameBits(mexhost::values(o.results[0].get()), {0.0, 1.5, -8.5}));
}

TEST_F(SimPowCreep, CallCountsAreCheckedInputsFirst)
{
    expectCallCountsChecked(loadedModule("simPowCreep"), example(), "Error! 8 Input required.");
}

TEST_F(SimPowCreep, CountsAreTruncatedTowardZero)
{
    struct Case { int position; double value; size_t rows, columns; } cases[] = {
        {IN_N, 3.9, 1, 3}, {IN_N, 0.5, 1, 0}, {IN_N, -0.7, 1, 0}, {IN_NPLAY, 1.99, 1, 3}, {IN_NPLAY, 0.3, 0, 3},
    };
    for (const Case &c : cases) {
        std::vector<Array> args = example();
        args[c.position] = scalar(c.value);
        const mexhost::Outcome o = call(args);
        ASSERT_FALSE(o.raised) << o.message;
        EXPECT_EQ(mxGetM(o.results[0].get()), c.rows) << c.value;
        EXPECT_EQ(mxGetN(o.results[0].get()), c.columns) << c.value;
    }
}

// Empty arrays stand where the counts say nothing is read; the stand-in
// runtime hands out no storage for them, so a read would fault.
TEST_F(SimPowCreep, ReadsOnlyTheArraysTheCountsNeed)
{
    // 2^53 columns, or as many as the platform's count type holds.
    const double huge = std::min(9007199254740992.0, double(kMaxCount));
    struct Case {
        const char *label;
        double N, nPlay;
        std::vector<int> empty;
        size_t rows;
        double columns;
        std::vector<double> expected;
    } cases[] = {
        {"one sample: x0 only", 1, 1, {IN_R, IN_U}, 1, 1, {0.0}},
        {"no samples: nothing", 0, 1, {IN_R, IN_X0, IN_U}, 1, 0, {}},
        {"no operators: nothing", 3, 0, {IN_R, IN_X0, IN_U}, 0, 3, {}},
        {"no operators, huge N", huge, 0, {IN_R, IN_X0, IN_U}, 0, huge, {}},
    };
    for (const Case &c : cases) {
        std::vector<Array> args = example();
        args[IN_N] = scalar(c.N);
        args[IN_NPLAY] = scalar(c.nPlay);
        for (int position : c.empty) args[position] = doubles({});
        const mexhost::Outcome o = call(args);
        ASSERT_FALSE(o.raised) << c.label << ": " << o.message;
        EXPECT_EQ(mxGetM(o.results[0].get()), c.rows) << c.label;
        EXPECT_EQ(double(mxGetN(o.results[0].get())), c.columns) << c.label;
        EXPECT_TRUE(sameBits(mexhost::values(o.results[0].get()), c.expected)) << c.label;
    }
}

TEST_F(SimPowCreep, BadCountsAreRefused)
{
    struct Case { int position; double value; std::string message; } cases[] = {
        {IN_N, std::nan(""), "Argument 1 (N) must be a finite count from 0 to " + kMaxCountText + "; got nan."},
        {IN_NPLAY, -1.0, "Argument 6 (nPlay) must be a finite count from 0 to " + kMaxCountText + "; got -1."},
    };
    for (const Case &c : cases) {
        std::vector<Array> args = example();
        args[c.position] = scalar(c.value);
        expectError(call(args), "MyToolbox:arg:count", c.message);
    }
}

TEST_F(SimPowCreep, ArraysMustBeRealFullDouble)
{
    expectArrayKindsRefused(loadedModule("simPowCreep"), example(), {IN_R, IN_X0, IN_U});
}

TEST_F(SimPowCreep, ShortArraysAreRefused)
{
    struct Case { int position; size_t length; const char *message; } cases[] = {
        {IN_R, 0, "Argument 3 (r) must hold at least 1 elements (nPlay); it holds 0."},
        {IN_X0, 0, "Argument 7 (x0) must hold at least 1 elements (nPlay); it holds 0."},
        {IN_U, 1, "Argument 8 (u) must hold at least 2 elements (N - 1); it holds 1."},
    };
    for (const Case &c : cases) {
        std::vector<Array> args = example();
        args[c.position] = doubles(std::vector<double>(c.length, 0.0));
        expectError(call(args), "MyToolbox:arg:length", c.message);
    }
}

TEST_F(SimPowCreep, AgreesWithTheKernelOnRandomModels)
{
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> value(-2.0, 2.0), positive(0.05, 1.0);
    for (int trial = 0; trial < 20; ++trial) {
        const count_t nPlay = rng() % 5, N = 1 + rng() % 6;
        std::vector<double> r(nPlay), x0(nPlay), u(N - 1);
        for (double &x : r) x = positive(rng);
        for (double &x : x0) x = value(rng);
        for (double &x : u) x = value(rng);
        const double dt = positive(rng) / 10, b = value(rng), p = 0.5 + 2 * positive(rng);

        std::vector<Array> args;
        for (const std::vector<double> &v :
             {std::vector<double>{double(N)}, {dt}, r, {b}, {p}, {double(nPlay)}, x0, u})
            args.push_back(doubles(v));
        const mexhost::Outcome o = call(args);
        ASSERT_FALSE(o.raised) << o.message;
        std::vector<double> expected(nPlay * N);
        powcreep::eulerC(N, dt, r.data(), b, p, nPlay, x0.data(), u.data(), expected.data());
        EXPECT_TRUE(sameBits(mexhost::values(o.results[0].get()), expected)) << "trial " << trial;
    }
}

} // namespace
