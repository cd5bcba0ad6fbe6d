// simplexWeights through the host: the vertex numbers and weights on an
// exactly sized grid (so memcheck reports any read past an argument), the
// sums they give against simplexInterp's module for several V, one result
// or two, empty and zero-dimensional calls, and the grid checks beyond the
// shared gateway contract (gridfaults.hpp).
#include "bits.hpp"
#include "gridfaults.hpp"
#include "moduletest.hpp"
#include "signatures.hpp"

#include <cmath>
#include <limits>

using mexhost::Array;
using mexhost::doubles;

namespace {

namespace in = signature::simplexWeights;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// simplexInterp's module test grid: breakpoints 0, 1, 3 and 10, 20; vertex
// number g + 1 is (g mod 3, g div 3); bounds wider than the breakpoints in
// dimension 1.
const std::vector<double> kB = {0, 10, 1, 20, 3, kNaN};
const size_t kVertices = 6;

std::vector<Array> example(const std::vector<double> &points)
{
    std::vector<Array> args;
    args.push_back(doubles(2, 3, kB));
    args.push_back(doubles(2, 1, {2, 1}));
    args.push_back(doubles({0, 5}));
    args.push_back(doubles({3, 25}));
    args.push_back(doubles(2, points.size() / 2, points));
    return args;
}

constexpr char kModule[] = "simplexWeights";

struct Simplices {
    std::vector<double> G, W;
};

// A call that must succeed, with both results of rows-by-P and one scratch
// block released.
Simplices weigh(const std::vector<Array> &args, size_t rows, size_t P)
{
    const mexhost::Outcome o = callModule(kModule, args, 2);
    EXPECT_FALSE(o.raised) << o.message;
    if (o.raised) return {};
    EXPECT_EQ(o.mallocs, 1u);
    EXPECT_EQ(o.frees, o.mallocs);
    EXPECT_EQ(o.leakedBlocks, 0u);
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(mxGetM(o.results[r].get()), rows);
        EXPECT_EQ(mxGetN(o.results[r].get()), P);
    }
    return {mexhost::values(o.results[0].get()), mexhost::values(o.results[1].get())};
}

TEST(SimplexWeights, GivesEachPointsVerticesAndWeights)
{
    struct Case {
        const char *label;
        double x0, x1;
        std::vector<double> G, W; // W empty: out of domain
    } cases[] = {
        {"grid vertex", 0, 10, {1, 1, 1}, {1, 0, 0}},
        {"every coordinate at its last breakpoint", 3, 20, {6, 6, 6}, {1, 0, 0}},
        {"upper face of dimension 0", 3, 12.5, {3, 6, 6}, {0.75, 0.25, 0}},
        {"upper face of dimension 1", 2, 20, {5, 6, 6}, {0.5, 0.5, 0}},
        {"interior", 0.5, 17.5, {1, 4, 5}, {0.25, 0.25, 0.5}},
        {"equal normalised coordinates", 2, 15, {2, 2, 6}, {0.5, 0, 0.5}},
        {"inner breakpoint starts the next cell", 1, 12.5, {2, 5, 5}, {0.75, 0.25, 0}},
        {"just above an upper bound", 3.0000000000000004, 15, {0, 0, 0}, {}},
        {"in bounds, below the breakpoints", 1, 7, {0, 0, 0}, {}},
        {"NaN in a later dimension", 0.5, kNaN, {0, 0, 0}, {}},
        {"after points without a cell", 0.5, 17.5, {1, 4, 5}, {0.25, 0.25, 0.5}},
    };
    std::vector<double> X, G, W;
    for (const Case &c : cases) {
        X.insert(X.end(), {c.x0, c.x1});
        G.insert(G.end(), c.G.begin(), c.G.end());
        if (c.W.empty())
            W.insert(W.end(), 3, kNaN);
        else
            W.insert(W.end(), c.W.begin(), c.W.end());
    }
    const Simplices s = weigh(example(X), 3, std::size(cases));
    EXPECT_TRUE(sameBits(s.G, G));
    EXPECT_TRUE(sameBits(s.W, W));

    // With one result (or none asked for) only the vertex numbers are made;
    // the host has a slot for one result only, so memcheck reports a write
    // beyond it.
    for (int nlhs : {0, 1}) {
        const mexhost::Outcome o = callModule(kModule, example(X), nlhs);
        ASSERT_FALSE(o.raised) << o.message;
        EXPECT_TRUE(sameBits(mexhost::values(o.results[0].get()), G));
    }
}

// Summing weight times vertex value in order from +0.0, weights of 0 left
// out, gives simplexInterp's bits, for V with -0.0 and with NaN and Inf
// where no point reads them.
TEST(SimplexWeights, SumsGiveSimplexInterpsResult)
{
    std::vector<double> X;
    for (double x0 : {0.0, -0.0, 0.25, 1.0, 1.5, 2.0, 3.0})
        for (double x1 : {10.0, 12.5, 15.0, 17.5, 20.0}) X.insert(X.end(), {x0, x1});
    X.insert(X.end(), {-1, 15, 1, 22});
    const size_t P = X.size() / 2;
    const Simplices s = weigh(example(X), 3, P);
    const std::vector<std::vector<double>> values = {
        {0.1, -0.7, 1.3, 2.9, -3.1, 4.7},
        {-0.0, -0.0, -0.0, -0.0, -0.0, -0.0, 1e308, -1e308, 1e308, 3e-324, -5e-324, 1e-300},
    };
    for (const std::vector<double> &V : values) {
        const size_t Q = V.size() / kVertices;
        std::vector<Array> args = example(X);
        args.insert(args.begin() + signature::simplexInterp::V, doubles(kVertices, Q, V));
        const mexhost::Outcome o = callModule("simplexInterp", args);
        ASSERT_FALSE(o.raised) << o.message;
        std::vector<double> Y;
        for (size_t p = 0; p < P; ++p)
            for (size_t q = 0; q < Q; ++q) {
                double sum = 0.0;
                for (size_t k = 0; k < 3 && s.G[3 * p] != 0.0; ++k) {
                    const double w = s.W[k + 3 * p];
                    if (w != 0.0) sum = sum + w * V[size_t(s.G[k + 3 * p]) - 1 + q * kVertices];
                }
                Y.push_back(s.G[3 * p] == 0.0 ? 1e99 : sum);
            }
        EXPECT_TRUE(sameBits(mexhost::values(o.results[0].get()), Y));
    }
}

TEST(SimplexWeights, EmptyAndZeroDimensionalCalls)
{
    const Simplices none = weigh(example({}), 3, 0);
    EXPECT_TRUE(none.G.empty() && none.W.empty());

    std::vector<Array> args;
    args.push_back(doubles(0, 2, {}));
    args.push_back(doubles(0, 1, {}));
    args.push_back(doubles({}));
    args.push_back(doubles({}));
    args.push_back(doubles(0, 3, {}));
    const Simplices single = weigh(args, 1, 3);
    EXPECT_TRUE(sameBits(single.G, {1, 1, 1}));
    EXPECT_TRUE(sameBits(single.W, {1, 1, 1}));
}

TEST(SimplexWeights, IgnoresFurtherArguments)
{
    std::vector<Array> args = example({2, 15});
    args.push_back(doubles({99}));
    const Simplices s = weigh(args, 3, 1);
    EXPECT_TRUE(sameBits(s.G, {2, 2, 6}));
    EXPECT_TRUE(sameBits(s.W, {0.5, 0, 0.5}));
}

// The grid checks it shares with simplexInterp, at its own positions, and
// the vertex count, which no V bounds here.
TEST(SimplexWeights, InconsistentArgumentsAreRefused)
{
    expectGridFaults(kModule, {in::B, in::N, -1, in::L, in::U, in::X}, [] { return example({1, 20}); });
}

} // namespace
