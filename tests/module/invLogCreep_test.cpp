// invLogCreep through the host: in-place state, continuation across calls,
// argument checks that leave the state untouched.
#include "bits.hpp"
#include "moduletest.hpp"

#include <random>

using mexhost::Array;
using mexhost::doubles;
using mexhost::scalar;

namespace {

enum { IN_N, IN_DT, IN_R, IN_A, IN_W, IN_C, IN_NDEC, IN_TAU, IN_NPLAY, IN_NCREEP, IN_STATE, IN_Y, IN_COUNT };

// One play operator and one decade of one creep element, two samples.
std::vector<Array> example()
{
    //           N    dt     r      a      w           c      nDec tau    nPlay nCreep state        y
    return rows({{2}, {0.1}, {0.5}, {0.1}, {1.0, 0.5}, {0.8}, {1}, {1.0}, {1},  {1},   {0.2, -0.1}, {1.0, 1.5}});
}

mexhost::Outcome call(const std::vector<Array> &args, int nlhs = 1)
{
    return callModule("invLogCreep", args, nlhs);
}

std::vector<double> stateOf(const std::vector<Array> &args) { return mexhost::values(args[IN_STATE].get()); }

TEST(InvLogCreep, UpdatesTheStateInPlaceAndContinuesFromIt)
{
    //                              N    dt     r      a   w           c   nDec tau    nPlay nCreep state  y
    std::vector<Array> args = rows({{1}, {0.1}, {1.0}, {}, {1.0, 1.0}, {}, {0}, {1.0}, {1},  {0},   {0.0}, {3.0}});
    for (int call_ = 0; call_ < 2; ++call_) {
        const mexhost::Outcome o = call(args);
        ASSERT_FALSE(o.raised) << o.message;
        EXPECT_EQ(mxGetM(o.results[0].get()), 1u);
        EXPECT_TRUE(sameBits(mexhost::values(o.results[0].get()), {2.0}));
        EXPECT_TRUE(sameBits(stateOf(args), {1.0}));
    }
}

TEST(InvLogCreep, SplitCallsEqualOneCall)
{
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    std::vector<double> y(10);
    for (double &v : y) v = value(rng);
    auto run = [](std::vector<double> state, const std::vector<std::vector<double>> &pieces) {
        std::vector<double> u;
        std::vector<Array> args = example();
        args[IN_STATE] = doubles(state);
        for (const std::vector<double> &piece : pieces) {
            args[IN_N] = scalar(double(piece.size()));
            args[IN_Y] = doubles(piece);
            const mexhost::Outcome o = call(args);
            EXPECT_FALSE(o.raised) << o.message;
            const std::vector<double> part = mexhost::values(o.results[0].get());
            u.insert(u.end(), part.begin(), part.end());
        }
        const std::vector<double> final = stateOf(args);
        u.insert(u.end(), final.begin(), final.end()); // results, then the final state
        return u;
    };
    const std::vector<double> start = {0.3, -0.2};
    EXPECT_TRUE(sameBits(run(start, {{y.begin(), y.begin() + 4}, {y.begin() + 4, y.end()}}), run(start, {y})));
}

TEST(InvLogCreep, NoSamplesReadNothingAndKeepTheState)
{
    std::vector<Array> args = example();
    args[IN_N] = scalar(0.7);
    for (int i : {IN_R, IN_A, IN_W, IN_C, IN_Y}) args[i] = doubles({});
    const mexhost::Outcome o = call(args);
    ASSERT_FALSE(o.raised) << o.message;
    EXPECT_EQ(mxGetM(o.results[0].get()), 1u);
    EXPECT_EQ(mxGetN(o.results[0].get()), 0u);
    EXPECT_TRUE(sameBits(stateOf(args), {0.2, -0.1}));
}

TEST(InvLogCreep, CreepThresholdsAreNotNeededWithoutDecades)
{
    std::vector<Array> args = example();
    args[IN_NDEC] = scalar(0);
    args[IN_A] = doubles({});
    args[IN_STATE] = doubles({0.2});
    const mexhost::Outcome o = call(args);
    ASSERT_FALSE(o.raised) << o.message;
    EXPECT_EQ(mxGetN(o.results[0].get()), 2u);
}

TEST(InvLogCreep, CallCountsAreCheckedInputsFirst)
{
    expectCallCountsChecked(loadedModule("invLogCreep"), example(), "Error! 12 Input required.");
}

TEST(InvLogCreep, BadArgumentsLeaveTheStateUntouched)
{
    const std::vector<double> kept = {0.2, -0.1};
    struct Case { int position; Array value; const char *id; std::string message; };
    Case cases[] = {
        {IN_N, scalar(-1), "MyToolbox:arg:count",
         "Argument 1 (N) must be a finite count from 0 to " + kMaxCountText + "; got -1."},
        {IN_R, doubles({}), "MyToolbox:arg:length",
         "Argument 3 (r) must hold at least 1 elements (nPlay); it holds 0."},
        {IN_A, doubles({}), "MyToolbox:arg:length",
         "Argument 4 (a) must hold at least 1 elements (nCreep); it holds 0."},
        {IN_W, doubles({1.0}), "MyToolbox:arg:length",
         "Argument 5 (w) must hold at least 2 elements (nPlay + 1); it holds 1."},
        {IN_C, doubles({}), "MyToolbox:arg:length",
         "Argument 6 (c) must hold at least 1 elements (nCreep); it holds 0."},
        {IN_Y, doubles({1.0}), "MyToolbox:arg:length",
         "Argument 12 (y) must hold at least 2 elements (N); it holds 1."},
#ifdef _WIN32
        // Counts stop at 2^31 - 1 here, so it is the sum that overflows.
        {IN_NCREEP, scalar(2147483647.0), "MyToolbox:arg:size",
         "The state length nPlay + nDec*nCreep is too large for this platform."},
#else
        {IN_NCREEP, scalar(2147483648.0), "MyToolbox:arg:size",
         "The state length nPlay + nDec*nCreep is 2147483649; at most 2147483647 is supported."},
#endif
        {IN_C, mexhost::makeArray(MXHOST_DOUBLE, mxCOMPLEX, false, 1, 2), "MyToolbox:arg:type",
         "Argument 6 (c) must be a real, full double array; it is complex."},
    };
    for (Case &c : cases) {
        std::vector<Array> args = example();
        args[c.position] = std::move(c.value);
        SCOPED_TRACE(c.message);
        expectError(call(args), c.id, c.message);
        EXPECT_TRUE(sameBits(stateOf(args), kept));
    }
}

TEST(InvLogCreep, ArraysMustBeRealFullDouble)
{
    expectArrayKindsRefused(loadedModule("invLogCreep"), example(), {IN_R, IN_A, IN_W, IN_C, IN_STATE, IN_Y});
}

} // namespace
