// invLogCreep through the host: in-place state, continuation across calls,
// which arrays are read, and size limits that leave the state untouched.
#include "bits.hpp"
#include "moduletest.hpp"
#include "signatures.hpp"

#include <random>

using mexhost::Array;
using mexhost::doubles;
using mexhost::scalar;

namespace {

namespace in = signature::invLogCreep;

constexpr char kModule[] = "invLogCreep";
using InvLogCreep = ModuleTest<kModule>;

std::vector<double> stateOf(const std::vector<Array> &args)
{
    return mexhost::values(args[in::STATE].get());
}

TEST_F(InvLogCreep, UpdatesTheStateInPlaceAndContinuesFromIt)
{
    //                              N    dt     r      a   w           c   nDec tau    nPlay nCreep state  y
    std::vector<Array> args = rows({{1}, {0.1}, {1.0}, {}, {1.0, 1.0}, {}, {0}, {1.0}, {1}, {0}, {0.0}, {3.0}});
    for (int round = 0; round < 2; ++round) {
        const mexhost::Outcome o = call(args);
        ASSERT_FALSE(o.raised) << o.message;
        EXPECT_EQ(mxGetM(o.results[0].get()), 1u);
        EXPECT_TRUE(sameBits(mexhost::values(o.results[0].get()), {2.0}));
        EXPECT_TRUE(sameBits(stateOf(args), {1.0}));
    }
}

TEST_F(InvLogCreep, SplitCallsEqualOneCall)
{
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    std::vector<double> y(10);
    for (double &v : y) v = value(rng);
    // The results of the calls, then the final state.
    auto run = [](std::vector<double> state, const std::vector<std::vector<double>> &pieces) {
        std::vector<double> u;
        std::vector<Array> args = example();
        args[in::STATE] = doubles(state);
        for (const std::vector<double> &piece : pieces) {
            args[in::N] = scalar(double(piece.size()));
            args[in::Y] = doubles(piece);
            const mexhost::Outcome o = call(args);
            if (o.raised) ADD_FAILURE() << o.message;
            if (o.raised) return u;
            const std::vector<double> part = mexhost::values(o.results[0].get());
            u.insert(u.end(), part.begin(), part.end());
        }
        const std::vector<double> final = stateOf(args);
        u.insert(u.end(), final.begin(), final.end());
        return u;
    };
    const std::vector<double> start = {0.3, -0.2};
    EXPECT_TRUE(sameBits(run(start, {{y.begin(), y.begin() + 4}, {y.begin() + 4, y.end()}}), run(start, {y})));
}

// Empty arrays stand where nothing may be read; the stand-in runtime hands
// out no storage for them, so a read would fault.
TEST_F(InvLogCreep, ReadsOnlyTheArraysTheCountsNeed)
{
    {
        SCOPED_TRACE("no samples: nothing is read, the state stays");
        std::vector<Array> args = example();
        args[in::N] = scalar(0.7);
        for (int i : {in::R, in::A, in::W, in::C, in::Y}) args[i] = doubles({});
        const mexhost::Outcome o = call(args);
        ASSERT_FALSE(o.raised) << o.message;
        EXPECT_EQ(mxGetM(o.results[0].get()), 1u);
        EXPECT_EQ(mxGetN(o.results[0].get()), 0u);
        EXPECT_TRUE(sameBits(stateOf(args), {0.2, -0.1}));
    }
    {
        SCOPED_TRACE("no decades: no creep thresholds");
        std::vector<Array> args = example();
        args[in::NDEC] = scalar(0);
        args[in::A] = doubles({});
        args[in::STATE] = doubles({0.2});
        const mexhost::Outcome o = call(args);
        ASSERT_FALSE(o.raised) << o.message;
        EXPECT_EQ(mxGetN(o.results[0].get()), 2u);
    }
}

TEST_F(InvLogCreep, StateBeyondThirtyTwoBitPositionsIsRefused)
{
    std::vector<Array> args = example();
#ifdef _WIN32
    // Counts stop at 2^31 - 1 here, so it is the sum that overflows.
    args[in::NCREEP] = scalar(2147483647.0);
    expectRefused(args, "MyToolbox:arg:size", "The state length nPlay + nDec*nCreep is too large for this platform.");
#else
    args[in::NCREEP] = scalar(2147483648.0);
    expectRefused(args, "MyToolbox:arg:size",
                  "The state length nPlay + nDec*nCreep is 2147483649; at most 2147483647 is supported.");
#endif
}

} // namespace
