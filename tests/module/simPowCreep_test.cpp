// simPowCreep through the host: the result, count conversion, which arrays
// are read, and agreement with the reference kernel.
#include "bits.hpp"
#include "moduletest.hpp"
#include "powcreep_reference.hpp"
#include "signatures.hpp"

#include <algorithm>
#include <random>

using mexhost::Array;
using mexhost::doubles;
using mexhost::scalar;

namespace {

namespace in = signature::simPowCreep;

// Each test passes a list of arguments to the built module and checks the returned matrix, which
// has nPlay rows and one column per sample. Most start from the fixture's example arguments and
// replace single positions; the random test builds the whole list in signature order. Values are
// compared bit for bit, with no tolerance.
constexpr char kModule[] = "simPowCreep";
using SimPowCreep = ModuleTest<kModule>;

TEST_F(SimPowCreep, ReturnsTheStateTrajectory)
{
    const mexhost::Outcome o = call(example());
    // A refused call leaves its first result null, so the test must stop here before the size and
    // value checks dereference it.
    ASSERT_FALSE(o.raised) << o.message;
    EXPECT_EQ(mxGetM(o.results[0].get()), 1u);
    EXPECT_EQ(mxGetN(o.results[0].get()), 3u);
    EXPECT_TRUE(sameBits(mexhost::values(o.results[0].get()), {0.0, 1.5, -8.5}));
}

TEST_F(SimPowCreep, CountsAreTruncatedTowardZero)
{
    struct Case {
        int position;
        double value;
        size_t rows, columns;
    } cases[] = {
        {in::N, 3.9, 1, 3}, {in::N, 0.5, 1, 0}, {in::N, -0.7, 1, 0}, {in::NPLAY, 1.99, 1, 3}, {in::NPLAY, 0.3, 0, 3},
    };
    for (const Case &c : cases) {
        // Fresh arguments for each case, so a changed count does not carry over into the next one.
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
    // 2^48 - 1 columns, the most a result may have, or as many as the
    // platform's count type holds.
    const double huge = std::min(281474976710655.0, double(kMaxCount));
    struct Case {
        const char *label;
        double N, nPlay;
        std::vector<int> empty;
        size_t rows;
        // Held as a double like the count passed in; whole numbers up to 2^48 - 1 are exact in a
        // double, so the equality check below is too.
        double columns;
        std::vector<double> expected;
    } cases[] = {
        {"one sample: x0 only", 1, 1, {in::R, in::U}, 1, 1, {0.0}},
        {"no samples: nothing", 0, 1, {in::R, in::X0, in::U}, 1, 0, {}},
        {"no operators: nothing", 3, 0, {in::R, in::X0, in::U}, 0, 3, {}},
        {"no operators, huge N", huge, 0, {in::R, in::X0, in::U}, 0, huge, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<Array> args = example();
        args[in::N] = scalar(c.N);
        args[in::NPLAY] = scalar(c.nPlay);
        for (int position : c.empty) args[position] = doubles({});
        const mexhost::Outcome o = call(args);
        ASSERT_FALSE(o.raised) << o.message;
        EXPECT_EQ(mxGetM(o.results[0].get()), c.rows);
        EXPECT_EQ(double(mxGetN(o.results[0].get())), c.columns);
        EXPECT_TRUE(sameBits(mexhost::values(o.results[0].get()), c.expected));
    }
}

TEST_F(SimPowCreep, AgreesWithTheReferenceOnRandomModels)
{
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> value(-2.0, 2.0), positive(0.05, 1.0);
    for (int trial = 0; trial < 20; ++trial) {
        // N is at least 1, which keeps the input length N - 1 from going below zero; nPlay may be
        // 0, which compares two empty results.
        const count_t nPlay = rng() % 5, N = 1 + rng() % 6;
        std::vector<double> r(nPlay), x0(nPlay), u(N - 1);
        for (double &x : r) x = positive(rng);
        for (double &x : x0) x = value(rng);
        for (double &x : u) x = value(rng);
        // The exponent p falls between 0.6 and 2.5, on both sides of 1, and b may take either
        // sign.
        const double dt = positive(rng) / 10, b = value(rng), p = 0.5 + 2 * positive(rng);

        const mexhost::Outcome o = call(rows({{double(N)}, {dt}, r, {b}, {p}, {double(nPlay)}, x0, u}));
        ASSERT_FALSE(o.raised) << o.message;
        std::vector<double> expected(nPlay * N);
        reference::powcreep::simulateStates(N, dt, r.data(), b, p, nPlay, x0.data(), u.data(), expected.data());
        // Exact agreement depends on the order of floating-point operations, so regrouping a sum
        // in just one of the kernels can fail here.
        EXPECT_TRUE(sameBits(mexhost::values(o.results[0].get()), expected)) << "trial " << trial;
    }
}

} // namespace
