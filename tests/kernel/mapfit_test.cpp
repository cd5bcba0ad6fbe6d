// The simplicial map fit (mapfit.hpp) against a reference that forms the
// same equations directly (the basis 1, 2t - 1 along every dimension, the
// sparse normal equations by triplets, a sparse direct solve, the dense
// continuation of the open combinations) on grids of one to three
// dimensions, structured and sparse patterns, one and several levels;
// affine data whatever lambda; open combinations continued flat; sample
// weights of 0; power-of-two scaling to the bit and extreme magnitudes; the
// candidates of lambda and their held-out errors; the one-cell grid of
// twelve dimensions; how the units of work are grouped into calls; the
// outcomes; and the memory estimate.
#include "mapfit.hpp"
#include "memory.hpp"
#include "simplex.hpp"
#include "bits.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace {

using fitting::Index;
using fitting::MapOutcome;
using fitting::Matrix;
using fitting::SimplexMapProblem;
using fitting::SimplexMapResult;
using fitting::Vector;
typedef Eigen::SparseMatrix<double> Sparse;

const double kInf = std::numeric_limits<double>::infinity();

// ---- fixtures ----

// Uniform numbers from the raw output of a fixed-seed generator (the
// standard fixes mt19937's output, not its distributions').
struct Uniform {
    std::mt19937 rng;
    explicit Uniform(unsigned seed) : rng(seed) {}
    double operator()() { return (double(rng()) + 0.5) / 4294967296.0; }
};

// A grid from its breakpoints per dimension, with bounds at its ends.
SimplexMapProblem gridProblem(const std::vector<std::vector<double>> &breakpoints)
{
    SimplexMapProblem p;
    p.n = int(breakpoints.size());
    p.K = 1;
    for (const auto &b : breakpoints) p.K = std::max(p.K, int(b.size()));
    p.B.assign(size_t(p.n) * size_t(p.K), 0.0);
    for (int d = 0; d < p.n; ++d) {
        const auto &b = breakpoints[d];
        for (size_t j = 0; j < b.size(); ++j) p.B[size_t(d) + j * size_t(p.n)] = b[j];
        p.N.push_back(double(b.size() - 1));
        p.L.push_back(b.front());
        p.U.push_back(b.back());
    }
    return p;
}

std::vector<double> evenly(double low, double high, int k)
{
    std::vector<double> b(static_cast<size_t>(k));
    for (int j = 0; j < k; ++j) b[j] = k == 1 ? low : low + (high - low) * j / (k - 1);
    return b;
}

// Breakpoints of uneven spacing (ratios up to 4 between neighbours).
std::vector<double> uneven(double low, double high, int k, Uniform &u)
{
    if (k == 1) return {low};
    std::vector<double> b(1, 0.0);
    for (int j = 1; j < k; ++j) b.push_back(b.back() + 0.5 + 1.5 * u());
    for (double &x : b) x = low + (high - low) * x / b.back();
    return b;
}

// P points evenly spread over the box of the bounds: the additive sequence
// of irrational steps of tests/octave/testSimplexFit.m.
void spread(SimplexMapProblem &p, size_t P)
{
    const double steps[] = {0.8191725133961645, 0.6710436067037893, 0.5497004779019703};
    p.P = P;
    p.X.resize(size_t(p.n) * P);
    for (size_t i = 0; i < P; ++i)
        for (int d = 0; d < p.n; ++d)
            p.X[i * size_t(p.n) + d] = p.L[d] + (p.U[d] - p.L[d]) * std::fmod(double(i + 1) * steps[d], 1.0);
}

// P points uniform over the box of the bounds.
void scatter(SimplexMapProblem &p, size_t P, Uniform &u)
{
    p.P = P;
    p.X.resize(size_t(p.n) * P);
    for (size_t i = 0; i < P; ++i)
        for (int d = 0; d < p.n; ++d) p.X[i * size_t(p.n) + d] = p.L[d] + (p.U[d] - p.L[d]) * u();
}

template <typename F>
void sample(SimplexMapProblem &p, int Q, F f)
{
    p.Q = Q;
    p.Y.resize(size_t(Q) * p.P);
    for (size_t i = 0; i < p.P; ++i)
        for (int q = 0; q < Q; ++q) p.Y[i * size_t(Q) + q] = f(&p.X[i * size_t(p.n)], q);
}

size_t vertexCount(const SimplexMapProblem &p)
{
    size_t M = 1;
    for (double x : p.N) M *= size_t(x) + 1;
    return M;
}

// The coordinate of vertex v along dimension d, as a breakpoint.
double vertexCoordinate(const SimplexMapProblem &p, size_t v, int d)
{
    for (int e = 0; e < d; ++e) v /= size_t(p.N[e]) + 1;
    return p.B[size_t(d) + (v % (size_t(p.N[d]) + 1)) * size_t(p.n)];
}

// Runs a job to its end: deadline 0 (one unit per call), a deadline in the
// future per call (units grouped), or one call without a deadline.
enum class Calls { oneUnit, grouped, whole };

SimplexMapResult run(const SimplexMapProblem &p, Calls calls = Calls::whole)
{
    fitting::SimplexMapFit job(p);
    double last = 0.0;
    while (true) {
        const double deadline = calls == Calls::oneUnit   ? 0.0
                                : calls == Calls::grouped ? fitting::monotonicSeconds() + 1e-3
                                                          : kInf;
        const bool done = job.advance(deadline);
        EXPECT_GE(job.progress(), last);
        EXPECT_LE(job.progress(), 1.0);
        last = job.progress();
        if (done) break;
    }
    EXPECT_EQ(job.progress(), 1.0);
    return job.result();
}

double largestMagnitude(const std::vector<double> &v)
{
    double m = 0.0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

double largestDifference(const std::vector<double> &a, const std::vector<double> &b)
{
    EXPECT_EQ(a.size(), b.size());
    double m = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) m = std::max(m, std::fabs(a[i] - b[i]));
    return m;
}

// ---- the reference ----

// Per dimension what the fit needs of the grid, formed as the definitions
// read: breakpoints scaled to [0, 1], trapezoid volumes, and the energies
// of the first and the divided second differences by sparse products.
struct Dimension {
    int k;
    std::vector<double> t;
    Sparse volume, first, second, basis;
};

Dimension dimension(const SimplexMapProblem &p, int d)
{
    Dimension D;
    D.k = int(p.N[d]) + 1;
    std::vector<double> b;
    for (int j = 0; j < D.k; ++j) b.push_back(p.B[size_t(d) + size_t(j) * size_t(p.n)] / 2.0);
    const double width = std::max(b.back() - b.front(), std::numeric_limits<double>::min());
    for (double x : b) D.t.push_back((x - b.front()) / width);
    const int k = D.k;
    std::vector<Eigen::Triplet<double>> vol, dif, h, sec, w, z;
    for (int j = 0; j < k; ++j) {
        double v = k == 1 ? 1.0 : 0.0;
        if (j + 1 < k) v += (D.t[j + 1] - D.t[j]) / 2.0;
        if (j > 0) v += (D.t[j] - D.t[j - 1]) / 2.0;
        vol.push_back({j, j, v});
        z.push_back({j, 0, 1.0});
        if (k > 1) z.push_back({j, 1, 2.0 * D.t[j] - 1.0});
    }
    for (int j = 0; j + 1 < k; ++j) {
        const double hj = D.t[j + 1] - D.t[j];
        dif.push_back({j, j, -1.0 / hj});
        dif.push_back({j, j + 1, 1.0 / hj});
        h.push_back({j, j, hj});
    }
    for (int j = 0; j + 2 < k; ++j) {
        const double h1 = D.t[j + 1] - D.t[j], h2 = D.t[j + 2] - D.t[j + 1];
        sec.push_back({j, j, 2.0 / (h1 * (h1 + h2))});
        sec.push_back({j, j + 1, -2.0 / (h1 * h2)});
        sec.push_back({j, j + 2, 2.0 / (h2 * (h1 + h2))});
        w.push_back({j, j, (h1 + h2) / 2.0});
    }
    D.volume.resize(k, k);
    D.volume.setFromTriplets(vol.begin(), vol.end());
    D.basis.resize(k, k > 1 ? 2 : 1);
    D.basis.setFromTriplets(z.begin(), z.end());
    Sparse Dif(std::max(k - 1, 0), k), H(std::max(k - 1, 0), std::max(k - 1, 0));
    Dif.setFromTriplets(dif.begin(), dif.end());
    H.setFromTriplets(h.begin(), h.end());
    D.first = Sparse(Dif.transpose()) * H * Dif;
    Sparse S(std::max(k - 2, 0), k), Wt(std::max(k - 2, 0), std::max(k - 2, 0));
    S.setFromTriplets(sec.begin(), sec.end());
    Wt.setFromTriplets(w.begin(), w.end());
    D.second = Sparse(S.transpose()) * Wt * S;
    if (k == 1) {
        D.first.resize(1, 1);
        D.second.resize(1, 1);
    }
    return D;
}

Sparse kron(const Sparse &A, const Sparse &B)
{
    std::vector<Eigen::Triplet<double>> t;
    for (int a = 0; a < A.outerSize(); ++a)
        for (Sparse::InnerIterator i(A, a); i; ++i)
            for (int b = 0; b < B.outerSize(); ++b)
                for (Sparse::InnerIterator j(B, b); j; ++j)
                    t.push_back(
                        {int(i.row() * B.rows() + j.row()), int(i.col() * B.cols() + j.col()), i.value() * j.value()});
    Sparse K(A.rows() * B.rows(), A.cols() * B.cols());
    K.setFromTriplets(t.begin(), t.end());
    return K;
}

// sum over i of kron(..., field_i, ..., volume_j, ...), dimension 1 fastest.
Sparse energy(const std::vector<Dimension> &dims, bool second)
{
    Sparse total;
    for (size_t i = 0; i < dims.size(); ++i) {
        Sparse term(1, 1);
        term.insert(0, 0) = 1.0;
        for (size_t j = 0; j < dims.size(); ++j)
            term = kron(j == i ? (second ? dims[j].second : dims[j].first) : dims[j].volume, term);
        total = i == 0 ? term : Sparse(total + term);
    }
    if (dims.empty()) total.resize(1, 1);
    return total;
}

struct Reference {
    std::vector<double> V;
    int undetermined = 0;
};

// The fit of the samples inside with a weight above 0, with the problem's
// single lambda.
Reference reference(const SimplexMapProblem &p)
{
    const int n = p.n, Q = p.Q;
    const size_t M = vertexCount(p), rows = size_t(n) + 1;
    std::vector<double> G(rows * p.P), W(rows * p.P);
    std::vector<char> scratch(simplex::scratchBytes(size_t(n), size_t(p.K), 0) + 64);
    simplex::vertexWeights(p.B.data(), p.N.data(), p.L.data(), p.U.data(), p.X.data(), n, int32_t(p.P),
                           simplex::scratchLayout(scratch.data(), size_t(n), 0), G.data(), W.data(),
                           simplex::Path::baseline);
    std::vector<size_t> used;
    double total = 0.0;
    for (size_t i = 0; i < p.P; ++i) {
        const double w = p.weights.empty() ? 1.0 : p.weights[i];
        if (G[i * rows] > 0 && w > 0) {
            used.push_back(i);
            total += w;
        }
    }
    std::vector<Dimension> dims;
    for (int d = 0; d < n; ++d) dims.push_back(dimension(p, d));
    // The simplicial interpolation at the samples and the multilinear basis.
    std::vector<Eigen::Triplet<double>> t;
    for (size_t s = 0; s < used.size(); ++s)
        for (size_t k = 0; k < rows; ++k) {
            const size_t i = used[s];
            if (W[i * rows + k] != 0.0) t.push_back({int(s), int(G[i * rows + k] - 1), W[i * rows + k]});
        }
    Sparse S(Index(used.size()), Index(M));
    S.setFromTriplets(t.begin(), t.end());
    Sparse Zs(1, 1);
    Zs.insert(0, 0) = 1.0;
    for (const Dimension &D : dims) Zs = kron(D.basis, Zs);
    const Matrix Z(Zs);
    const Index m = Z.cols();
    Vector w(Index(used.size()));
    Matrix Y(Index(used.size()), Q);
    for (size_t s = 0; s < used.size(); ++s) {
        w(Index(s)) = (p.weights.empty() ? 1.0 : p.weights[used[s]]) / total;
        for (int q = 0; q < Q; ++q) Y(Index(s), q) = p.Y[used[s] * size_t(Q) + q];
    }
    const Matrix A = S * Z;
    const Matrix gram = A.transpose() * w.asDiagonal() * A;
    Eigen::SelfAdjointEigenSolver<Matrix> eig(gram);
    const double largest = eig.eigenvalues().maxCoeff();
    Matrix c = Matrix::Zero(m, Q), U(m, 0);
    for (Index j = 0; j < m; ++j) {
        const Vector d = eig.eigenvectors().col(j);
        if (eig.eigenvalues()(j) > 1e-6 * largest) {
            c += d * (d.transpose() * A.transpose() * w.asDiagonal() * Y) / eig.eigenvalues()(j);
        } else {
            U.conservativeResize(m, U.cols() + 1);
            U.col(U.cols() - 1) = d;
        }
    }
    // The correction: data + lambda R (+ epsilon E) x = S' w (Y - A c).
    const Sparse data = Sparse(S.transpose()) * w.asDiagonal() * S;
    const Matrix b = Matrix(S.transpose()) * (w.asDiagonal() * (Y - A * c));
    const Sparse R = energy(dims, true), E = energy(dims, false);
    double dataTrace = 0.0, Rtrace = 0.0, Etrace = 0.0;
    for (Index i = 0; i < Index(M); ++i) {
        dataTrace += data.coeff(i, i);
        Rtrace += R.coeff(i, i);
        Etrace += E.coeff(i, i);
    }
    const double lambda = p.lambdas.at(0), stiffness = lambda * Rtrace;
    bool smoothing = false;
    for (const Dimension &D : dims) smoothing = smoothing || D.k >= 3;
    Matrix V = Z * c;
    if (smoothing && stiffness <= 1e14 * dataTrace) {
        const double epsilon = U.cols() ? std::max(1e-10 * dataTrace, 1e-14 * stiffness) / Etrace : 0.0;
        const Sparse H = data + lambda * R + epsilon * E;
        Eigen::SimplicialLDLT<Sparse> solver(H);
        V += solver.solve(b);
    }
    if (U.cols()) {
        const Matrix energyOnBasis = Z.transpose() * (E * Z);
        const Matrix open = U.transpose() * energyOnBasis * U;
        for (int q = 0; q < Q; ++q) {
            const Vector slope = Z.transpose() * (E * V.col(q));
            V.col(q) += Z * (U * Vector(-open.ldlt().solve(U.transpose() * slope)));
        }
    }
    Reference r;
    r.V.assign(V.data(), V.data() + V.size());
    r.undetermined = int(U.cols());
    return r;
}

double smooth(const double *x, int n, int q)
{
    double s = 0.3 * q;
    for (int d = 0; d < n; ++d) s += std::sin(1.3 * (d + 1) * x[d] + q) * (1.0 - 0.2 * d);
    return s;
}

// ---- the tests ----

struct GridCase {
    const char *name;
    std::vector<int> k; // breakpoints per dimension
    bool even;
    size_t P;
    double lambda;  // 0: the default
    int iterations; // at most, with the multigrid preconditioner
};

class MapFitReference : public ::testing::TestWithParam<GridCase> {};

// One and several levels (70 x 66 and 18 x 17 x 16 vertices exceed the
// coarsest level's 4096), a band factor (1-D, 5000), two-breakpoint and
// one-breakpoint dimensions, the pattern the samples touch (few samples
// on a large grid) and the structured one, and grids of ten dimensions
// whose samples leave hundreds of combinations open.
const GridCase kGrids[] = {
    {"OneInterval", {2}, true, 30, 0.0, 0},
    {"Uneven1D", {7}, false, 60, 1e-4, 1},
    {"Band1D", {5000}, true, 6000, 1e-6, 2},
    {"Small2D", {3, 3}, true, 12, 0.0, 1},
    {"Uneven2D", {9, 7}, false, 300, 1e-5, 1},
    {"Sparse2D", {40, 40}, false, 90, 1e-3, 1},
    {"Levels2D", {70, 66}, false, 12000, 1e-5, 24},
    {"WithTwoBreakpoints3D", {12, 2, 9}, false, 800, 1e-4, 1},
    {"WithOneBreakpoint3D", {6, 1, 5}, false, 200, 1e-4, 1},
    {"Small3D", {4, 3, 3}, true, 150, 0.0, 1},
    {"Levels3D", {18, 17, 16}, true, 15000, 1e-4, 12},
    // Open combinations, many: on the basis' side (m = 512 >= P), on the
    // samples' (m = 1024 > P), and with the correction's first-difference
    // term where three-breakpoint dimensions give R.
    {"OneCell9D", {2, 2, 2, 2, 2, 2, 2, 2, 2}, false, 100, 0.0, 0},
    {"OneCell10D", {2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, true, 300, 0.0, 0},
    {"Mixed10D", {3, 2, 2, 3, 2, 2, 2, 2, 2, 2}, false, 300, 1e-3, 1},
};

std::string gridName(const ::testing::TestParamInfo<GridCase> &info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Grids, MapFitReference, ::testing::ValuesIn(kGrids), gridName);

TEST_P(MapFitReference, GivesTheReferenceFit)
{
    const GridCase &g = GetParam();
    Uniform u(17 + unsigned(g.k.size()) * 100 + unsigned(g.P));
    std::vector<std::vector<double>> b;
    for (size_t d = 0; d < g.k.size(); ++d)
        b.push_back(g.even ? evenly(-1.0, 2.0 + double(d), g.k[d]) : uneven(-1.0, 2.0 + double(d), g.k[d], u));
    SimplexMapProblem p = gridProblem(b);
    scatter(p, g.P, u);
    const int n = p.n;
    sample(p, 2, [&](const double *x, int q) { return smooth(x, n, q) + 0.01 * (u() - 0.5); });
    if (g.lambda > 0.0) p.lambdas = {g.lambda};
    double largest = 1.0;
    for (double N : p.N) largest = std::max(largest, N);
    const Reference expected = reference([&] {
        SimplexMapProblem q = p;
        if (q.lambdas.empty()) q.lambdas = {std::pow(2.0 * largest, -4.0)};
        return q;
    }());
    const SimplexMapResult r = run(p);
    ASSERT_EQ(r.outcome, MapOutcome::fitted);
    EXPECT_EQ(r.undetermined, expected.undetermined);
    EXPECT_LE(largestDifference(r.V, expected.V), 1e-7 * largestMagnitude(expected.V));
    EXPECT_LE(r.relres, 1e-8);
    EXPECT_LE(r.iterations, g.iterations);
    // The residuals are those of the map returned, at every point.
    const size_t M = vertexCount(p);
    std::vector<char> scratch(simplex::scratchBytes(size_t(n), size_t(p.K), 0) + 64);
    std::vector<double> fitted(size_t(p.Q) * p.P);
    for (int q = 0; q < p.Q; ++q) {
        std::vector<double> Y(p.P);
        simplex::interpolate(p.B.data(), p.N.data(), r.V.data() + size_t(q) * M, p.L.data(), p.U.data(), p.X.data(), n,
                             int32_t(M), 1, int32_t(p.P), simplex::scratchLayout(scratch.data(), size_t(n), 0),
                             Y.data(), simplex::Path::baseline);
        for (size_t i = 0; i < p.P; ++i) fitted[i * size_t(p.Q) + q] = Y[i];
    }
    for (size_t i = 0; i < p.Q * p.P; ++i)
        ASSERT_TRUE(bitsOf(r.residual[i]) == bitsOf(p.Y[i] - fitted[i])) << "residual " << i;
}

// ---- the levels ----

// A level on a grid of breakpoints t per dimension (in [0, 1]), with its
// next coarser grid and the structured patterns of both.
struct TwoLevels {
    std::vector<fitting::mapfit::Level> levels;
    explicit TwoLevels(const std::vector<std::vector<double>> &t)
    {
        using namespace fitting::mapfit;
        std::vector<Axis> axes;
        for (const auto &x : t) axes.push_back(makeAxis(x));
        levels.resize(2);
        levels[0].grid = makeGrid(axes);
        coarsening(levels[0]);
        levels[1].grid = coarserGrid(levels[0]);
        for (int l = 0; l < 2; ++l) pattern(levels[l], l == 1);
    }
    static void pattern(fitting::mapfit::Level &level, bool cells)
    {
        using namespace fitting::mapfit;
        const Grid &g = level.grid;
        std::vector<int32_t> c(size_t(g.n()), 0), ranges;
        std::vector<uint32_t> columns;
        level.start.assign(1, 0);
        for (size_t v = 0; v < g.M; ++v, nextVertex(g, c.data())) {
            structuredRow(g, c.data(), v, cells, columns, ranges);
            EXPECT_EQ(structuredCount(g, c.data(), cells), columns.size()) << "row " << v;
            EXPECT_TRUE(std::is_sorted(columns.begin(), columns.end()));
            EXPECT_EQ(columns.front(), v);
            level.column.insert(level.column.end(), columns.begin(), columns.end());
            level.start.push_back(level.column.size());
        }
        level.data.assign(level.column.size(), 0.0);
    }
};

// The linear interpolation from the coarse grid's vertices to the fine
// grid's, dense, from each dimension's hat functions.
Matrix hats(const fitting::mapfit::Grid &fine, const fitting::mapfit::Grid &coarse)
{
    Matrix I = Matrix::Ones(Index(fine.M), Index(coarse.M));
    for (size_t a = 0; a < fine.M; ++a)
        for (size_t b = 0; b < coarse.M; ++b)
            for (int d = 0; d < fine.n(); ++d) {
                const std::vector<double> &tf = fine.axes[d].t, &tc = coarse.axes[d].t;
                const double x = tf[(a / fine.stride[d]) % tf.size()];
                const size_t j = (b / coarse.stride[d]) % tc.size();
                double h = x == tc[j] ? 1.0 : 0.0;
                if (j > 0 && x > tc[j - 1] && x < tc[j]) h = (x - tc[j - 1]) / (tc[j] - tc[j - 1]);
                if (j + 1 < tc.size() && x > tc[j] && x < tc[j + 1]) h = (tc[j + 1] - x) / (tc[j + 1] - tc[j]);
                I(Index(a), Index(b)) *= h;
            }
    return I;
}

std::vector<std::vector<double>> unevenAxes(const std::vector<int> &k, Uniform &u)
{
    std::vector<std::vector<double>> t;
    for (int kd : k) t.push_back(uneven(0.0, 1.0, kd, u));
    return t;
}

// The next grid keeps every other breakpoint (and the last) of the
// dimensions of three or more whose spacing is within twice the finest;
// its data term is the fine one carried over by linear interpolation,
// P' D P, over the structured pattern of the vertices that share a cell.
TEST(MapFitLevels, CarryTheDataTermOverByLinearInterpolation)
{
    struct Case {
        std::vector<int> k;
        std::vector<char> coarsened;
    };
    const Case cases[] = {
        {{9, 7}, {1, 1}}, {{5, 4, 6}, {1, 1, 1}}, {{7, 2, 5}, {1, 0, 1}}, {{10, 3}, {1, 0}}, {{10, 6}, {1, 1}}};
    Uniform u(41);
    for (const Case &c : cases) {
        TwoLevels two(unevenAxes(c.k, u));
        fitting::mapfit::Level &fine = two.levels[0], &coarse = two.levels[1];
        EXPECT_EQ(fine.coarsened, c.coarsened);
        const size_t Mf = fine.grid.M, Mc = coarse.grid.M;
        Matrix D = Matrix::Zero(Index(Mf), Index(Mf));
        // A data term couples the vertices of one cell (not the energies'
        // steps of two).
        const auto oneCell = [&](size_t a, size_t b) {
            for (int d = 0; d < fine.grid.n(); ++d) {
                const long k = fine.grid.axes[d].k, s = long(fine.grid.stride[d]);
                if (std::labs((long(a) / s) % k - (long(b) / s) % k) > 1) return false;
            }
            return true;
        };
        for (size_t v = 0; v < Mf; ++v)
            for (size_t e = fine.start[v]; e < fine.start[v + 1]; ++e) {
                if (!oneCell(v, fine.column[e])) continue;
                fine.data[e] = u() - 0.5;
                D(Index(v), Index(fine.column[e])) = D(Index(fine.column[e]), Index(v)) = fine.data[e];
            }
        const fitting::mapfit::Interpolation I = fitting::mapfit::interpolation(fine, coarse.grid);
        fitting::mapfit::galerkinRows(fine, I, coarse, 0, Mf);
        const Matrix P = hats(fine.grid, coarse.grid);
        Matrix C = P.transpose() * D * P;
        for (size_t v = 0; v < Mc; ++v)
            for (size_t e = coarse.start[v]; e < coarse.start[v + 1]; ++e) {
                EXPECT_NEAR(coarse.data[e], C(Index(v), Index(coarse.column[e])), 1e-14)
                    << v << ", " << coarse.column[e];
                C(Index(v), Index(coarse.column[e])) = C(Index(coarse.column[e]), Index(v)) = 0.0;
            }
        EXPECT_EQ(C.cwiseAbs().maxCoeff(), 0.0) << "an entry outside the pattern";
    }
}

// Corrections come back by cubic interpolation along the coarsened
// dimensions, which reproduces cubic polynomials (of lower degree where a
// dimension keeps fewer than four breakpoints); the restriction is its
// transpose, so that the V-cycle is symmetric.
TEST(MapFitLevels, InterpolateCorrectionsCubically)
{
    Uniform u(43);
    for (const std::vector<int> &k : {std::vector<int>{13, 9}, {6, 2, 8}, {5, 5, 5}, {21}}) {
        TwoLevels two(unevenAxes(k, u));
        const fitting::mapfit::Level &fine = two.levels[0], &coarse = two.levels[1];
        // Along each dimension 1 + t - 2t^2 + 3t^3, cut at the degree the
        // coarse breakpoints determine.
        const auto cubic = [&](const fitting::mapfit::Grid &g, size_t v) {
            double f = 1.0;
            for (int d = 0; d < g.n(); ++d) {
                const double t = g.axes[d].t[(v / g.stride[d]) % size_t(g.axes[d].k)];
                const int degree = fine.coarsened[d] ? std::min(4, int(coarse.grid.axes[d].k)) - 1 : 3;
                const double a[] = {1.0, 1.0, -2.0, 3.0};
                double p = 0.0;
                for (int i = degree; i >= 0; --i) p = p * t + a[i];
                f *= p;
            }
            return f;
        };
        std::vector<double> xc(coarse.grid.M), xf(fine.grid.M), scratch;
        for (size_t v = 0; v < coarse.grid.M; ++v) xc[v] = cubic(coarse.grid, v);
        fitting::mapfit::transfer(fine, coarse, false, xc.data(), xf.data(), scratch);
        for (size_t v = 0; v < fine.grid.M; ++v) EXPECT_NEAR(xf[v], cubic(fine.grid, v), 1e-13) << v;
        std::vector<double> y(fine.grid.M), yc(coarse.grid.M);
        for (double &x : xc) x = u() - 0.5;
        for (double &x : y) x = u() - 0.5;
        fitting::mapfit::transfer(fine, coarse, false, xc.data(), xf.data(), scratch);
        fitting::mapfit::transfer(fine, coarse, true, y.data(), yc.data(), scratch);
        double left = 0.0, right = 0.0;
        for (size_t v = 0; v < fine.grid.M; ++v) left += y[v] * xf[v];
        for (size_t v = 0; v < coarse.grid.M; ++v) right += yc[v] * xc[v];
        EXPECT_NEAR(left, right, 1e-13 * std::fabs(left));
    }
}

// Affine data: the second differences vanish on the affine map, which meets
// every sample, so it is the fit whatever lambda; regions without samples
// and uneven breakpoints change nothing.
TEST(MapFit, ReproducesAffineDataWhateverLambda)
{
    struct Affine {
        std::vector<std::vector<double>> b;
        std::vector<double> slope;
        double holeLow, holeHigh; // no samples where the first coordinate lies here
    };
    const Affine cases[] = {
        {{{0, 0.1, 0.5, 2, 2.25, 3}}, {-1.5}, 0.45, 2.3},
        {{{0, 0.3, 1, 1.7, 2.5, 3, 4, 4.2, 5}, {-1, -0.5, 0.5, 1, 2, 3.5, 4}}, {-1.7, 2.5}, 1.6, 3.1},
        {{{0, 1, 1.5, 4}, {10, 20, 25, 30}, {-1, 0, 1}}, {0.5, -0.01, 3}, 0.95, 4},
    };
    for (const Affine &a : cases) {
        SimplexMapProblem p = gridProblem(a.b);
        spread(p, 100 * size_t(p.n));
        std::vector<double> X;
        for (size_t i = 0; i < p.P; ++i)
            if (p.X[i * size_t(p.n)] < a.holeLow || p.X[i * size_t(p.n)] > a.holeHigh)
                X.insert(X.end(), p.X.begin() + long(i * size_t(p.n)), p.X.begin() + long((i + 1) * size_t(p.n)));
        p.X = X;
        p.P = X.size() / size_t(p.n);
        const auto f = [&](const double *x) {
            double s = 0.3;
            for (int d = 0; d < p.n; ++d) s += a.slope[d] * x[d];
            return s;
        };
        sample(p, 1, [&](const double *x, int) { return f(x); });
        const size_t M = vertexCount(p);
        std::vector<double> expected(M);
        for (size_t v = 0; v < M; ++v) {
            std::vector<double> x(size_t(p.n));
            for (int d = 0; d < p.n; ++d) x[d] = vertexCoordinate(p, v, d);
            expected[v] = f(x.data());
        }
        for (double lambda : {1e-12, 1e-6, 1e-2, 1.0, 1e6, 1e12}) {
            SCOPED_TRACE(testing::Message() << p.n << "-D, lambda " << lambda);
            p.lambdas = {lambda};
            const SimplexMapResult r = run(p);
            ASSERT_EQ(r.outcome, MapOutcome::fitted);
            const double scale = largestMagnitude(expected);
            EXPECT_LE(largestDifference(r.V, expected), 1e-13 * scale);
            EXPECT_LE(r.residualMax[0], 1e-13 * scale);
            EXPECT_EQ(r.undetermined, 0);
            EXPECT_EQ(r.lambda, lambda);
            bool anyEmpty = false;
            for (bool e : r.empty) anyEmpty = anyEmpty || e;
            EXPECT_TRUE(anyEmpty);
        }
    }
}

// The first-difference energy of V on the grid of p (the reference's E).
double firstEnergy(const SimplexMapProblem &p, const std::vector<double> &V)
{
    std::vector<Dimension> dims;
    for (int d = 0; d < p.n; ++d) dims.push_back(dimension(p, d));
    const Eigen::Map<const Vector> v(V.data(), Index(V.size()));
    return v.dot(energy(dims, false) * v);
}

// Samples on one grid line of a 2-D grid leave two multilinear combinations
// open (along the line's normal, times 1 and times the coordinate along
// it): they are chosen so that no change along them lowers the
// first-difference energy. A single sample leaves three open: the map is
// constant.
TEST(MapFit, ContinuesOpenCombinationsFlat)
{
    SimplexMapProblem p = gridProblem({{0, 1, 2, 3, 4}, {0, 1, 2, 3}});
    spread(p, 40);
    for (size_t i = 0; i < p.P; ++i) p.X[2 * i + 1] = 1.0;
    sample(p, 1, [](const double *x, int) { return std::sin(x[0]); });
    const SimplexMapResult r = run(p);
    ASSERT_EQ(r.outcome, MapOutcome::fitted);
    EXPECT_EQ(r.undetermined, 2);
    EXPECT_LT(r.residualRms[0], 0.1);
    const size_t M = vertexCount(p);
    for (int open = 0; open < 2; ++open) {
        std::vector<double> up = r.V, down = r.V;
        for (size_t v = 0; v < M; ++v) {
            const double x = vertexCoordinate(p, v, 0), y = vertexCoordinate(p, v, 1);
            const double z = (y - 1.0) * (open ? x : 1.0);
            up[v] += 0.1 * z;
            down[v] -= 0.1 * z;
        }
        const double plus = firstEnergy(p, up), minus = firstEnergy(p, down);
        EXPECT_LE(std::fabs(plus - minus), 1e-10 * (plus + minus)) << "open combination " << open;
    }
    SimplexMapProblem one = gridProblem({{0, 1, 2, 3, 4}, {0, 1, 2, 3}});
    one.P = 1;
    one.X = {1.5, 2.5};
    one.Q = 1;
    one.Y = {7.0};
    const SimplexMapResult single = run(one);
    ASSERT_EQ(single.outcome, MapOutcome::fitted);
    EXPECT_EQ(single.undetermined, 3);
    for (double v : single.V) EXPECT_NEAR(v, 7.0, 1e-12);
}

SimplexMapProblem noisy2D(size_t P, int Q = 1)
{
    Uniform u(11);
    SimplexMapProblem p = gridProblem({uneven(0, 2, 12, u), uneven(0, 1.5, 9, u)});
    scatter(p, P, u);
    sample(p, Q, [&](const double *x, int q) { return smooth(x, 2, q) + 0.01 * (u() - 0.5); });
    return p;
}

// A sample of weight 0 is as if left out, to the bit; and scaling every
// weight by a power of two changes nothing.
TEST(MapFit, SampleOfWeightZeroIsLeftOut)
{
    SimplexMapProblem p = noisy2D(400, 2);
    p.lambdas = {1e-6, 1e-4, 1e-2};
    p.weights.resize(p.P);
    for (size_t i = 0; i < p.P; ++i) p.weights[i] = 1.0 + double(i % 3);
    SimplexMapProblem kept = p;
    kept.X.clear();
    kept.Y.clear();
    kept.weights.clear();
    for (size_t i = 0; i < p.P; ++i) {
        if (i % 7 == 3) {
            p.weights[i] = 0.0;
            continue;
        }
        kept.X.insert(kept.X.end(), p.X.begin() + long(2 * i), p.X.begin() + long(2 * i + 2));
        kept.Y.insert(kept.Y.end(), p.Y.begin() + long(2 * i), p.Y.begin() + long(2 * i + 2));
        kept.weights.push_back(p.weights[i]);
    }
    kept.P = kept.weights.size();
    const SimplexMapResult a = run(p), b = run(kept);
    ASSERT_EQ(a.outcome, MapOutcome::fitted);
    EXPECT_TRUE(sameBits(a.V, b.V));
    EXPECT_TRUE(sameBits(a.residualRms, b.residualRms));
    EXPECT_TRUE(sameBits(a.heldOutRms, b.heldOutRms));
    EXPECT_EQ(a.empty, b.empty);
    EXPECT_EQ(a.iterations, b.iterations);
    size_t used = 0;
    for (size_t i = 0; i < p.P; ++i) {
        EXPECT_EQ(a.used[i], i % 7 != 3);
        used += a.used[i];
    }
    EXPECT_EQ(a.fitPart + a.heldOut, used);
    for (double &w : p.weights) w *= 1024.0;
    EXPECT_TRUE(sameBits(run(p).V, a.V));
}

// Samples scaled by a power of two give the map, the residuals and the
// held-out errors scaled by it, to the bit; samples of 1e155 (whose squares
// overflow) and of 1e-200 (whose squares underflow) give the map scaled.
TEST(MapFit, ScalesWithTheSamples)
{
    SimplexMapProblem p = noisy2D(300, 2);
    p.lambdas = {1e-5, 1e-3};
    const SimplexMapResult base = run(p);
    ASSERT_EQ(base.outcome, MapOutcome::fitted);
    const auto scaled = [](std::vector<double> v, double s) {
        for (double &x : v) x *= s;
        return v;
    };
    for (int k : {-1000, -60, 3, 900}) {
        SCOPED_TRACE(testing::Message() << "2^" << k);
        SimplexMapProblem s = p;
        for (double &y : s.Y) y = std::ldexp(y, k);
        const SimplexMapResult r = run(s);
        ASSERT_EQ(r.outcome, MapOutcome::fitted);
        const double f = std::ldexp(1.0, k);
        EXPECT_TRUE(sameBits(r.V, scaled(base.V, f)));
        EXPECT_TRUE(sameBits(r.residual, scaled(base.residual, f)));
        EXPECT_TRUE(sameBits(r.residualRms, scaled(base.residualRms, f)));
        EXPECT_TRUE(sameBits(r.residualMax, scaled(base.residualMax, f)));
        EXPECT_TRUE(sameBits(r.heldOutRms, scaled(base.heldOutRms, f)));
        EXPECT_EQ(r.lambda, base.lambda);
    }
    for (double magnitude : {1e155, 1e300, 1e-200}) {
        SCOPED_TRACE(testing::Message() << "samples of " << magnitude);
        SimplexMapProblem s = p;
        for (double &y : s.Y) y *= magnitude;
        const SimplexMapResult r = run(s);
        ASSERT_EQ(r.outcome, MapOutcome::fitted);
        const std::vector<double> expected = scaled(base.V, magnitude);
        EXPECT_LE(largestDifference(r.V, expected), 1e-12 * largestMagnitude(expected));
        for (int q = 0; q < 2; ++q) EXPECT_NEAR(r.residualRms[q] / magnitude, base.residualRms[q], 1e-12);
        EXPECT_EQ(r.lambda, base.lambda);
    }
}

// Each candidate is fitted on the samples not held out (with 0.2 every
// fifth in storage order is): its fit is the fit with the held-out
// samples' weights 0, and its held-out RMS that fit's error at them, over
// every output. The least is chosen and fitted on every sample.
TEST(MapFit, ChoosesTheCandidateOfLeastHeldOutError)
{
    SimplexMapProblem p = noisy2D(500, 2);
    p.lambdas = {1e-9, 1e-6, 1e-3, 1.0};
    const SimplexMapResult r = run(p);
    ASSERT_EQ(r.outcome, MapOutcome::fitted);
    ASSERT_EQ(r.heldOutRms.size(), 4u);
    EXPECT_EQ(r.heldOut, 100u);
    EXPECT_EQ(r.fitPart, 400u);
    size_t best = 0;
    for (size_t j = 0; j < 4; ++j) {
        SimplexMapProblem c = p;
        c.lambdas = {p.lambdas[j]};
        c.weights.assign(p.P, 1.0);
        for (size_t i = 4; i < p.P; i += 5) c.weights[i] = 0.0;
        const SimplexMapResult fit = run(c);
        double squares = 0.0;
        for (size_t i = 4; i < p.P; i += 5)
            for (int q = 0; q < 2; ++q) squares += std::pow(fit.residual[i * 2 + q], 2);
        EXPECT_NEAR(r.heldOutRms[j], std::sqrt(squares / 200.0), 1e-14 * r.heldOutRms[j]) << "candidate " << j;
        if (r.heldOutRms[j] < r.heldOutRms[best]) best = j;
    }
    EXPECT_EQ(r.lambda, p.lambdas[best]);
    SimplexMapProblem chosen = p;
    chosen.lambdas = {p.lambdas[best]};
    EXPECT_TRUE(sameBits(run(chosen).V, r.V));
}

// Two outputs are fitted as two fits of one.
TEST(MapFit, FitsOutputsApart)
{
    const SimplexMapProblem p = noisy2D(300, 2);
    const SimplexMapResult both = run(p);
    const size_t M = vertexCount(p);
    for (int q = 0; q < 2; ++q) {
        SimplexMapProblem one = p;
        one.Q = 1;
        one.Y.clear();
        for (size_t i = 0; i < p.P; ++i) one.Y.push_back(p.Y[i * 2 + q]);
        const SimplexMapResult r = run(one);
        const std::vector<double> column(both.V.begin() + long(q * M), both.V.begin() + long((q + 1) * M));
        EXPECT_LE(largestDifference(r.V, column), 1e-12 * largestMagnitude(column));
    }
}

// One cell of twelve dimensions (4096 vertices, 2^12 multilinear
// functions) and 2000 samples of an affine map: the samples' kernel is the
// dense problem, the 2096 combinations they leave open are continued flat,
// and the samples are met to rounding.
TEST(MapFit, FitsOneCellOfTwelveDimensions)
{
    std::vector<std::vector<double>> b(12, std::vector<double>{0.0, 1.0});
    SimplexMapProblem p = gridProblem(b);
    Uniform u(3);
    scatter(p, 2000, u);
    sample(p, 1, [](const double *x, int) {
        double s = 1.0;
        for (int d = 0; d < 12; ++d) s += 0.1 * (d + 1) * x[d];
        return s;
    });
    const SimplexMapResult r = run(p);
    ASSERT_EQ(r.outcome, MapOutcome::fitted);
    EXPECT_EQ(r.undetermined, 4096 - 2000);
    EXPECT_EQ(r.iterations, 0);
    EXPECT_LE(r.residualMax[0], 1e-12);
    for (double v : r.V) ASSERT_TRUE(std::isfinite(v));
    // The corner values the samples pin hardest: near the map's.
    EXPECT_NEAR(r.V.front(), 1.0, 0.05);
    EXPECT_NEAR(r.V.back(), 1.0 + 0.1 * 78, 0.05);
}

// How the units of work are grouped into calls changes no bit of the
// result: on several levels with candidates, on the samples' side with
// the projected continuation, and on a band factor.
TEST(MapFit, GivesTheSameBitsHoweverTheCallsAreGrouped)
{
    std::vector<SimplexMapProblem> problems;
    {
        Uniform u(23);
        SimplexMapProblem p = gridProblem({uneven(0, 1, 80, u), uneven(0, 1, 70, u)});
        scatter(p, 20000, u);
        sample(p, 2, [&](const double *x, int q) { return smooth(x, 2, q) + 0.01 * (u() - 0.5); });
        p.lambdas = {1e-7, 1e-5};
        problems.push_back(p);
    }
    {
        Uniform u(29);
        SimplexMapProblem p = gridProblem(std::vector<std::vector<double>>(10, std::vector<double>{0.0, 1.0}));
        scatter(p, 300, u);
        sample(p, 1, [](const double *x, int) { return smooth(x, 10, 0); });
        problems.push_back(p);
    }
    {
        Uniform u(31);
        SimplexMapProblem p = gridProblem({evenly(0, 1, 3000), {0.0, 0.3, 0.6, 1.0}});
        scatter(p, 5000, u);
        sample(p, 1, [](const double *x, int) { return smooth(x, 2, 0); });
        problems.push_back(p);
    }
    for (const SimplexMapProblem &p : problems) {
        const SimplexMapResult whole = run(p, Calls::whole);
        ASSERT_EQ(whole.outcome, MapOutcome::fitted);
        for (Calls calls : {Calls::oneUnit, Calls::grouped}) {
            const SimplexMapResult r = run(p, calls);
            EXPECT_TRUE(sameBits(r.V, whole.V));
            EXPECT_TRUE(sameBitsOrNaNs(r.residual, whole.residual));
            EXPECT_TRUE(sameBits(r.residualRms, whole.residualRms));
            EXPECT_TRUE(sameBits(r.heldOutRms, whole.heldOutRms));
            EXPECT_EQ(r.iterations, whole.iterations);
            EXPECT_EQ(r.undetermined, whole.undetermined);
            EXPECT_EQ(bitsOf(r.relres), bitsOf(whole.relres));
        }
    }
}

// Points outside the domain are reported, have NaN residuals and leave the
// fit as it is without them; what no fit can be made of is an outcome.
TEST(MapFit, ReportsPointsOutsideAndWhatCannotBeFitted)
{
    SimplexMapProblem p = gridProblem({{0, 1, 2, 3}, {0, 1, 2}});
    p.U[1] = 2.5; // beyond the breakpoints, inside the bounds
    Uniform u(7);
    scatter(p, 200, u);
    sample(p, 1, [](const double *x, int) { return std::sin(x[0]) + x[1]; });
    SimplexMapProblem widened = p;
    const double extra[] = {-1, 1, 1, -0.5, 3.5, 1};
    widened.X.insert(widened.X.begin() + 20, extra, extra + 6);
    widened.Y.insert(widened.Y.begin() + 10, 3, 5.0);
    widened.P += 3;
    const SimplexMapResult a = run(p), b = run(widened);
    ASSERT_EQ(b.outcome, MapOutcome::fitted);
    EXPECT_TRUE(sameBits(a.V, b.V));
    size_t outside = 0;
    for (size_t i = 0; i < widened.P; ++i) {
        const bool beyond = widened.X[2 * i + 1] > 2.0 || (i >= 10 && i < 13);
        EXPECT_EQ(b.outside[i], beyond) << i;
        EXPECT_EQ(std::isnan(b.residual[i]), beyond) << i;
        EXPECT_EQ(b.used[i], !beyond);
        outside += beyond;
    }
    EXPECT_EQ(b.inside, widened.P - outside);

    SimplexMapProblem none = p;
    none.weights.assign(p.P, 0.0);
    EXPECT_EQ(run(none).outcome, MapOutcome::noSamples);
    for (double &x : none.X) x += 100.0;
    none.weights.clear();
    const SimplexMapResult nothing = run(none);
    EXPECT_EQ(nothing.outcome, MapOutcome::noSamples);
    EXPECT_EQ(nothing.inside, 0u);

    SimplexMapProblem three = gridProblem({{0, 1, 2}, {10, 20}});
    three.P = 3;
    three.X = {0.5, 12, 1, 15, 1.5, 18};
    three.Q = 1;
    three.Y = {1, 2, 3};
    three.lambdas = {1e-6, 1e-4};
    three.holdout = 0.1;
    const SimplexMapResult split = run(three);
    EXPECT_EQ(split.outcome, MapOutcome::emptySplit);
    EXPECT_EQ(split.fitPart, 3u);
    EXPECT_EQ(split.heldOut, 0u);
}

// Without dimensions the grid is one vertex, fitted by the weighted mean;
// without outputs there is nothing to fit but the report.
TEST(MapFit, FitsWithoutDimensionsOrOutputs)
{
    SimplexMapProblem point;
    point.P = 4;
    point.Q = 1;
    point.Y = {1.0, 2.0, 4.0, 8.0};
    point.weights = {1.0, 1.0, 1.0, 5.0};
    const SimplexMapResult r = run(point);
    ASSERT_EQ(r.outcome, MapOutcome::fitted);
    ASSERT_EQ(r.V.size(), 1u);
    EXPECT_NEAR(r.V[0], 47.0 / 8.0, 1e-15);
    EXPECT_EQ(r.lambda, 1.0 / 16.0);
    EXPECT_EQ(r.undetermined, 0);
    EXPECT_EQ(r.residual[3], 8.0 - r.V[0]);

    SimplexMapProblem none = noisy2D(50);
    none.Q = 0;
    none.Y.clear();
    const SimplexMapResult e = run(none);
    ASSERT_EQ(e.outcome, MapOutcome::fitted);
    EXPECT_TRUE(e.V.empty());
    EXPECT_TRUE(e.residual.empty());
    EXPECT_TRUE(e.residualRms.empty());
    EXPECT_EQ(e.iterations, 0);
    EXPECT_EQ(e.inside, 50u);
}

// The estimate grows with the samples and the grid, and a grid of thirty
// dimensions needs more than the machine has (which fitEngine refuses
// before a job starts).
TEST(MapFit, EstimatesItsMemory)
{
    SimplexMapProblem p = gridProblem({evenly(0, 1, 100), evenly(0, 1, 100)});
    p.Q = 1;
    double previous = 0.0;
    for (size_t P : {1000, 100000, 1000000}) {
        p.P = P;
        const double bytes = fitting::simplexMapBytes(p);
        EXPECT_GT(bytes, previous);
        EXPECT_GT(bytes, 8.0 * double(P));
        previous = bytes;
    }
    SimplexMapProblem fine = gridProblem({evenly(0, 1, 1000), evenly(0, 1, 1000)});
    fine.P = 1000000;
    fine.Q = 1;
    EXPECT_GT(fitting::simplexMapBytes(fine), previous);
    EXPECT_LT(fitting::simplexMapBytes(fine), 2e9);

    SimplexMapProblem huge = gridProblem(std::vector<std::vector<double>>(30, std::vector<double>{0.0, 1.0}));
    Uniform u(1);
    scatter(huge, 10, u);
    sample(huge, 1, [](const double *, int) { return 1.0; });
    const double available = fitting::physicalMemoryBytes();
    ASSERT_GT(available, 0.0);
    EXPECT_GT(fitting::simplexMapBytes(huge), available);
}

} // namespace
