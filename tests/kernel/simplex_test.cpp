// Simplicial evaluator kernels against the one-dimensional closed form, a
// reference that walks the simplex one dimension at a time, and affine
// functions, which every simplicial interpolant reproduces.
#include "simplex.hpp"
#include "bits.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Grid {
    int32_t n = 0, K = 0, M = 1, Q = 0;
    std::vector<double> N, B, L, U, V;
    double breakpoint(int32_t i, int32_t k) const { return B[size_t(i) + size_t(k) * n]; }
};

// Evaluates the n-by-P points X with scratch sized exactly as the module's.
std::vector<double> evaluate(const Grid &g, const std::vector<double> &X)
{
    const int32_t P = g.n ? int32_t(X.size() / g.n) : 0;
    size_t bytes[simplex::kScratchBuffers];
    simplex::scratchBytes(g.n, g.K, bytes);
    std::vector<std::vector<double>> storage;
    void *blocks[simplex::kScratchBuffers];
    for (int b = 0; b < simplex::kScratchBuffers; ++b) {
        storage.emplace_back((bytes[b] + sizeof(double) - 1) / sizeof(double));
        blocks[b] = storage.back().data();
    }
    std::vector<double> Y(size_t(g.Q) * P);
    simplex::interpolate(g.B.data(), g.N.data(), g.V.data(), g.L.data(), g.U.data(), X.data(), g.n,
                         g.M, g.Q, P, simplex::Scratch(blocks), Y.data());
    return Y;
}

// Outputs at one point: the cell by binary search, the simplex as a walk
// that steps one dimension at a time in order of decreasing normalised
// coordinate, vertex numbers from strides. The weights and the sum keep the
// evaluator's order, since the results are compared bit for bit.
std::vector<double> reference(const Grid &g, const double *x)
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
            z[j] = (x[j] - row[cell[j]]) / (row[cell[j] + 1] - row[cell[j]]);
        }
        if (std::isnan(z[j])) return outside;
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
    case 2: return last ? g.breakpoint(j, k) + double(1 + rng() % 3) / 4.0 * (g.breakpoint(j, k + 1) - g.breakpoint(j, k)) : top;
    case 3: return rng() % 2 ? first - 0.25 : top + 0.25;
    default: return std::uniform_real_distribution<double>(first, top)(rng);
    }
}

TEST(SimplexKernel, OneDimensionFollowsTheClosedForm)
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
    struct Case { double x; int32_t cell; } cases[] = {
        {-1.0, 0}, {-0.2, 0}, {0.3, 1}, {1.9999999999999998, 1}, {2.0, 2}, {4.1, 2}, {7.0, 3},
    };
    for (const Case &c : cases) {
        const bool last = c.cell == 3;
        const double z = last ? 0.0 : (c.x - g.B[c.cell]) / (g.B[c.cell + 1] - g.B[c.cell]);
        std::vector<double> expected;
        for (int32_t q = 0; q < g.Q; ++q) {
            double y = 0.0;
            if (1.0 - z != 0.0) y = y + (1.0 - z) * g.V[c.cell + q * g.M];
            if (z != 0.0) y = y + z * g.V[c.cell + 1 + q * g.M];
            expected.push_back(y);
        }
        EXPECT_TRUE(sameBits(evaluate(g, {c.x}), expected)) << "x = " << c.x;
    }
}

TEST(SimplexKernel, MatchesTheWalkingReferenceOnRandomGrids)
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
            const std::vector<double> Y = evaluate(g, X);
            for (int32_t p = 0; p < P; ++p) {
                const std::vector<double> y(Y.begin() + size_t(p) * g.Q, Y.begin() + size_t(p + 1) * g.Q);
                ASSERT_TRUE(sameBits(y, reference(g, &X[size_t(p) * n])))
                    << "n " << n << " maxIntervals " << maxIntervals << " point " << p;
            }
        }
}

// Vertex values of f(x) = a_0 + sum a_j x_j are reproduced inside every cell
// to within 1e-12 (|f| stays below 40 here).
TEST(SimplexKernel, ReproducesAffineFunctions)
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
        for (int trial = 0; trial < 500; ++trial) {
            std::vector<double> x(n);
            for (int32_t j = 0; j < n; ++j)
                x[j] = std::uniform_real_distribution<double>(g.L[j], g.U[j])(rng);
            if (trial % 5 == 0) x[trial / 5 % n] = g.U[trial / 5 % n];
            EXPECT_NEAR(evaluate(g, x)[0], f(x), 1e-12) << "n " << n << " trial " << trial;
        }
    }
}

} // namespace
