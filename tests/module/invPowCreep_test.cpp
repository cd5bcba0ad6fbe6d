// invPowCreep through the host: the in-place state, continuation across
// calls, which arrays are read, count limits, and agreement with the
// reference kernels.
#include "bits.hpp"
#include "moduletest.hpp"
#include "powcreep_reference.hpp"
#include "signatures.hpp"

#include <random>

using mexhost::Array;
using mexhost::doubles;
using mexhost::scalar;

namespace {

namespace in = signature::invPowCreep;

// The fixture takes this name as a template argument, which must be an array with static storage;
// a string literal could not stand there.
constexpr char kModule[] = "invPowCreep";
using InvPowCreep = ModuleTest<kModule>;

// The module writes its final state into the argument itself, so this reads the arguments and not
// a result. Before a call it gives the initial state, afterwards the final one.
std::vector<double> stateOf(const std::vector<Array> &args)
{
    return mexhost::values(args[in::Z].get());
}

TEST_F(InvPowCreep, ReturnsTheInputsAndLeavesTheFinalState)
{
    // With r = 1, w = [1, 1] and z = 0, the input 2 moves the operator to 2 - 1 = 1, and 1*2 + 1*1
    // gives the desired 3. With b = 0 nothing drifts, so the second sample repeats the first.
    const std::vector<Array> args = example();
    const mexhost::Outcome o = call(args);
    ASSERT_FALSE(o.raised) << o.message;
    EXPECT_EQ(mxGetM(o.results[0].get()), 1u);
    EXPECT_EQ(mxGetN(o.results[0].get()), 2u);
    EXPECT_TRUE(sameBits(mexhost::values(o.results[0].get()), {2.0, 2.0}));
    EXPECT_TRUE(sameBits(stateOf(args), {1.0}));
}

// Empty arrays stand where nothing may be read; the stand-in runtime hands
// out no storage for them, so a read would fault.
TEST_F(InvPowCreep, ReadsOnlyTheArraysTheCountsNeed)
{
    {
        SCOPED_TRACE("no samples: nothing is read, the state stays");
        std::vector<Array> args = example();
        args[in::N] = scalar(0);
        for (int position : {in::R, in::W, in::Y}) args[position] = doubles({});
        // Negative zero differs from 0.0 in its sign bit alone, so a comparison of bits also
        // notices a state rewritten as positive zero.
        args[in::Z] = doubles({-0.0});
        const mexhost::Outcome o = call(args);
        ASSERT_FALSE(o.raised) << o.message;
        EXPECT_EQ(mxGetM(o.results[0].get()), 1u);
        EXPECT_EQ(mxGetN(o.results[0].get()), 0u);
        EXPECT_TRUE(sameBits(stateOf(args), {-0.0}));
    }
    {
        SCOPED_TRACE("no operators: y/w[0], with -0.0 giving +0.0");
        std::vector<Array> args = example();
        args[in::N] = scalar(3);
        args[in::NPLAY] = scalar(0);
        args[in::R] = doubles({});
        args[in::Z] = doubles({});
        args[in::W] = doubles({2.0});
        // Without operators w needs just its first element: 3/2 = 1.5 and 1/2 = 0.5. A plain
        // division would keep the sign of -0.0, but positive zero is expected.
        args[in::Y] = doubles({3.0, -0.0, 1.0});
        const mexhost::Outcome o = call(args);
        ASSERT_FALSE(o.raised) << o.message;
        EXPECT_TRUE(sameBits(mexhost::values(o.results[0].get()), {1.5, 0.0, 0.5}));
    }
}

// nPlay indexes operators with a signed 32-bit integer.
TEST_F(InvPowCreep, OperatorCountsBeyondThirtyTwoBitsAreRefused)
{
    // Each message is matched in full. Cut to 32 bits, 2^32 would become 0 and pass for a model
    // without operators, hence a case of its own beside 2^31.
    struct Case {
        double nPlay;
        const char *id;
        std::string message;
    } cases[] = {
#ifdef _WIN32
        // The count range itself ends at 2^31 - 1 here.
        {2147483648.0, "MyToolbox:arg:count",
         "Argument 7 (nPlay) must be a finite count from 0 to 2147483647; got 2147483648."},
#else
        {2147483648.0, "MyToolbox:arg:size", "Argument 7 (nPlay) is 2147483648; at most 2147483647 is supported."},
        {4294967296.0, "MyToolbox:arg:size", "Argument 7 (nPlay) is 4294967296; at most 2147483647 is supported."},
#endif
        // The largest count that passes is then checked against the arrays.
        {2147483647.0, "MyToolbox:arg:length",
         "Argument 3 (r) must hold at least 2147483647 elements (nPlay); it holds 1."},
    };
    for (const Case &c : cases) {
        std::vector<Array> args = example();
        args[in::NPLAY] = scalar(c.nPlay);
        // This also requires that no scratch was obtained, so a huge count has to be refused
        // before memory is sized by it.
        expectRefused(args, c.id, c.message);
    }
}

// The input is still divided by w[0] when nPlay is 0, so w needs 0 + 1 = 1 element while r and z
// need none.
TEST_F(InvPowCreep, NoOperatorsStillNeedTheLinearGain)
{
    std::vector<Array> args = example();
    args[in::NPLAY] = scalar(0);
    args[in::W] = doubles({});
    expectRefused(args, "MyToolbox:arg:length",
                  "Argument 4 (w) must hold at least 1 elements (nPlay + 1); it holds 0.");
}

// Values lie from low up to but not including high. With n = 0 the result is empty and the
// generator does not advance.
std::vector<double> randomValues(std::mt19937_64 &rng, size_t n, double low, double high)
{
    std::uniform_real_distribution<double> dist(low, high);
    std::vector<double> v(n);
    for (double &x : v) x = dist(rng);
    return v;
}

// Thresholds and weights stay positive, while b runs from -0.45 to 0.5, so drift of both signs
// occurs.
std::vector<Array> randomCall(std::mt19937_64 &rng, count_t nPlay, const std::vector<double> &y)
{
    std::uniform_real_distribution<double> positive(0.05, 1.0);
    // The rows follow the module's argument order. Braced lists are evaluated left to right, so
    // the order of the random draws is fixed too.
    return rows({{double(y.size())},
                 {positive(rng) / 10},
                 randomValues(rng, nPlay, 0.05, 1.0),
                 randomValues(rng, nPlay + 1, 0.1, 1.0),
                 {positive(rng) - 0.5},
                 {0.5 + 2 * positive(rng)},
                 {double(nPlay)},
                 randomValues(rng, nPlay, -1.0, 1.0),
                 y});
}

TEST_F(InvPowCreep, AgreesWithTheReferenceOnRandomModels)
{
    std::mt19937_64 rng(23);
    for (int trial = 0; trial < 20; ++trial) {
        // Zero to four operators, and below zero to seven samples, so empty models and empty calls
        // can come up as well.
        const count_t nPlay = rng() % 5;
        std::vector<Array> args = randomCall(rng, nPlay, randomValues(rng, rng() % 8, -3.0, 3.0));
        const std::vector<double> y = mexhost::values(args[in::Y].get());
        // Copy the state before the call: the reference advances z in place, and the module then
        // overwrites the original in args.
        std::vector<double> z = stateOf(args), u(y.size());
        reference::powcreep::compensateSamples(y.size(), mxGetScalar(args[in::DT].get()), mxGetPr(args[in::R].get()),
                                               mxGetPr(args[in::W].get()), mxGetScalar(args[in::B].get()),
                                               mxGetScalar(args[in::P].get()), nPlay, z.data(), y.data(), u.data());
        const mexhost::Outcome o = call(args);
        ASSERT_FALSE(o.raised) << o.message;
        EXPECT_TRUE(sameBits(mexhost::values(o.results[0].get()), u)) << "trial " << trial;
        EXPECT_TRUE(sameBits(stateOf(args), z)) << "trial " << trial;
    }
}

// Passing the state array on from one call to the next continues the
// sequence exactly, drift included.
TEST_F(InvPowCreep, TwoCallsPassingTheStateOnEqualOneCall)
{
    std::mt19937_64 rng(5);
    const std::vector<double> y = randomValues(rng, 20, -3.0, 3.0);
    const std::vector<Array> model = randomCall(rng, 4, y);
    auto freshCall = [&](std::vector<double>::const_iterator from, std::vector<double>::const_iterator to) {
        // Each call changes its state argument, so it gets its own copy of the model; otherwise
        // later calls would start from a moved state.
        std::vector<Array> args = copies(model);
        args[in::N] = scalar(double(to - from));
        args[in::Y] = doubles({from, to});
        return args;
    };
    const std::vector<Array> whole = freshCall(y.begin(), y.end());
    const mexhost::Outcome once = call(whole);
    ASSERT_FALSE(once.raised) << once.message;

    // Splits 0 and 20 leave one of the calls without samples, which must pass the state through
    // unchanged; 7 gives calls of 7 and 13 samples.
    for (size_t split : {0, 1, 7, 20}) {
        const std::vector<Array> head = freshCall(y.begin(), y.begin() + split);
        const std::vector<Array> tail = freshCall(y.begin() + split, y.end());
        const mexhost::Outcome first = call(head);
        std::vector<const mxArray *> tailArgs = mexhost::view(tail);
        // The second call continues in the first call's array, so head ends up holding the final
        // state and tail's own copy goes unused. The first call must have run by then.
        tailArgs[in::Z] = head[in::Z].get();
        const mexhost::Outcome second = call(tailArgs);
        ASSERT_FALSE(first.raised || second.raised);
        std::vector<double> u = mexhost::values(first.results[0].get());
        const std::vector<double> rest = mexhost::values(second.results[0].get());
        u.insert(u.end(), rest.begin(), rest.end());
        EXPECT_TRUE(sameBits(u, mexhost::values(once.results[0].get()))) << "split at " << split;
        EXPECT_TRUE(sameBits(stateOf(head), stateOf(whole))) << "split at " << split;
    }
}

} // namespace
