// simplexInterp through the host: the evaluation at the points that matter
// on an exactly sized grid (so memcheck reports any read past V), empty and
// zero-dimensional calls, scratch released, and the argument checks of its
// own beyond the shared gateway contract.
#include "bits.hpp"
#include "environment.hpp"
#include "moduletest.hpp"

#include <cmath>
#include <functional>
#include <limits>

using mexhost::Array;
using mexhost::doubles;

namespace {

enum { IN_B, IN_N, IN_V, IN_L, IN_U, IN_X, IN_COUNT };

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const double kOut = 1e99;

// Two dimensions: breakpoints 0, 1, 3 and 10, 20 (the third column of the
// second row is beyond its interval count and is never read). Vertex g is
// (g mod 3, g div 3). Bounds are the breakpoint range in dimension 0 and
// wider in dimension 1.
const std::vector<double> kB = {0, 10, 1, 20, 3, kNaN};
const std::vector<double> kV = {0.1,  -0.7, 1.3, 2.9,   -3.1, 4.7,   // output 0
                                -0.0, 0.3,  5.5, -1.25, 0.6,  -0.0}; // output 1
const size_t kVertices = 6;

// The two-dimensional example with the given points and vertex values.
std::vector<Array> example(const std::vector<double> &points, const std::vector<double> &V = kV)
{
    std::vector<Array> args;
    args.push_back(doubles(2, 3, kB));
    args.push_back(doubles(2, 1, {2, 1}));
    args.push_back(doubles(kVertices, V.size() / kVertices, V));
    args.push_back(doubles({0, 5}));
    args.push_back(doubles({3, 25}));
    args.push_back(doubles(2, points.size() / 2, points));
    return args;
}

struct Term {
    double weight;
    size_t vertex;
};

// +0.0 plus each weight times the vertex value, in order.
std::vector<double> combine(const std::vector<Term> &terms, const std::vector<double> &V)
{
    std::vector<double> y;
    for (size_t q = 0; q < V.size() / kVertices; ++q) {
        double sum = 0.0;
        for (const Term &t : terms) sum = sum + t.weight * V[t.vertex + q * kVertices];
        y.push_back(sum);
    }
    return y;
}

constexpr char kModule[] = "simplexInterp";

class SimplexInterp : public ::testing::Test {
protected:
    // A call that must succeed and release every scratch block itself; an
    // empty result needs none.
    static std::vector<double> evaluate(const std::vector<Array> &args, size_t rows, size_t cols)
    {
        const mexhost::Outcome o = callModule(kModule, args);
        EXPECT_FALSE(o.raised) << o.message;
        if (o.raised) return {};
        EXPECT_EQ(o.mallocs, rows != 0 && cols != 0 ? 1u : 0u);
        EXPECT_EQ(o.frees, o.mallocs);
        EXPECT_EQ(o.leakedBlocks, 0u);
        EXPECT_EQ(mxGetM(o.results[0].get()), rows);
        EXPECT_EQ(mxGetN(o.results[0].get()), cols);
        return mexhost::values(o.results[0].get());
    }
};

TEST_F(SimplexInterp, EvaluatesEachPointOnItsSimplex)
{
    struct Case {
        const char *label;
        double x0, x1;
        std::vector<Term> terms; // empty: the out-of-domain value
    } cases[] = {
        {"grid vertex, -0.0 read as +0.0", 0, 10, {{1, 0}}},
        {"inner grid vertex", 1, 20, {{1, 4}}},
        {"every coordinate at its last breakpoint", 3, 20, {{1, 5}}},
        {"upper face of dimension 0", 3, 12.5, {{0.75, 2}, {0.25, 5}}},
        {"upper face of dimension 1", 2, 20, {{0.5, 4}, {0.5, 5}}},
        {"interior", 0.5, 17.5, {{0.25, 0}, {0.25, 3}, {0.5, 4}}},
        {"equal normalised coordinates", 2, 15, {{0.5, 1}, {0.5, 5}}},
        {"inner breakpoint starts the next cell", 1, 12.5, {{0.75, 1}, {0.25, 4}}},
        {"on the lower bound", 0, 15, {{0.5, 0}, {0.5, 3}}},
        {"just above an upper bound", 3.0000000000000004, 15, {}},
        {"just below a lower bound", -5e-324, 20, {}},
        {"in bounds, below the breakpoints", 1, 7, {}},
        {"in bounds, above the breakpoints", 1, 22, {}},
        {"NaN coordinate", kNaN, 15, {}},
        {"NaN in a later dimension", 0.5, kNaN, {}},
        {"after points without a cell", 0.5, 17.5, {{0.25, 0}, {0.25, 3}, {0.5, 4}}},
    };
    std::vector<double> X;
    for (const Case &c : cases) X.insert(X.end(), {c.x0, c.x1});
    const size_t P = std::size(cases);
    const std::vector<double> Y = evaluate(example(X), 2, P);
    ASSERT_EQ(Y.size(), 2 * P);
    for (size_t p = 0; p < P; ++p) {
        const std::vector<double> expected =
            cases[p].terms.empty() ? std::vector<double>{kOut, kOut} : combine(cases[p].terms, kV);
        EXPECT_TRUE(sameBits({Y.begin() + 2 * p, Y.begin() + 2 * p + 2}, expected)) << cases[p].label;
    }
}

// A large call runs on the machine's processors; how many CREEP_THREADS
// allows changes no bit, nor what the module allocates and frees.
TEST_F(SimplexInterp, LargeCallsGiveTheSameBitsOnAnyNumberOfThreads)
{
    const size_t P = 200003;
    std::vector<double> X(2 * P);
    for (size_t p = 0; p < P; ++p) {
        X[2 * p] = double(p % 1009) * (3.2 / 1009) - 0.1; // some beyond the bounds
        X[2 * p + 1] = 5 + double(p % 997) * (20.0 / 997);
    }
    const auto evaluateWith = [&](const char *threads) {
        setCreepThreads(threads);
        return evaluate(example(X), 2, P);
    };
    const std::vector<double> one = evaluateWith("1");
    for (const char *threads : {static_cast<const char *>(nullptr), "2", "7", "none"})
        EXPECT_TRUE(sameBits(evaluateWith(threads), one)) << "CREEP_THREADS " << (threads ? threads : "unset");
    evaluateWith(nullptr);
}

TEST_F(SimplexInterp, NonFiniteValuesAtUnusedOrZeroWeightVerticesAreIgnored)
{
    std::vector<double> V = kV;
    V[3] = kNaN; // vertex (0, 1): used by none of the points
    V[4] = kInf; // vertex (1, 1): weight exactly 0 at each point
    V[4 + kVertices] = -kInf;
    // At x0 = -0.0 the normalised coordinate is -0.0 and so is a weight.
    const std::vector<double> Y = evaluate(example({0, 10, -0.0, 10, 0.5, 10, 2, 10}, V), 2, 4);
    EXPECT_TRUE(sameBits(Y, {0.1, 0.0, 0.1, 0.0, 0.0 + 0.5 * 0.1 + 0.5 * -0.7, 0.0 + 0.5 * -0.0 + 0.5 * 0.3,
                             0.0 + 0.5 * -0.7 + 0.5 * 1.3, 0.0 + 0.5 * 0.3 + 0.5 * 5.5}));
}

// A cell wider than the largest double gives no finite position within
// it: its points have the out-of-domain value, while the last breakpoint
// above it is a cell of its own.
TEST_F(SimplexInterp, CellsWiderThanTheLargestDoubleGiveTheOutOfDomainValue)
{
    std::vector<Array> args;
    args.push_back(doubles(2, 2, {0, -1e308, 1, 1e308}));
    args.push_back(doubles(2, 1, {1, 1}));
    args.push_back(doubles(4, 1, {0, 1, 10, 11}));
    args.push_back(doubles({0, -1e308}));
    args.push_back(doubles({1, 1e308}));
    args.push_back(doubles(2, 3, {0.5, 0, 0.5, -1e308, 0.5, 1e308}));
    EXPECT_TRUE(sameBits(evaluate(args, 1, 3), {kOut, kOut, 0.0 + 0.5 * 10 + 0.5 * 11}));
}

// With one breakpoint per dimension every dimension of a point on the grid
// has normalised coordinate 0: the point takes the single vertex's values,
// at a cost that grows with n, however many dimensions there are.
TEST_F(SimplexInterp, ManyDimensionsOfOneBreakpointEach)
{
    const size_t n = 100000;
    std::vector<double> X(2 * n, 0.0);
    X[n + n / 2] = 1e-300; // point 1 leaves the grid in one dimension
    std::vector<Array> args;
    args.push_back(doubles(n, 1, std::vector<double>(n, 0.0)));
    args.push_back(doubles(n, 1, std::vector<double>(n, 0.0)));
    args.push_back(doubles(1, 2, {2.5, -0.0}));
    args.push_back(doubles(std::vector<double>(n, 0.0)));
    args.push_back(doubles(std::vector<double>(n, 1.0)));
    args.push_back(doubles(n, 2, X));
    EXPECT_TRUE(sameBits(evaluate(args, 2, 2), {2.5, 0.0, kOut, kOut}));
}

TEST_F(SimplexInterp, EmptyPointsOrOutputsGiveAnEmptyResult)
{
    std::vector<Array> args = example({});
    EXPECT_TRUE(evaluate(args, 2, 0).empty());
    args = example({1, 15, 2, 12});
    args[IN_V] = doubles(kVertices, 0, {});
    EXPECT_TRUE(evaluate(args, 0, 2).empty());
}

// With no dimension the grid is a single vertex: every point takes row 0 of
// V, added onto +0.0 as at any grid vertex.
TEST_F(SimplexInterp, ZeroDimensionsGiveTheFirstRowAtEveryPoint)
{
    std::vector<Array> args;
    args.push_back(doubles(0, 2, {}));
    args.push_back(doubles(0, 1, {}));
    args.push_back(doubles(2, 2, {-0.0, 7.0, 2.5, 8.0}));
    args.push_back(doubles({}));
    args.push_back(doubles({}));
    args.push_back(doubles(0, 3, {}));
    EXPECT_TRUE(sameBits(evaluate(args, 2, 3), {0.0, 2.5, 0.0, 2.5, 0.0, 2.5}));

    args[IN_V] = doubles(0, 2, {});
    expectRefused(kModule, args, "MyToolbox:arg:length",
                  "Argument 3 (V) must have at least 1 rows (one per grid vertex); it has 0.");
}

TEST_F(SimplexInterp, IgnoresFurtherArgumentsAndResultSlots)
{
    std::vector<Array> args = example({1, 20});
    args.push_back(doubles({99}));
    for (int nlhs : {0, 1, 2}) {
        const mexhost::Outcome o = callModule(kModule, args, nlhs);
        ASSERT_FALSE(o.raised) << o.message;
        EXPECT_TRUE(sameBits(mexhost::values(o.results[0].get()), {-3.1, 0.6}));
        for (size_t slot = 1; slot < o.results.size(); ++slot) EXPECT_EQ(o.results[slot], nullptr);
    }
}

TEST_F(SimplexInterp, InconsistentArgumentsAreRefused)
{
    struct Case {
        std::function<void(std::vector<Array> &)> change;
        const char *id;
        const char *message;
    } cases[] = {
        {[](auto &a) {
             a[IN_N] = doubles(2, 1, {2.5, 1});
         },
         "MyToolbox:arg:value", "Argument 2 (N) element 1 must be an integer from 0 to 2147483647; got 2.5."},
        {[](auto &a) {
             a[IN_N] = doubles(2, 1, {2, -1});
         },
         "MyToolbox:arg:value", "Argument 2 (N) element 2 must be an integer from 0 to 2147483647; got -1."},
        {[](auto &a) {
             a[IN_N] = doubles(2, 1, {kNaN, 1});
         },
         "MyToolbox:arg:value", "Argument 2 (N) element 1 must be an integer from 0 to 2147483647; got nan."},
        {[](auto &a) {
             a[IN_N] = doubles(2, 1, {2147483648.0, 1});
         },
         "MyToolbox:arg:value", "Argument 2 (N) element 1 must be an integer from 0 to 2147483647; got 2147483648."},
        {[](auto &a) {
             a[IN_N] = doubles(2, 1, {2, 3});
         },
         "MyToolbox:arg:length",
         "Argument 1 (B) must have at least 4 columns (1 + the largest element of N); it has 3."},
        {[](auto &a) {
             a[IN_B] = doubles(2, 3, {0, 10, 1, 20, 1, 0});
         },
         "MyToolbox:arg:value",
         "Argument 1 (B) row 1 must increase strictly over columns 1 to 3; column 3 holds 1 after 1."},
        {[](auto &a) {
             a[IN_B] = doubles(2, 3, {0, 10, 1, kNaN, 3, 0});
         },
         "MyToolbox:arg:value",
         "Argument 1 (B) row 2 must increase strictly over columns 1 to 2; column 2 holds nan after 10."},
        {[](auto &a) {
             a[IN_B] = doubles(2, 3, {0, 10, 1, 20, kInf, kNaN});
         },
         "MyToolbox:arg:value", "Argument 1 (B) row 1 column 3 must be finite; it holds inf."},
        {[](auto &a) {
             a[IN_B] = doubles(2, 3, {0, -kInf, 1, 20, 3, kNaN});
         },
         "MyToolbox:arg:value", "Argument 1 (B) row 2 column 1 must be finite; it holds -inf."},
        {[](auto &a) {
             a[IN_N] = doubles(2, 1, {2, 0});
             a[IN_B] = doubles(2, 3, {0, kNaN, 1, 20, 3, 0});
         },
         "MyToolbox:arg:value", "Argument 1 (B) row 2 column 1 must be finite; it holds nan."},
        {[](auto &a) {
             a[IN_B] = doubles({0, kInf});
             a[IN_N] = doubles({1});
             a[IN_V] = doubles(2, 1, {0, 1});
             a[IN_L] = doubles({0});
             a[IN_U] = doubles({kInf});
             a[IN_X] = doubles({5, 1e308});
         },
         "MyToolbox:arg:value", "Argument 1 (B) row 1 column 2 must be finite; it holds inf."},
        {[](auto &a) {
             a[IN_V] = doubles(5, 1, {1, 2, 3, 4, 5});
         },
         "MyToolbox:arg:length", "Argument 3 (V) must have at least 6 rows (one per grid vertex); it has 5."},
        {[](auto &a) { a[IN_L] = doubles({0}); }, "MyToolbox:arg:length",
         "Argument 4 (L) must hold at least 2 elements (the rows of N); it holds 1."},
        {[](auto &a) { a[IN_U] = doubles({}); }, "MyToolbox:arg:length",
         "Argument 5 (U) must hold at least 2 elements (the rows of N); it holds 0."},
        {[](auto &a) { a[IN_N] = doubles(2, 0, {}); }, "MyToolbox:arg:length",
         "Argument 2 (N) must hold at least 2 elements (one per row); it holds 0."},
        {[](auto &a) {
             a[IN_B] = doubles(3, 2, {0, 10, 0, 1, 20, 1});
         },
         "MyToolbox:arg:shape", "Argument 1 (B) must have 2 rows (the rows of N); it has 3."},
        {[](auto &a) {
             a[IN_X] = doubles({1, 20});
         },
         "MyToolbox:arg:shape", "Argument 6 (X) must have 2 rows (the rows of N); it has 1."},
        {[](auto &a) {
             a[IN_N] = doubles({2, 1});
         },
         "MyToolbox:arg:shape", "Argument 1 (B) must have 1 rows (the rows of N); it has 2."},
    };
    for (const Case &c : cases) {
        std::vector<Array> args = example({1, 20});
        c.change(args);
        expectRefused(kModule, args, c.id, c.message);
    }
}

// Sizes that signed 32-bit positions cannot reach, built from arrays with a
// zero dimension so that they take no memory.
TEST_F(SimplexInterp, CountsBeyondThirtyTwoBitPositionsAreRefused)
{
    const size_t big = size_t(1) << 31;
    auto empty = [](size_t m, size_t n) { return mexhost::makeArray(MXHOST_DOUBLE, mxREAL, false, m, n); };
    struct Case {
        std::function<void(std::vector<Array> &)> change;
        const char *message;
    } cases[] = {
        {[&](auto &a) { a[IN_B] = empty(0, big); },
         "The number of breakpoint columns (columns of argument 1, B) is 2147483648; at most 2147483647 is supported."},
        {[&](auto &a) { a[IN_V] = empty(big, 0); },
         "The number of vertex rows (rows of argument 3, V) is 2147483648; at most 2147483647 is supported."},
        {[&](auto &a) { a[IN_X] = empty(0, big); },
         "The number of points (columns of argument 6, X) is 2147483648; at most 2147483647 is supported."},
        {[&](auto &a) {
             a[IN_N] = empty(1 << 16, 0);
             a[IN_B] = empty(0, 1 << 15);
         },
         "The number of breakpoints (elements of argument 1, B) is 2147483648; at most 2147483647 is supported."},
        {[&](auto &a) {
             a[IN_N] = empty(1 << 16, 0);
             a[IN_X] = empty(0, 1 << 15);
         },
         "The number of coordinates (elements of argument 6, X) is 2147483648; at most 2147483647 is supported."},
        {[&](auto &a) {
             a[IN_V] = empty(0, 1 << 16);
             a[IN_X] = empty(0, 1 << 15);
         },
         "The number of results (outputs times points) is 2147483648; at most 2147483647 is supported."},
    };
    for (const Case &c : cases) {
        std::vector<Array> args = example({1, 20});
        c.change(args);
        expectRefused(kModule, args, "MyToolbox:arg:size", c.message);
    }
}

} // namespace
