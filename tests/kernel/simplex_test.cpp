// Simplicial evaluator kernels against the one-dimensional closed form, a
// reference that walks the simplex one dimension at a time, and affine
// functions, which every simplicial interpolant reproduces; the vertex
// numbers and weights at the points that matter; on each path of the
// product kernel.
#include "simplex_grid.hpp"
#include "bits.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

using SimplexKernel = SimplexVariants;
INSTANTIATE_TEST_SUITE_P(Variants, SimplexKernel, testing::ValuesIn(kVariants), variantName);

// The outputs at each of the points (n coordinates each), every point
// evaluated in each of the four lanes of a group; all four must agree.
std::vector<std::vector<double>> evaluateEach(const Grid &g, const std::vector<std::vector<double>> &points,
                                              Variant variant)
{
    std::vector<double> X;
    for (const std::vector<double> &x : points)
        for (int copy = 0; copy < 4; ++copy) X.insert(X.end(), x.begin(), x.end());
    const std::vector<double> Y = evaluate(g, X, variant);
    std::vector<std::vector<double>> outputs;
    for (size_t p = 0; p < points.size(); ++p) {
        const auto first = Y.begin() + 4 * p * g.Q;
        outputs.emplace_back(first, first + g.Q);
        for (int copy = 1; copy < 4; ++copy)
            EXPECT_TRUE(sameBits({first + copy * g.Q, first + (copy + 1) * g.Q}, outputs.back()))
                << "point " << p << " copy " << copy;
    }
    return outputs;
}

// Outputs at one point: the cell by binary search, the simplex as a walk
// that steps one dimension at a time in order of decreasing normalised
// coordinate, vertex numbers from strides. The weights and the sum keep the
// evaluator's order, since the results are compared bit for bit.
std::vector<double> walkingReference(const Grid &g, const double *x)
{
    const std::vector<double> outside(g.Q, simplex::kOutOfDomain);
    std::vector<size_t> cell(g.n), stride(g.n + 1, 1);
    std::vector<double> z(g.n);
    for (int32_t j = 0; j < g.n; ++j) {
        const size_t last = size_t(g.N[j]);
        std::vector<double> row(last + 1);
        for (size_t k = 0; k <= last; ++k) row[k] = g.breakpoint(j, int32_t(k));
        if (x[j] < g.L[j] || x[j] > g.U[j] || !(x[j] >= row[0] && x[j] <= row[last])) return outside;
        if (x[j] == row[last]) {
            cell[j] = last;
            z[j] = x[j] - row[last];
        } else {
            cell[j] = size_t(std::upper_bound(row.begin(), row.end(), x[j]) - row.begin()) - 1;
            const double width = row[cell[j] + 1] - row[cell[j]];
            if (!std::isfinite(width)) return outside;
            z[j] = (x[j] - row[cell[j]]) / width;
        }
        stride[j + 1] = stride[j] * (last + 1);
    }
    std::vector<int32_t> order(g.n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return z[a] > z[b]; });

    std::vector<double> weight(g.n + 1);
    std::vector<size_t> vertex(g.n + 1, 0);
    for (int32_t j = 0; j < g.n; ++j) vertex[0] += cell[j] * stride[j];
    double previous = 1.0;
    for (int32_t k = 0; k < g.n; ++k) {
        weight[k] = previous - z[order[k]];
        previous = z[order[k]];
        vertex[k + 1] = vertex[k] + stride[order[k]];
    }
    weight[g.n] = previous;

    std::vector<double> y(g.Q);
    for (int32_t q = 0; q < g.Q; ++q) {
        double sum = 0.0;
        for (int32_t k = 0; k <= g.n; ++k)
            if (weight[k] != 0.0) sum = sum + weight[k] * g.V[vertex[k] + size_t(q) * g.M];
        y[q] = sum;
    }
    return y;
}

// Breakpoints are multiples of 1/8 with uneven spacing, so a point a
// quarter or half into a cell has an exact normalised coordinate and
// several dimensions can share one.
Grid randomGrid(std::mt19937_64 &rng, int32_t n, int32_t Q, int32_t maxIntervals)
{
    Grid g;
    g.n = n;
    g.Q = Q;
    for (int32_t i = 0; i < n; ++i) g.N.push_back(double(rng() % (maxIntervals + 1)));
    g.K = int32_t(*std::max_element(g.N.begin(), g.N.end())) + 2;
    g.B.assign(size_t(n) * g.K, kNaN); // columns beyond N_i stay NaN: never read
    for (int32_t i = 0; i < n; ++i) {
        double b = double(int(rng() % 33) - 16) / 8.0;
        for (int32_t k = 0; k <= int32_t(g.N[i]); ++k) {
            g.B[size_t(i) + size_t(k) * n] = b;
            b += double(1 + rng() % 16) / 8.0;
        }
        const double first = g.breakpoint(i, 0), last = g.breakpoint(i, int32_t(g.N[i]));
        // Some bounds reach beyond the breakpoints, leaving points in bounds
        // without a cell.
        g.L.push_back(rng() % 4 == 0 ? first - 0.5 : first);
        g.U.push_back(rng() % 4 == 0 ? last + 0.5 : last);
    }
    g.M = 1;
    for (double count : g.N) g.M *= int32_t(count) + 1;
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    g.V.resize(size_t(g.M) * Q);
    for (double &v : g.V) v = value(rng);
    return g;
}

double randomCoordinate(std::mt19937_64 &rng, const Grid &g, int32_t j)
{
    const int32_t last = int32_t(g.N[j]);
    const double first = g.breakpoint(j, 0), top = g.breakpoint(j, last);
    const int32_t k = last ? int32_t(rng() % last) : 0;
    switch (rng() % 8) {
    case 0: return g.breakpoint(j, int32_t(rng() % (last + 1)));
    case 1: return top;
    case 2:
        return last ? g.breakpoint(j, k) + double(1 + rng() % 3) / 4.0 * (g.breakpoint(j, k + 1) - g.breakpoint(j, k))
                    : top;
    case 3: return rng() % 2 ? first - 0.25 : top + 0.25;
    default: return std::uniform_real_distribution<double>(first, top)(rng);
    }
}

TEST_P(SimplexKernel, OneDimensionFollowsTheClosedForm)
{
    Grid g;
    g.n = 1;
    g.K = 4;
    g.Q = 2;
    g.M = 4;
    g.N = {3};
    g.B = {-1.0, 0.3, 2.0, 7.0};
    g.L = {-1.0};
    g.U = {7.0};
    g.V = {0.1, -2.7, 3.3, -0.0, 5.0, 1e-3, -0.0, 8.25};
    // Each point with the cell it belongs to.
    struct Case {
        double x;
        int32_t cell;
    } cases[] = {
        {-1.0, 0}, {-0.2, 0}, {0.3, 1}, {1.9999999999999998, 1}, {2.0, 2}, {4.1, 2}, {7.0, 3},
    };
    std::vector<std::vector<double>> points;
    for (const Case &c : cases) points.push_back({c.x});
    const std::vector<std::vector<double>> Y = evaluateEach(g, points, GetParam());
    for (size_t p = 0; p < std::size(cases); ++p) {
        const Case &c = cases[p];
        const bool last = c.cell == 3;
        const double z = last ? 0.0 : (c.x - g.B[c.cell]) / (g.B[c.cell + 1] - g.B[c.cell]);
        std::vector<double> expected;
        for (int32_t q = 0; q < g.Q; ++q) {
            double y = 0.0;
            if (1.0 - z != 0.0) y = y + (1.0 - z) * g.V[c.cell + q * g.M];
            if (z != 0.0) y = y + z * g.V[c.cell + 1 + q * g.M];
            expected.push_back(y);
        }
        EXPECT_TRUE(sameBits(Y[p], expected)) << "x = " << c.x;
    }
}

TEST_P(SimplexKernel, MatchesTheWalkingReferenceOnRandomGrids)
{
    std::mt19937_64 rng(4101);
    for (int32_t n = 1; n <= 6; ++n)
        for (int32_t maxIntervals : {1, 3}) {
            const Grid g = randomGrid(rng, n, 3, maxIntervals);
            const int32_t P = 400;
            std::vector<double> X(size_t(n) * P);
            for (int32_t p = 0; p < P; ++p)
                for (int32_t j = 0; j < n; ++j) X[size_t(j) + size_t(p) * n] = randomCoordinate(rng, g, j);
            for (int32_t j = 0; j < n; ++j) X[j + size_t(P - 1) * n] = j % 2 ? kNaN : g.L[j];
            const std::vector<double> Y = evaluate(g, X, GetParam());
            for (int32_t p = 0; p < P; ++p) {
                const std::vector<double> y(Y.begin() + size_t(p) * g.Q, Y.begin() + size_t(p + 1) * g.Q);
                ASSERT_TRUE(sameBits(y, walkingReference(g, &X[size_t(p) * n])))
                    << "n " << n << " maxIntervals " << maxIntervals << " point " << p;
            }
        }
}

// Vertex values of f(x) = a_0 + sum a_j x_j are reproduced inside every cell
// to within 1e-12 (|f| stays below 40 here).
TEST_P(SimplexKernel, ReproducesAffineFunctions)
{
    std::mt19937_64 rng(977);
    std::uniform_real_distribution<double> coefficient(-2.0, 2.0);
    for (int32_t n = 1; n <= 6; ++n) {
        Grid g = randomGrid(rng, n, 1, 3);
        for (int32_t j = 0; j < n; ++j) {
            g.L[j] = g.breakpoint(j, 0);
            g.U[j] = g.breakpoint(j, int32_t(g.N[j]));
        }
        std::vector<double> a(n + 1);
        for (double &c : a) c = coefficient(rng);
        auto f = [&](const std::vector<double> &x) {
            double y = a[0];
            for (int32_t j = 0; j < n; ++j) y += a[j + 1] * x[j];
            return y;
        };
        for (int32_t v = 0; v < g.M; ++v) {
            std::vector<double> x(n);
            for (int32_t j = 0, rest = v; j < n; ++j) {
                const int32_t radix = int32_t(g.N[j]) + 1;
                x[j] = g.breakpoint(j, rest % radix);
                rest /= radix;
            }
            g.V[v] = f(x);
        }
        const int trials = 500;
        std::vector<double> X;
        for (int trial = 0; trial < trials; ++trial) {
            for (int32_t j = 0; j < n; ++j) X.push_back(std::uniform_real_distribution<double>(g.L[j], g.U[j])(rng));
            if (trial % 5 == 0) X[size_t(trial) * n + trial / 5 % n] = g.U[trial / 5 % n];
        }
        const std::vector<double> Y = evaluate(g, X, GetParam());
        for (int trial = 0; trial < trials; ++trial) {
            const std::vector<double> x(X.begin() + size_t(trial) * n, X.begin() + size_t(trial + 1) * n);
            EXPECT_NEAR(Y[trial], f(x), 1e-12) << "n " << n << " trial " << trial;
        }
    }
}

// A cell wider than the largest double, or one that reaches an infinite
// breakpoint, gives no finite position within it: such a point is out of
// the domain, in the product kernel and in the reference alike.
TEST_P(SimplexKernel, PointsWithoutAFinitePositionInTheirCellAreOutOfDomain)
{
    Grid infinite;
    infinite.n = 1;
    infinite.K = 2;
    infinite.Q = 1;
    infinite.M = 2;
    infinite.N = {1};
    infinite.B = {0, kInf};
    infinite.V = {0, 1};
    infinite.L = {0};
    infinite.U = {kInf};
    Grid wide;
    wide.n = 2;
    wide.K = 2;
    wide.Q = 1;
    wide.M = 4;
    wide.N = {1, 1};
    wide.B = {0, -1e308, 1, 1e308};
    wide.V = {0, 1, 10, 11};
    wide.L = {0, -1e308};
    wide.U = {1, 1e308};
    struct Case {
        const char *label;
        const Grid &grid;
        std::vector<double> point;
        double expected;
    } cases[] = {
        {"inside a cell reaching infinity", infinite, {5}, simplex::kOutOfDomain},
        {"huge, inside a cell reaching infinity", infinite, {1e308}, simplex::kOutOfDomain},
        {"on an infinite last breakpoint", infinite, {kInf}, simplex::kOutOfDomain},
        {"on the first breakpoint of a cell reaching infinity", infinite, {0}, simplex::kOutOfDomain},
        {"inside a cell wider than the largest double", wide, {0.5, 0}, simplex::kOutOfDomain},
        {"on the lower end of that cell", wide, {0.5, -1e308}, simplex::kOutOfDomain},
        {"on the last breakpoint above that cell", wide, {0.5, 1e308}, 0.0 + 0.5 * 10 + 0.5 * 11},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(sameBits(evaluateEach(c.grid, {c.point}, GetParam())[0], {c.expected})) << c.label;
        EXPECT_TRUE(sameBits(evaluateReference(c.grid, c.point), {c.expected})) << c.label << ", reference";
    }
}

// The vertex numbers and weights at each of the points, every point in
// each of the four lanes of a group; all four must agree.
std::vector<Simplices> weighEach(const Grid &g, const std::vector<std::vector<double>> &points, Variant variant)
{
    std::vector<double> X;
    for (const std::vector<double> &x : points)
        for (int copy = 0; copy < 4; ++copy) X.insert(X.end(), x.begin(), x.end());
    const Simplices all = vertexWeights(g, X, variant, int32_t(4 * points.size()));
    const size_t rows = size_t(g.n) + 1;
    std::vector<Simplices> each;
    for (size_t p = 0; p < points.size(); ++p) {
        const auto column = [&](const std::vector<double> &v, int copy) {
            return std::vector<double>(v.begin() + (4 * p + copy) * rows, v.begin() + (4 * p + copy + 1) * rows);
        };
        each.push_back({column(all.G, 0), column(all.W, 0)});
        for (int copy = 1; copy < 4; ++copy) {
            EXPECT_TRUE(sameBits(column(all.G, copy), each.back().G)) << "point " << p << " copy " << copy;
            EXPECT_TRUE(sameBits(column(all.W, copy), each.back().W)) << "point " << p << " copy " << copy;
        }
    }
    return each;
}

// Grid of the named cases: breakpoints 0, 1, 3 and 10, 20, so vertex
// number g + 1 is at (g mod 3, g div 3); a third dimension, where given,
// with breakpoints -1, 1e-17, whose one interval is 1 wide in doubles.
Grid namedGrid(int32_t n)
{
    Grid g;
    g.n = n;
    g.K = 3;
    g.Q = 1;
    g.N = {2, 1, 1};
    g.B = {0, 10, -1, 1, 20, 1e-17, 3, kNaN, kNaN};
    g.L = {0, 10, -1};
    g.U = {3, 20, 1e-17};
    g.N.resize(n);
    g.L.resize(n);
    g.U.resize(n);
    if (n == 2) g.B = {0, 10, 1, 20, 3, kNaN};
    g.M = n == 2 ? 6 : 12;
    g.V.assign(g.M, 1.0);
    return g;
}

TEST_P(SimplexKernel, VertexWeightsOfNamedPoints)
{
    const double justBelow = std::nextafter(1e-17, 0.0); // a normalised coordinate of 1 in dimension 2
    struct Case {
        const char *label;
        std::vector<double> x;
        std::vector<double> G, W; // W empty: out of domain, G 0 and W NaN
    } cases[] = {
        {"interior, larger coordinate in dimension 1", {0.5, 17.5}, {1, 4, 5}, {0.25, 0.25, 0.5}},
        {"equal coordinates: the middle vertex repeats the number before", {2, 15}, {2, 2, 6}, {0.5, 0, 0.5}},
        {"grid vertex on the upper face of dimension 1", {1, 20}, {5, 5, 5}, {1, 0, 0}},
        {"last breakpoint of dimension 0: no vertex beyond the grid", {3, 12.5}, {3, 6, 6}, {0.75, 0.25, 0}},
        {"every coordinate at its last breakpoint", {3, 20}, {6, 6, 6}, {1, 0, 0}},
        {"-0.0 on the first breakpoint: weights +0.0", {-0.0, 10}, {1, 1, 1}, {1, 0, 0}},
        {"just below a lower bound", {-5e-324, 20}, {0, 0, 0}, {}},
        {"NaN coordinate", {kNaN, 15}, {0, 0, 0}, {}},
        {"normalised coordinate 1: the lower corner weighs 0", {0.5, 10, justBelow}, {1, 7, 8, 8}, {0, 0.5, 0.5, 0}},
    };
    for (const Case &c : cases) {
        const Grid g = namedGrid(int32_t(c.x.size()));
        const Simplices s = weighEach(g, {c.x}, GetParam())[0];
        const std::vector<double> W =
            c.W.empty() ? std::vector<double>(c.G.size(), std::numeric_limits<double>::quiet_NaN()) : c.W;
        EXPECT_TRUE(sameBits(s.G, c.G)) << c.label;
        EXPECT_TRUE(sameBits(s.W, W)) << c.label;
    }
}

// With no dimension every point has the single vertex, number 1, weight 1.
TEST_P(SimplexKernel, VertexWeightsWithoutDimensions)
{
    Grid g;
    const Simplices s = vertexWeights(g, {}, GetParam(), 5);
    EXPECT_TRUE(sameBits(s.G, std::vector<double>(5, 1.0)));
    EXPECT_TRUE(sameBits(s.W, std::vector<double>(5, 1.0)));
}

} // namespace
