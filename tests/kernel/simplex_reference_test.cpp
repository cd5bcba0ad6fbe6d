// The product kernel against the straightforward reference kernel, bit for
// bit, on each evaluation path: seeded random grids whose breakpoints are
// evenly, unevenly or geometrically spaced, subnormal, huge (cells wider
// than the largest double) or infinite at an end; bounds at, inside or
// beyond the breakpoints; points on vertices, faces and bounds, at quarter
// positions (ties of normalised coordinates), just outside, NaN, infinite,
// -0.0 and subnormal; vertex values with -0.0, subnormals and infinities.
#include "simplex_grid.hpp"
#include "bits.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kMax = std::numeric_limits<double>::max();
const double kTiny = std::numeric_limits<double>::denorm_min();

enum Spacing { EVEN, UNEVEN, GEOMETRIC, SUBNORMAL, HUGE_CELLS, INFINITE_ENDS, kSpacings };
const char *const kSpacingNames[kSpacings] = {"even", "uneven", "geometric", "subnormal", "huge", "infinite ends"};

class Draw {
public:
    explicit Draw(uint64_t seed) : rng_(seed) {}
    uint64_t below(uint64_t n) { return rng_() % n; }
    bool oneIn(uint64_t n) { return below(n) == 0; }
    double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(rng_); }

private:
    std::mt19937_64 rng_;
};

// Breakpoints 0..last of one dimension, strictly increasing.
std::vector<double> breakpointRow(Draw &draw, Spacing spacing, int32_t last)
{
    std::vector<double> b(last + 1);
    switch (spacing) {
    case EVEN: {
        // As linspace on [0, 1] does, or from an offset that may be -0.0.
        const bool unit = draw.oneIn(2);
        const double start = draw.oneIn(4) ? -0.0 : draw.uniform(-2, 2), step = draw.uniform(0.05, 3);
        for (int32_t k = 0; k <= last; ++k) b[k] = unit ? (last ? double(k) / last : 0.0) : start + k * step;
        break;
    }
    case UNEVEN: // multiples of 1/8: quarter positions are exact and tie
        b[0] = double(int(draw.below(33)) - 16) / 8;
        for (int32_t k = 1; k <= last; ++k) b[k] = b[k - 1] + double(1 + draw.below(16)) / 8;
        break;
    case GEOMETRIC: // the mean spacing guesses far off
        b[0] = draw.uniform(-1, 1);
        for (int32_t k = 1; k <= last; ++k) b[k] = b[k - 1] + std::pow(10.0, double(k) - 3);
        break;
    case SUBNORMAL:
        for (int32_t k = 0; k <= last; ++k) b[k] = (double(k) - 1) * 3 * kTiny;
        break;
    case HUGE_CELLS: { // some cells wider than the largest double
        std::vector<double> candidates = {-kMax, -1e308, -1, 0, 1, 1e308, kMax};
        while (candidates.size() > b.size()) candidates.erase(candidates.begin() + draw.below(candidates.size()));
        b = candidates;
        break;
    }
    case INFINITE_ENDS:
        for (int32_t k = 0; k <= last; ++k) b[k] = double(k);
        if (draw.oneIn(2)) b[0] = -kInf;
        if (!draw.oneIn(3)) b[last] = kInf;
        break;
    default: break;
    }
    return b;
}

// A coordinate for dimension j: on or between its breakpoints or, unless
// `within`, also on or just beyond its bounds or breakpoints, or a special
// value.
double coordinate(Draw &draw, const Grid &g, int32_t j, bool within)
{
    const int32_t last = int32_t(g.N[j]);
    const int32_t k = int32_t(draw.below(last + 1));
    const double b = g.breakpoint(j, k);
    switch (draw.below(within ? 6 : 12)) {
    case 0:
    case 1: return b;
    case 2:
    case 3:
    case 4: {
        if (k == last) return b;
        const double next = g.breakpoint(j, k + 1), fraction = double(1 + draw.below(3)) / 4;
        const double x = b + fraction * (next - b);
        return std::isfinite(x) ? x : b;
    }
    case 5: {
        const double low = std::max(g.breakpoint(j, 0), -1e300), high = std::min(g.breakpoint(j, last), 1e300);
        return low < high ? draw.uniform(low, high) : b;
    }
    case 6: return std::nextafter(g.breakpoint(j, draw.oneIn(2) ? 0 : last), draw.oneIn(2) ? -kInf : kInf);
    case 7: {
        const double bound = draw.oneIn(2) ? g.L[j] : g.U[j];
        return draw.oneIn(2) ? bound : std::nextafter(bound, draw.oneIn(2) ? -kInf : kInf);
    }
    case 8: {
        const double special[] = {kNaN, kInf, -kInf, -0.0, 0.0, kTiny, -kTiny, kMax, -kMax};
        return special[draw.below(std::size(special))];
    }
    default: return b + draw.uniform(-2, 2);
    }
}

// A grid of n dimensions with at most 4096 vertices, its bounds and values.
Grid randomGrid(Draw &draw, int32_t n, int32_t Q, Spacing spacing)
{
    Grid g;
    g.n = n;
    g.Q = Q;
    for (int32_t j = 0; j < n; ++j) g.N.push_back(double(draw.below(5)));
    for (;;) {
        double vertices = 1;
        for (double count : g.N) vertices *= count + 1;
        if (vertices <= 4096) break;
        double &largest = *std::max_element(g.N.begin(), g.N.end());
        largest -= 1;
    }
    g.K = n ? int32_t(*std::max_element(g.N.begin(), g.N.end())) + 1 + int32_t(draw.below(2)) : 0;
    g.B.assign(size_t(n) * g.K, kNaN); // columns beyond N_j are never read
    for (int32_t j = 0; j < n; ++j) {
        const std::vector<double> row = breakpointRow(draw, draw.oneIn(3) ? spacing : EVEN, int32_t(g.N[j]));
        for (size_t k = 0; k < row.size(); ++k) g.B[size_t(j) + k * n] = row[k];
        const double first = row.front(), last = row.back();
        const double inner = std::isfinite(last - first) ? (last - first) / 3 : 0.0;
        switch (draw.below(5)) {
        case 0: // wider than the breakpoints
            g.L.push_back(first - 1);
            g.U.push_back(draw.oneIn(2) ? last + 1 : kInf);
            break;
        case 1: // inside them
            g.L.push_back(first + inner);
            g.U.push_back(last - inner);
            break;
        default: g.L.push_back(first); g.U.push_back(last);
        }
    }
    g.M = 1;
    for (double count : g.N) g.M *= int32_t(count) + 1;
    g.M += int32_t(draw.below(3));
    g.V.resize(size_t(g.M) * Q);
    for (double &v : g.V) {
        const uint64_t kind = draw.below(32);
        v = kind == 0 ? kInf : kind == 1 ? -kInf : kind == 2 ? -0.0 : kind == 3 ? 3 * kTiny : draw.uniform(-4, 4);
    }
    return g;
}

// The seeded random grids and points: calls each(g, X, P, spacing) once per
// trial.
template <typename Each>
void forEachRandomCase(Each &&each)
{
    Draw draw(20261221);
    for (int trial = 0; trial < 3000; ++trial) {
        const Spacing spacing = Spacing(trial % kSpacings);
        const int32_t n = int32_t(draw.below(11)), Q = int32_t(draw.below(6)), P = int32_t(draw.below(41));
        const Grid g = randomGrid(draw, n, Q, spacing);
        std::vector<double> X(size_t(n) * P);
        for (int32_t p = 0; p < P; ++p) {
            const bool within = draw.oneIn(2);
            for (int32_t j = 0; j < n; ++j) X[size_t(j) + size_t(p) * n] = coordinate(draw, g, j, within);
        }
        SCOPED_TRACE(testing::Message() << "trial " << trial << " (" << kSpacingNames[spacing] << "), n " << n << ", Q "
                                        << Q << ", P " << P);
        each(g, X, P, spacing);
        if (testing::Test::HasFatalFailure()) return;
    }
}

using SimplexKernelAgainstReference = SimplexVariants;
INSTANTIATE_TEST_SUITE_P(Variants, SimplexKernelAgainstReference, testing::ValuesIn(kVariants), variantName);

TEST_P(SimplexKernelAgainstReference, GivesTheSameBitsOnRandomGrids)
{
    size_t inDomain[kSpacings] = {}, points[kSpacings] = {};
    forEachRandomCase([&](const Grid &g, const std::vector<double> &X, int32_t P, Spacing spacing) {
        const int32_t Q = g.Q;
        const std::vector<double> Y = evaluate(g, X, GetParam(), P), expected = evaluateReference(g, X, P);
        for (int32_t p = 0; p < P; ++p) {
            const std::vector<double> y(Y.begin() + size_t(p) * Q, Y.begin() + size_t(p + 1) * Q);
            const std::vector<double> e(expected.begin() + size_t(p) * Q, expected.begin() + size_t(p + 1) * Q);
            ASSERT_TRUE(sameBits(y, e)) << "point " << p;
            if (Q && e[0] != simplex::kOutOfDomain) ++inDomain[spacing];
        }
        points[spacing] += P;
    });
    // Every kind of grid has points in the domain, so its sums are compared
    // too.
    for (int s = 0; s < kSpacings; ++s) EXPECT_GT(inDomain[s], points[s] / 8) << kSpacingNames[s];
}

// The vertex numbers and weights are the reference's, and give the
// reference's sums for every V: summed in order from +0.0, weights of 0
// left out. Every number of a point in the domain lies in the grid; a
// point out of domain has numbers 0 and weights NaN; weights lie in
// [0, 1] and are never -0.0; the numbers alone are the same.
TEST_P(SimplexKernelAgainstReference, VertexWeightsGiveTheReferenceSums)
{
    const uint64_t noWeight = bitsOf(std::numeric_limits<double>::quiet_NaN());
    forEachRandomCase([&](const Grid &g, const std::vector<double> &X, int32_t P, Spacing) {
        const Simplices s = vertexWeights(g, X, GetParam(), P), expected = vertexWeightsReference(g, X, P);
        ASSERT_TRUE(sameBits(s.G, expected.G)) << "vertex numbers";
        ASSERT_TRUE(sameBits(s.W, expected.W)) << "weights";
        ASSERT_TRUE(sameBits(combine(g, s), evaluateReference(g, X, P)));
        ASSERT_TRUE(sameBits(vertexWeights(g, X, GetParam(), P, false).G, s.G));
        double vertices = 1;
        for (double count : g.N) vertices *= count + 1;
        const size_t rows = size_t(g.n) + 1;
        for (size_t p = 0; p < size_t(P); ++p)
            for (size_t k = 0; k < rows; ++k) {
                const double number = s.G[k + p * rows], weight = s.W[k + p * rows];
                if (s.G[p * rows] == 0.0) {
                    ASSERT_EQ(number, 0.0) << "point " << p << " vertex " << k;
                    ASSERT_EQ(bitsOf(weight), noWeight) << "point " << p << " vertex " << k;
                } else {
                    ASSERT_TRUE(number >= 1 && number <= vertices && number == std::floor(number))
                        << "point " << p << " vertex " << k << ": " << number;
                    ASSERT_TRUE(weight >= 0.0 && weight <= 1.0 && !std::signbit(weight))
                        << "point " << p << " vertex " << k << ": " << describe(weight);
                }
            }
    });
}

} // namespace
