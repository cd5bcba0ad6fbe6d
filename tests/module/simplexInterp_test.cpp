// simplexInterp through the host: the evaluation at the points that matter
// on an exactly sized grid (so memcheck reports any read past V), empty and
// zero-dimensional calls, scratch released, and the grid checks beyond the
// shared gateway contract (gridfaults.hpp).
#include "bits.hpp"
#include "environment.hpp"
#include "gridfaults.hpp"
#include "moduletest.hpp"
#include "signatures.hpp"

#include <cmath>
#include <limits>

using mexhost::Array;
using mexhost::doubles;

namespace {

namespace in = signature::simplexInterp;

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
    args[in::V] = doubles(kVertices, 0, {});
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

    args[in::V] = doubles(0, 2, {});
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

// The grid checks it shares with simplexWeights, at its own positions.
TEST_F(SimplexInterp, InconsistentArgumentsAreRefused)
{
    expectGridFaults(kModule, {in::B, in::N, in::V, in::L, in::U, in::X}, [] { return example({1, 20}); });
}

} // namespace
