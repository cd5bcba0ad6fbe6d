// The numerical work of simplexFit: the vertex values of a simplicial map
// on a rectangular grid that fit scattered samples, kept smooth where the
// samples say little, as a job that runs in bounded units of work.
//
// For each output the fit minimises
//   sum_p w_p (map(x_p) - y_p)^2 / sum_p w_p + lambda * (R energy of V),
// R the trapezoid-rule integrals of the divided second differences along
// each dimension, in coordinates that run from 0 to 1 over its breakpoints.
// The solution is the least-squares multilinear fit (on which R vanishes)
// plus a correction solved by conjugate gradients with a multigrid
// preconditioner; combinations of multilinear functions the samples do not
// see are continued with the least first-difference energy E.
//
// Multilinear fit. The basis holds, per dimension of two or more
// breakpoints, a factor of two functions: 1 and 2t - 1 along dimensions of
// three or more breakpoints, and along those of exactly two the indicators
// of the two vertices (the same functions rotated and scaled by sqrt(2),
// which leaves the split into seen and unseen directions as it is). A
// sample's row of the basis is then sparse along the two-breakpoint
// dimensions. The basis has m = 2^n' functions; the fit decomposes the
// smaller of the m-by-m Gram matrix and the samples' P-by-P kernel (the
// rows' inner products, whose nonzero eigenvalues are the Gram matrix's),
// so that its dense problem is never larger than min(m, P) square. A
// direction counts as seen with an eigenvalue above 1e-6 of the largest;
// beyond kSmallDense a Cholesky factor of the matrix shifted by 1e-6 of an
// upper bound of the largest eigenvalue proves every direction seen
// without the eigenvectors, which are computed only where it fails.
//
// Correction. The normal equations (data term + lambda R, + epsilon E
// where combinations are left open) are held as the upper triangle of a
// symmetric matrix in int32 rows, over a pattern given by the grid's
// structure (a Kuhn simplex couples only the vertices of one chain in its
// cell, the energies only neighbours along a dimension) or, where samples
// are sparse, by the pairs the samples touch. Coarser levels keep every
// other breakpoint of the dimensions fine enough to coarsen, their data
// term carried over by linear interpolation entry by entry (the Galerkin
// product) and their energies formed on the coarse breakpoints; the
// coarsest level is solved by a Cholesky factor (sparse, or by bands where
// the grid is a few vertices thick). One V-cycle of
// symmetric Gauss-Seidel sweeps (column-oriented forward, row-oriented
// backward, over the one stored triangle) with cubic interpolation of the
// corrections preconditions each iteration. Where every dimension has at
// most two breakpoints there is no R and the multilinear fit is the whole
// fit; where lambda's term outweighs the data term by more than 1e14 the
// correction is below rounding and the multilinear fit is returned.
//
// Continuation. The open combinations z minimise (V + Z z)' E (V + Z z):
// few of them (an explicit basis) by a dense solve, many by conjugate
// gradients projected onto them, with E applied through its Kronecker
// structure and the constant function (E's null space) deflated.
//
// Scale. Each output's samples are scaled by a power of two (exactly) so
// that their largest magnitude lies in [0.5, 1), and the weights likewise;
// results are scaled back, so samples of any magnitude give the same map
// scaled, to the bit.
//
// Every operation runs in a fixed order, so that the same problem gives
// the same bits however its units are grouped into calls.
#ifndef TOOLBOX_FITTING_MAPFIT_HPP
#define TOOLBOX_FITTING_MAPFIT_HPP

#include "eigen.hpp"
#include "factor.hpp"
#include "job.hpp"
#include "simplex.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <limits>
#include <math.h>
#include <memory>
#include <stddef.h>
#include <stdint.h>
#include <utility>
#include <vector>

namespace fitting {

// A fit's arguments, checked by the host: the grid and bounds as
// simplexWeights takes them (rows of B strictly increasing over columns
// 0..N_i, finite; N integers from 0 below 2^31), finite points and samples,
// finite nonnegative weights, positive finite lambdas, a holdout in (0, 1).
struct SimplexMapProblem {
    int n = 0;                   // dimensions (rows of N), 0 or more
    int K = 0;                   // columns of B
    std::vector<double> B;       // n-by-K breakpoints, column-major
    std::vector<double> N;       // n interval counts
    std::vector<double> L, U;    // n bounds each
    size_t P = 0;                // points, 1 or more
    std::vector<double> X;       // n-by-P points
    int Q = 0;                   // outputs, 0 or more
    std::vector<double> Y;       // Q-by-P samples
    std::vector<double> weights; // P sample weights (empty: all 1)
    std::vector<double> lambdas; // smoothing weights (empty: (2 max(N, 1))^-4)
    double holdout = 0.2;        // the share held out where there are several lambdas
};

// What a fit came to: fitted, or why not (the host raises the error):
// no sample inside with a weight above 0, a held-out split with none on
// one side, or equations singular to the precision of doubles. (The host
// checks the memory simplexMapBytes estimates before a job starts.)
enum class MapOutcome { fitted, noSamples, emptySplit, singular };

struct SimplexMapResult {
    MapOutcome outcome = MapOutcome::fitted;
    size_t inside = 0;                            // points inside the domain
    size_t fitPart = 0, heldOut = 0;              // with several lambdas: samples fitted and held out
    std::vector<double> V;                        // M-by-Q vertex values, M = prod(N + 1)
    std::vector<double> residual;                 // Q-by-P: Y less the map at X (NaN outside)
    std::vector<double> residualRms, residualMax; // per output, over the samples fitted
    std::vector<bool> outside;                    // P: outside the domain
    std::vector<bool> used;                       // P: fitted (inside, weight above 0)
    std::vector<bool> empty;                      // M: touched by no sample fitted
    double lambda = 0;                            // the lambda used (for singular: the one that failed)
    std::vector<double> heldOutRms;               // per lambda candidate (empty with one)
    int undetermined = 0;                         // combinations continued flat
    int iterations = 0;                           // of the solver, for the fit returned
    double relres = 0;                            // the largest relative residual the solver left
};

namespace mapfit {

constexpr size_t kChunk = size_t(1) << 16; // points, samples or rows per unit of work
constexpr double kTolerance = 1e-8;        // relative residual of the correction
constexpr int kMaxIterations = 500;
constexpr double kSeen = 1e-6;     // eigenvalues above this share of the largest are seen
constexpr Index kSmallDense = 512; // up to this size the dense problem is decomposed into eigenpairs
constexpr Index kDenseOpen = 256;  // up to this many open combinations are continued by a dense solve
constexpr double kFlatTolerance = 1e-12;
constexpr int kFlatIterations = 5000;

// ---- one dimension of the grid ----

// Breakpoints t scaled to [0, 1], the trapezoid weights (volume) and the
// energies of the first and second differences as bands: first0/second0
// the diagonal, first1/second1 the entries (a, a + 1), second2 (a, a + 2).
struct Axis {
    int32_t k = 1;
    std::vector<double> t, volume, first0, first1, second0, second1, second2;
};

inline Axis makeAxis(const std::vector<double> &t)
{
    Axis a;
    a.k = int32_t(t.size());
    a.t = t;
    const int32_t k = a.k;
    if (k == 1) {
        a.volume = {1.0};
        a.first0 = {0.0};
        a.second0 = {0.0};
        return a;
    }
    std::vector<double> h(static_cast<size_t>(k - 1)), q(static_cast<size_t>(k - 1));
    for (int32_t j = 0; j + 1 < k; ++j) {
        h[j] = t[j + 1] - t[j];
        q[j] = 1.0 / h[j];
    }
    a.volume.resize(size_t(k));
    for (int32_t j = 0; j < k; ++j) a.volume[j] = ((j + 1 < k ? h[j] : 0.0) + (j > 0 ? h[j - 1] : 0.0)) / 2.0;
    // difference' * diag(h) * difference, difference(j, j) = -1/h_j and
    // difference(j, j + 1) = 1/h_j.
    a.first0.assign(size_t(k), 0.0);
    a.first1.assign(size_t(k - 1), 0.0);
    for (int32_t j = 0; j + 1 < k; ++j) {
        a.first0[j] = a.first0[j] + ((-q[j]) * h[j]) * (-q[j]);
        a.first0[j + 1] = a.first0[j + 1] + (q[j] * h[j]) * q[j];
        a.first1[j] = ((-q[j]) * h[j]) * q[j];
    }
    a.second0.assign(size_t(k), 0.0);
    a.second1.assign(size_t(k - 1), 0.0);
    a.second2.assign(size_t(k > 2 ? k - 2 : 0), 0.0);
    // second' * diag((h1 + h2) / 2) * second, row j of second holding the
    // divided second difference at breakpoint j + 1.
    for (int32_t j = 0; j + 2 < k; ++j) {
        const double h1 = h[j], h2 = h[j + 1], w = (h1 + h2) / 2.0;
        const double s[3] = {2.0 / (h1 * (h1 + h2)), -2.0 / (h1 * h2), 2.0 / (h2 * (h1 + h2))};
        for (int x = 0; x < 3; ++x) {
            a.second0[j + x] = a.second0[j + x] + (s[x] * w) * s[x];
            if (x < 2) a.second1[j + x] = a.second1[j + x] + (s[x] * w) * s[x + 1];
        }
        a.second2[j] = (s[0] * w) * s[2];
    }
    return a;
}

struct Grid {
    std::vector<Axis> axes;
    std::vector<size_t> stride;
    size_t M = 1;
    int n() const { return int(axes.size()); }
};

inline Grid makeGrid(std::vector<Axis> axes)
{
    Grid g;
    g.axes = std::move(axes);
    g.stride.resize(g.axes.size());
    for (size_t d = 0; d < g.axes.size(); ++d) {
        g.stride[d] = g.M;
        g.M *= size_t(g.axes[d].k);
    }
    return g;
}

// The grid coordinates of vertex v.
inline void coordinatesOf(const Grid &g, size_t v, int32_t *c)
{
    uint32_t rest = uint32_t(v);
    for (int d = 0; d < g.n(); ++d) {
        const uint32_t k = uint32_t(g.axes[d].k);
        c[d] = int32_t(rest % k);
        rest /= k;
    }
}

// The coordinates of vertex v from those (c) of vertex u <= v, where v - u
// is a sum of distinct strides (the steps of a simplex's walk): the strides
// taken from the largest down.
inline void stepCoordinates(const Grid &g, size_t u, size_t v, int32_t *c)
{
    size_t rest = v - u;
    for (int d = g.n(); d-- > 0 && rest;)
        if (rest >= g.stride[d] && g.axes[d].k > 1) {
            ++c[d];
            rest -= g.stride[d];
        }
}

// The coordinates of the next vertex (dimension 0 fastest).
inline void nextVertex(const Grid &g, int32_t *c)
{
    for (int d = 0; d < g.n(); ++d) {
        if (++c[d] < g.axes[d].k) return;
        c[d] = 0;
    }
}

// An entry of the energy of the vertex at coordinates c: the field's entry
// along dimension d times the volumes of the others, multiplied in the
// order of kron(factor n, ..., factor 1).
inline double kronTerm(const Grid &g, const int32_t *c, int d, double field)
{
    double v = d == 0 ? field : g.axes[0].volume[c[0]];
    for (int j = 1; j < g.n(); ++j) v = (j == d ? field : g.axes[j].volume[c[j]]) * v;
    return v;
}

// The trace of the grid's second (or first) difference energy.
inline double energyTrace(const Grid &g, bool second)
{
    double total = 0.0;
    for (int i = 0; i < g.n(); ++i) {
        const Axis &a = g.axes[i];
        const std::vector<double> &diagonal = second ? a.second0 : a.first0;
        double term = 0.0;
        for (double x : diagonal) term = term + x;
        for (int j = 0; j < g.n(); ++j) {
            if (j == i) continue;
            double volume = 0.0;
            for (double x : g.axes[j].volume) volume = volume + x;
            term = term * volume;
        }
        total = total + term;
    }
    return total;
}

// ---- operators along one dimension ----

// A sparse k_rows-by-k_cols matrix by rows of few entries.
struct Sparse1 {
    int32_t rows = 0, cols = 0;
    std::vector<int32_t> start, index;
    std::vector<double> weight;
};

// Interpolation from the breakpoints `coarse` (a subset of `fine` that
// holds its ends) to `fine`: each fine breakpoint takes the Lagrange
// polynomial through the `order` coarse ones around it.
inline Sparse1 prolongation(const std::vector<double> &fine, const std::vector<double> &coarse, int order)
{
    Sparse1 op;
    op.rows = int32_t(fine.size());
    op.cols = int32_t(coarse.size());
    const int32_t kc = op.cols;
    order = std::min(order, int(kc));
    op.start.push_back(0);
    int32_t below = 0;
    size_t next = 0;
    for (int32_t f = 0; f < op.rows; ++f) {
        if (next < coarse.size() && fine[f] == coarse[next]) {
            ++below;
            ++next;
        }
        const int32_t first = std::max(1, std::min(below - order / 2 + 1, kc - order + 1)) - 1;
        for (int a = 0; a < order; ++a) {
            double w = 1.0;
            for (int o = 0; o < order; ++o)
                if (o != a) w = (w * (fine[f] - coarse[first + o])) / (coarse[first + a] - coarse[first + o]);
            if (w != 0.0) {
                op.index.push_back(first + a);
                op.weight.push_back(w);
            }
        }
        op.start.push_back(int32_t(op.index.size()));
    }
    return op;
}

// out = op applied along one dimension of a tensor: `inner` elements vary
// faster than that dimension, `outer` slower.
inline void applyAlong(const Sparse1 &op, size_t inner, size_t outer, const double *in, double *out)
{
    if (inner == 1) {
        for (size_t o = 0; o < outer; ++o) {
            const double *x = in + o * size_t(op.cols);
            double *y = out + o * size_t(op.rows);
            for (int32_t r = 0; r < op.rows; ++r) {
                double sum = 0.0;
                for (int32_t e = op.start[r]; e < op.start[r + 1]; ++e) sum = sum + op.weight[e] * x[op.index[e]];
                y[r] = sum;
            }
        }
        return;
    }
    for (size_t o = 0; o < outer; ++o)
        for (int32_t r = 0; r < op.rows; ++r) {
            double *y = out + (o * size_t(op.rows) + size_t(r)) * inner;
            for (size_t i = 0; i < inner; ++i) y[i] = 0.0;
            for (int32_t e = op.start[r]; e < op.start[r + 1]; ++e) {
                const double w = op.weight[e];
                const double *x = in + (o * size_t(op.cols) + size_t(op.index[e])) * inner;
                for (size_t i = 0; i < inner; ++i) y[i] = y[i] + w * x[i];
            }
        }
}

// out = op' applied along one dimension.
inline void applyTransposeAlong(const Sparse1 &op, size_t inner, size_t outer, const double *in, double *out)
{
    for (size_t i = 0; i < outer * size_t(op.cols) * inner; ++i) out[i] = 0.0;
    if (inner == 1) {
        for (size_t o = 0; o < outer; ++o) {
            const double *x = in + o * size_t(op.rows);
            double *y = out + o * size_t(op.cols);
            for (int32_t r = 0; r < op.rows; ++r)
                for (int32_t e = op.start[r]; e < op.start[r + 1]; ++e)
                    y[op.index[e]] = y[op.index[e]] + op.weight[e] * x[r];
        }
        return;
    }
    for (size_t o = 0; o < outer; ++o)
        for (int32_t r = 0; r < op.rows; ++r) {
            const double *x = in + (o * size_t(op.rows) + size_t(r)) * inner;
            for (int32_t e = op.start[r]; e < op.start[r + 1]; ++e) {
                const double w = op.weight[e];
                double *y = out + (o * size_t(op.cols) + size_t(op.index[e])) * inner;
                for (size_t i = 0; i < inner; ++i) y[i] = y[i] + w * x[i];
            }
        }
}

// A 2-by-2 factor (row-major) applied along one dimension, in place.
inline void apply2(const std::array<double, 4> &f, size_t inner, size_t outer, double *x)
{
    for (size_t o = 0; o < outer; ++o) {
        double *a = x + o * 2 * inner, *b = a + inner;
        for (size_t i = 0; i < inner; ++i) {
            const double u = a[i], v = b[i];
            a[i] = f[0] * u + f[1] * v;
            b[i] = f[2] * u + f[3] * v;
        }
    }
}

// Times 2^e, as ldexp forms it: by a multiplication where 2^e is a normal
// double (the product is then exact, or rounded as ldexp rounds it).
struct PowerOfTwo {
    int e = 0;
    double factor = 1.0;
    PowerOfTwo(int exponent = 0)
        : e(exponent), factor(exponent >= -1022 && exponent <= 1023 ? ldexp(1.0, exponent) : 0.0)
    {
    }
    double operator()(double x) const { return factor != 0.0 ? x * factor : ldexp(x, e); }
};

// ---- the multilinear basis ----

// Per dimension of two or more breakpoints a factor of two functions (bit
// `bit` of a basis index): 1 and 2t - 1, or with two breakpoints the
// indicators of the two vertices. vb and fb are the factors' volume and
// first-difference energies (2-by-2, row-major), whose Kronecker sums give E
// on the basis.
struct Basis {
    size_t m = 1;
    std::vector<int> bit;        // per dimension, -1 with one breakpoint
    std::vector<int> affine;     // the dimensions of three or more breakpoints
    std::vector<int> indicators; // the dimensions of two
    std::vector<std::array<double, 4>> vb, fb;
};

inline Basis makeBasis(const Grid &g)
{
    Basis b;
    b.bit.assign(size_t(g.n()), -1);
    b.vb.resize(size_t(g.n()));
    b.fb.resize(size_t(g.n()));
    int bits = 0;
    for (int d = 0; d < g.n(); ++d) {
        const Axis &a = g.axes[d];
        if (a.k == 1) {
            b.vb[d] = {a.volume[0], 0.0, 0.0, 0.0};
            b.fb[d] = {0.0, 0.0, 0.0, 0.0};
            continue;
        }
        b.bit[d] = bits++;
        b.m *= 2;
        if (a.k == 2) {
            b.indicators.push_back(d);
            b.vb[d] = {a.volume[0], 0.0, 0.0, a.volume[1]};
            b.fb[d] = {a.first0[0], a.first1[0], a.first1[0], a.first0[1]};
            continue;
        }
        b.affine.push_back(d);
        // Z' diag(volume) Z and (Z' first) Z for Z = [1, 2t - 1].
        const int32_t k = a.k;
        std::vector<double> c(static_cast<size_t>(k));
        for (int32_t j = 0; j < k; ++j) c[j] = 2.0 * a.t[j] - 1.0;
        double v[4] = {0, 0, 0, 0}, f[4] = {0, 0, 0, 0};
        for (int32_t j = 0; j < k; ++j) {
            const double z[2] = {1.0, c[j]};
            for (int x = 0; x < 2; ++x)
                for (int y = 0; y < 2; ++y) v[2 * x + y] = v[2 * x + y] + z[x] * (a.volume[j] * z[y]);
        }
        // (Z' first)(x, j), then times Z.
        std::vector<double> zf(size_t(2 * k), 0.0);
        for (int32_t j = 0; j < k; ++j)
            for (int x = 0; x < 2; ++x) {
                double s = 0.0;
                for (int32_t i = std::max(0, j - 1); i <= std::min(k - 1, j + 1); ++i) {
                    const double z = x == 0 ? 1.0 : c[i];
                    const double e = i == j ? a.first0[j] : a.first1[std::min(i, j)];
                    s = s + z * e;
                }
                zf[size_t(2 * j + x)] = s;
            }
        for (int32_t j = 0; j < k; ++j) {
            const double z[2] = {1.0, c[j]};
            for (int x = 0; x < 2; ++x)
                for (int y = 0; y < 2; ++y) f[2 * x + y] = f[2 * x + y] + zf[size_t(2 * j + x)] * z[y];
        }
        b.vb[d] = {v[0], v[1], v[2], v[3]};
        b.fb[d] = {f[0], f[1], f[2], f[3]};
    }
    return b;
}

// The multilinear function of coefficients c (m) at every vertex (M), and
// its transpose: Z c and Z' v, dimension by dimension.
inline void expandBasis(const Grid &g, const Basis &b, const double *c, double *out, std::vector<double> &scratch)
{
    // Sizes of the tensor: 2 (or 1) along each dimension until expanded.
    std::vector<size_t> size(static_cast<size_t>(g.n()));
    for (int d = 0; d < g.n(); ++d) size[d] = g.axes[d].k == 1 ? 1 : 2;
    scratch.resize(2 * g.M);
    double *from = scratch.data(), *to = scratch.data() + g.M;
    std::copy(c, c + b.m, from);
    size_t total = b.m;
    for (int d : b.affine) {
        const Axis &a = g.axes[d];
        size_t inner = 1, outer = 1;
        for (int e = 0; e < d; ++e) inner *= size[e];
        for (int e = d + 1; e < g.n(); ++e) outer *= size[e];
        for (size_t o = 0; o < outer; ++o)
            for (int32_t j = 0; j < a.k; ++j) {
                const double z = 2.0 * a.t[j] - 1.0;
                const double *x0 = from + o * 2 * inner, *x1 = x0 + inner;
                double *y = to + (o * size_t(a.k) + size_t(j)) * inner;
                for (size_t i = 0; i < inner; ++i) y[i] = x0[i] + z * x1[i];
            }
        size[d] = size_t(a.k);
        total = total / 2 * size_t(a.k);
        std::swap(from, to);
    }
    std::copy(from, from + total, out);
}

inline void contractBasis(const Grid &g, const Basis &b, const double *v, double *out, std::vector<double> &scratch)
{
    std::vector<size_t> size(static_cast<size_t>(g.n()));
    for (int d = 0; d < g.n(); ++d) size[d] = size_t(g.axes[d].k);
    scratch.resize(2 * g.M);
    double *from = scratch.data(), *to = scratch.data() + g.M;
    std::copy(v, v + g.M, from);
    for (int d : b.affine) {
        const Axis &a = g.axes[d];
        size_t inner = 1, outer = 1;
        for (int e = 0; e < d; ++e) inner *= size[e];
        for (int e = d + 1; e < g.n(); ++e) outer *= size[e];
        for (size_t o = 0; o < outer; ++o) {
            double *y0 = to + o * 2 * inner, *y1 = y0 + inner;
            for (size_t i = 0; i < inner; ++i) y0[i] = y1[i] = 0.0;
            for (int32_t j = 0; j < a.k; ++j) {
                const double z = 2.0 * a.t[j] - 1.0;
                const double *x = from + (o * size_t(a.k) + size_t(j)) * inner;
                for (size_t i = 0; i < inner; ++i) {
                    y0[i] = y0[i] + x[i];
                    y1[i] = y1[i] + z * x[i];
                }
            }
        }
        size[d] = 2;
        std::swap(from, to);
    }
    std::copy(from, from + b.m, out);
}

// out = E z on the basis: the sum over dimensions i of the Kronecker
// product of fb_i with the vb of the others, formed as two running
// tensors (the product of vb so far, and the sum of the terms with one fb
// so far).
inline void basisEnergy(const Grid &g, const Basis &b, const double *z, double *out, std::vector<double> &scratch)
{
    const size_t m = b.m;
    scratch.resize(2 * m);
    double *vol = scratch.data(), *term = scratch.data() + m;
    std::copy(z, z + m, vol);
    for (size_t j = 0; j < m; ++j) out[j] = 0.0;
    size_t inner = 1;
    for (int d = 0; d < g.n(); ++d) {
        if (b.bit[d] < 0) continue;
        const size_t outer = m / (2 * inner);
        // out = vb_d out + fb_d vol, then vol = vb_d vol.
        std::copy(vol, vol + m, term);
        apply2(b.fb[d], inner, outer, term);
        apply2(b.vb[d], inner, outer, out);
        for (size_t j = 0; j < m; ++j) out[j] = out[j] + term[j];
        apply2(b.vb[d], inner, outer, vol);
        inner *= 2;
    }
}

// out = F v on the grid: the first-difference energy, the Kronecker sums of
// each dimension's `first` with the others' volumes.
inline void gridFirstEnergy(const Grid &g, const double *v, double *out, std::vector<double> &scratch)
{
    const size_t M = g.M;
    scratch.resize(2 * M);
    double *vol = scratch.data(), *term = scratch.data() + M;
    std::copy(v, v + M, vol);
    for (size_t j = 0; j < M; ++j) out[j] = 0.0;
    for (int d = 0; d < g.n(); ++d) {
        const Axis &a = g.axes[d];
        if (a.k == 1) continue;
        const size_t inner = g.stride[d], outer = M / (inner * size_t(a.k));
        for (size_t o = 0; o < outer; ++o)
            for (int32_t j = 0; j < a.k; ++j) {
                const size_t at = (o * size_t(a.k) + size_t(j)) * inner;
                const double volume = a.volume[j], diagonal = a.first0[j];
                const double below = j > 0 ? a.first1[j - 1] : 0.0, above = j + 1 < a.k ? a.first1[j] : 0.0;
                for (size_t i = 0; i < inner; ++i) {
                    double s = diagonal * vol[at + i];
                    if (j > 0) s = s + below * vol[at + i - inner];
                    if (j + 1 < a.k) s = s + above * vol[at + i + inner];
                    term[at + i] = s;
                }
                for (size_t i = 0; i < inner; ++i) out[at + i] = volume * out[at + i];
            }
        for (size_t j = 0; j < M; ++j) out[j] = out[j] + term[j];
        for (size_t o = 0; o < outer; ++o)
            for (int32_t j = 0; j < a.k; ++j) {
                double *x = vol + (o * size_t(a.k) + size_t(j)) * inner;
                for (size_t i = 0; i < inner; ++i) x[i] = a.volume[j] * x[i];
            }
    }
}

// The scratch of basisRow: m zeros (left so), marks, and one vertex's terms.
struct RowScratch {
    std::vector<double> work;
    std::vector<uint8_t> mark;
    std::vector<size_t> termIndex;
    std::vector<double> termValue;
    std::vector<int32_t> c;
};

// The sorted nonzeros of a sample's basis row: the sum over its vertices
// (numbers g, weights w, rows of them) of weight times the basis functions
// at the vertex.
inline void basisRow(const Grid &grid, const Basis &b, const uint32_t *g, const double *w, int rows, RowScratch &s,
                     std::vector<uint32_t> &index, std::vector<double> &value)
{
    index.clear();
    value.clear();
    s.c.resize(size_t(grid.n()));
    // The coordinates of vertex k in s.c, stepped from the last vertex's.
    int previous = -1;
    auto moveTo = [&](int k) {
        if (previous < 0)
            coordinatesOf(grid, g[k], s.c.data());
        else
            stepCoordinates(grid, g[previous], g[k], s.c.data());
        previous = k;
    };
    if (b.indicators.empty() && b.m <= 64) {
        // Every vertex reaches every basis function: a dense row.
        double row[64], term[64];
        for (size_t j = 0; j < b.m; ++j) row[j] = 0.0;
        for (int k = 0; k < rows; ++k) {
            if (w[k] == 0.0) continue;
            moveTo(k);
            term[0] = 1.0;
            size_t count = 1;
            for (int d : b.affine) {
                const double z = 2.0 * grid.axes[d].t[s.c[d]] - 1.0;
                for (size_t j = 0; j < count; ++j) term[count + j] = term[j] * z;
                count *= 2;
            }
            for (size_t j = 0; j < b.m; ++j) row[j] = row[j] + term[j] * w[k];
        }
        for (size_t j = 0; j < b.m; ++j) {
            index.push_back(uint32_t(j));
            value.push_back(row[j]);
        }
        return;
    }
    if (s.work.size() != b.m) {
        s.work.assign(b.m, 0.0);
        s.mark.assign(b.m, 0);
    }
    const bool small = b.m <= 64; // marks in a word, read out in order
    uint64_t marks = 0;
    for (int k = 0; k < rows; ++k) {
        if (w[k] == 0.0) continue;
        moveTo(k);
        size_t key = 0;
        for (int d : b.indicators) key += size_t(s.c[d]) << b.bit[d];
        // The basis functions at the vertex: the products of 1 or 2t - 1
        // along the dimensions of three or more breakpoints.
        const size_t terms = size_t(1) << b.affine.size();
        s.termIndex.resize(terms);
        s.termValue.resize(terms);
        s.termIndex[0] = key;
        s.termValue[0] = 1.0;
        size_t count = 1;
        for (int d : b.affine) {
            const double z = 2.0 * grid.axes[d].t[s.c[d]] - 1.0;
            const size_t step = size_t(1) << b.bit[d];
            for (size_t j = 0; j < count; ++j) {
                s.termIndex[count + j] = s.termIndex[j] + step;
                s.termValue[count + j] = s.termValue[j] * z;
            }
            count *= 2;
        }
        for (size_t j = 0; j < terms; ++j) {
            const size_t at = s.termIndex[j];
            if (small) {
                marks |= uint64_t(1) << at;
            } else if (!s.mark[at]) {
                s.mark[at] = 1;
                index.push_back(uint32_t(at));
            }
            s.work[at] = s.work[at] + s.termValue[j] * w[k];
        }
    }
    if (small) {
        for (uint32_t j = 0; marks; ++j, marks >>= 1)
            if (marks & 1) index.push_back(j);
    } else {
        std::sort(index.begin(), index.end());
    }
    for (uint32_t j : index) {
        value.push_back(s.work[j]);
        s.work[j] = 0.0;
        s.mark[j] = 0;
    }
}

// ---- seen and unseen directions ----

// A symmetric positive semidefinite matrix split into the eigen-directions
// seen (eigenvalue above kSeen of the largest) and the rest, with the
// pseudo-inverse over the seen ones. definite: every direction seen, and
// the Cholesky factor in place of the eigenpairs.
struct Split {
    Index size = 0, seen = 0;
    bool definite = false;
    Eigen::LLT<Matrix> factor;
    Matrix vectors; // eigenvectors by ascending eigenvalue
    Vector values;

    Matrix solve(const Matrix &x) const
    {
        if (definite) return factor.solve(x);
        const auto D = vectors.rightCols(seen);
        Matrix projected = D.transpose() * x;
        for (Index j = 0; j < projected.cols(); ++j)
            for (Index i = 0; i < seen; ++i) projected(i, j) = projected(i, j) / values(size - seen + i);
        return D * projected;
    }
};

// Splits X in up to three units of work (stage 0, 1, 2; true once done).
// Beyond kSmallDense, first a proof that every direction is seen: X less a
// little more than kSeen of an upper bound of its largest eigenvalue (the
// largest row sum of magnitudes) still has a Cholesky factor; where that
// fails, the eigenvalues alone; then the factor of X where every
// eigenvalue is above kSeen of the largest, else the eigenpairs.
inline bool splitStep(Matrix &X, Split &s, int &stage, bool &definite)
{
    const Index d = X.rows();
    s.size = d;
    if (stage == 0) {
        stage = 2;
        definite = false;
        if (d <= kSmallDense) return false;
        double bound = 0.0;
        for (Index i = 0; i < d; ++i) {
            double sum = 0.0;
            for (Index j = 0; j < d; ++j) sum = sum + fabs(X(i, j));
            bound = std::max(bound, sum);
        }
        Matrix shifted = X;
        shifted.diagonal().array() -= 1.001 * kSeen * bound;
        Eigen::LLT<Eigen::Ref<Matrix>> test(shifted);
        definite = test.info() == Eigen::Success;
        if (!definite) stage = 1;
        return false;
    }
    if (stage == 1) {
        Eigen::SelfAdjointEigenSolver<Matrix> values(X, Eigen::EigenvaluesOnly);
        definite = values.eigenvalues()(0) > kSeen * values.eigenvalues()(d - 1);
        stage = 2;
        return false;
    }
    if (definite) {
        s.factor.compute(X);
        if (s.factor.info() == Eigen::Success) {
            s.definite = true;
            s.seen = d;
            return true;
        }
        s.factor = Eigen::LLT<Matrix>();
    }
    Eigen::SelfAdjointEigenSolver<Matrix> eig(X);
    s.values = eig.eigenvalues();
    s.vectors = eig.eigenvectors();
    const double largest = d > 0 ? s.values(d - 1) : 0.0;
    s.seen = 0;
    for (Index i = 0; i < d; ++i)
        if (s.values(i) > kSeen * largest) ++s.seen;
    return true;
}

// ---- the levels of the correction's multigrid ----

typedef Eigen::SparseMatrix<double, Eigen::ColMajor, int> SparseMatrix;
typedef Eigen::SimplicialLLT<SparseMatrix, Eigen::Lower, Eigen::AMDOrdering<int>> SparseCholesky;

// The Cholesky factor of a coarsest operator whose grid is at most a few
// vertices thick across its longest dimension: renumbered with that
// dimension varying slowest, every entry lies within `band` of the
// diagonal, and the factor keeps the band (row i holds L(i, i - band..i)).
struct BandFactor {
    size_t M = 0, band = 0, factored = 0;
    std::vector<uint32_t> position; // of each vertex in the new numbering
    std::vector<double> L;

    double &at(size_t i, size_t j) { return L[i * (band + 1) + (j + band - i)]; }
    double at(size_t i, size_t j) const { return L[i * (band + 1) + (j + band - i)]; }

    // Factors rows first..last; false where the matrix is not positive
    // definite to the precision of doubles.
    bool factorRows(size_t first, size_t last)
    {
        for (size_t i = first; i < last; ++i) {
            const size_t low = i > band ? i - band : 0;
            for (size_t j = low; j <= i; ++j) {
                double sum = at(i, j);
                for (size_t k = std::max(low, j > band ? j - band : 0); k < j; ++k) sum = sum - at(i, k) * at(j, k);
                if (j < i) {
                    at(i, j) = sum / at(j, j);
                } else {
                    if (!(sum > 0.0)) return false;
                    at(i, i) = sqrt(sum);
                }
            }
        }
        factored = last;
        return true;
    }

    void solve(const double *r, double *x, std::vector<double> &y) const
    {
        y.resize(M);
        for (size_t v = 0; v < M; ++v) y[position[v]] = r[v];
        for (size_t i = 0; i < M; ++i) {
            double sum = y[i];
            for (size_t k = i > band ? i - band : 0; k < i; ++k) sum = sum - at(i, k) * y[k];
            y[i] = sum / at(i, i);
        }
        for (size_t i = M; i-- > 0;) {
            double sum = y[i];
            for (size_t k = i + 1; k <= std::min(M - 1, i + band); ++k) sum = sum - at(k, i) * y[k];
            y[i] = sum / at(i, i);
        }
        for (size_t v = 0; v < M; ++v) x[v] = y[position[v]];
    }
};

// A level: its grid, the upper triangle of its equations by rows (each row
// beginning with its diagonal), the data term and the operator over that
// pattern, and what takes corrections to and from the next level.
struct Level {
    Grid grid;
    std::vector<size_t> start;
    std::vector<uint32_t> column;
    std::vector<double> data, op;
    bool coarsest = false;
    std::vector<char> coarsened;
    std::vector<Sparse1> cubic, linear; // per coarsened dimension, to this level from the next
    SparseMatrix matrix;                // the coarsest operator, for its factor
    std::unique_ptr<SparseCholesky> factor;
    std::unique_ptr<BandFactor> bandFactor;    // in place of factor on a thin grid
    std::vector<double> inverse;               // 1 / the operator's diagonal
    std::vector<double> s, t, rhs, x, scratch; // the cycle's vectors

    size_t nonzeros() const { return column.size(); }
    // The position of entry (row, col), col >= row, in the pattern.
    size_t find(size_t row, size_t col) const
    {
        // Rows are short: halving without branches.
        const uint32_t *first = column.data() + start[row];
        size_t count = start[row + 1] - start[row];
        const uint32_t c = uint32_t(col);
        while (count > 1) {
            const size_t half = count / 2;
            first = first[half] <= c ? first + half : first;
            count -= half;
        }
        return size_t(first - column.data());
    }
};

// Which dimensions the next coarser grid coarsens, and whether this is the
// coarsest level.
inline void coarsening(Level &level)
{
    const Grid &g = level.grid;
    const int n = g.n();
    level.coarsened.assign(size_t(n), 0);
    double finest = INFINITY;
    int32_t largest = 1;
    for (int d = 0; d < n; ++d) {
        const int32_t k = g.axes[d].k;
        largest = std::max(largest, k);
        if (k >= 3) finest = std::min(finest, 1.0 / double(std::max(k - 1, 1)));
    }
    bool any = false;
    for (int d = 0; d < n; ++d) {
        const int32_t k = g.axes[d].k;
        if (k >= 3 && 1.0 / double(std::max(k - 1, 1)) <= 2.0 * finest) {
            level.coarsened[d] = 1;
            any = true;
        }
    }
    level.coarsest = g.M <= 4096 || double(g.M) / double(largest) <= 4.0 || !any;
}

// The next grid and the transfers to this one.
inline Grid coarserGrid(Level &level)
{
    const Grid &g = level.grid;
    std::vector<Axis> axes;
    level.cubic.assign(size_t(g.n()), Sparse1());
    level.linear.assign(size_t(g.n()), Sparse1());
    for (int d = 0; d < g.n(); ++d) {
        const Axis &a = g.axes[d];
        if (!level.coarsened[d]) {
            axes.push_back(a);
            continue;
        }
        std::vector<double> t;
        for (int32_t j = 0; j < a.k; j += 2) t.push_back(a.t[j]);
        if ((a.k - 1) % 2) t.push_back(a.t[a.k - 1]);
        level.cubic[d] = prolongation(a.t, t, 4);
        level.linear[d] = prolongation(a.t, t, 2);
        axes.push_back(makeAxis(t));
    }
    return makeGrid(std::move(axes));
}

// The upper columns of row v (coordinates c) of a structured pattern: the
// vertices that share a cell with v (cells) or a Kuhn chain from v upward
// (chains), and the steps of one and two along each dimension that the
// energies couple. Sorted.
inline void structuredRow(const Grid &g, const int32_t *c, size_t v, bool cells, std::vector<uint32_t> &columns,
                          std::vector<int32_t> &ranges)
{
    const int n = g.n();
    columns.clear();
    ranges.resize(3 * size_t(n));
    int32_t *low = ranges.data(), *high = low + n, *delta = high + n;
    for (int d = 0; d < n; ++d) {
        low[d] = cells ? std::max(-1, -c[d]) : 0;
        high[d] = std::min(1, g.axes[d].k - 1 - c[d]);
        delta[d] = low[d];
    }
    while (true) {
        long long offset = 0;
        for (int d = 0; d < n; ++d) offset += (long long)delta[d] * (long long)g.stride[d];
        if (offset >= 0) columns.push_back(uint32_t(v + size_t(offset)));
        int d = 0;
        while (d < n && delta[d] == high[d]) {
            delta[d] = low[d];
            ++d;
        }
        if (d == n) break;
        ++delta[d];
    }
    for (int d = 0; d < n; ++d)
        if (g.axes[d].k >= 3 && c[d] + 2 < g.axes[d].k) {
            const uint32_t col = uint32_t(v + 2 * g.stride[d]);
            columns.insert(std::upper_bound(columns.begin(), columns.end(), col), col);
        }
}

// The number of columns structuredRow gives.
inline size_t structuredCount(const Grid &g, const int32_t *c, bool cells)
{
    const int n = g.n();
    size_t count = 1, below = 1, steps = 0; // below: the choices of the dimensions before d
    for (int d = 0; d < n; ++d) {
        const int32_t k = g.axes[d].k;
        const bool up = c[d] + 1 < k;
        if (cells) {
            // The offsets whose last nonzero step is +1 along d.
            if (up) count += below;
            below *= size_t(1 + (c[d] > 0) + up);
        } else if (up) {
            count *= 2;
        }
        if (k >= 3 && c[d] + 2 < k) ++steps;
    }
    return count + steps;
}

// The stencil of the energies alone: v, and one and two steps up.
inline void stencilRow(const Grid &g, const int32_t *c, size_t v, std::vector<uint32_t> &columns)
{
    columns.push_back(uint32_t(v));
    for (int d = 0; d < g.n(); ++d) {
        const int32_t k = g.axes[d].k;
        if (c[d] + 1 < k) columns.push_back(uint32_t(v + g.stride[d]));
        if (k >= 3 && c[d] + 2 < k) columns.push_back(uint32_t(v + 2 * g.stride[d]));
    }
}

// Writes the operator: data + lambda R (+ epsilon E) over the pattern, for
// the rows first..last.
inline void operatorRows(Level &level, double lambda, double epsilon, size_t first, size_t last)
{
    const Grid &g = level.grid;
    const int n = g.n();
    std::vector<int32_t> coordinates(static_cast<size_t>(n));
    int32_t *c = coordinates.data();
    coordinatesOf(g, first, c);
    for (size_t v = first; v < last; ++v, nextVertex(g, c)) {
        double R = 0.0, E = 0.0;
        for (int d = 0; d < n; ++d) R = R + kronTerm(g, c, d, g.axes[d].second0[c[d]]);
        for (int d = 0; d < n; ++d) E = E + kronTerm(g, c, d, g.axes[d].first0[c[d]]);
        double &diagonal = level.op[level.start[v]];
        diagonal = diagonal + lambda * R;
        if (epsilon > 0.0) diagonal = diagonal + epsilon * E;
        for (int d = 0; d < n; ++d) {
            const Axis &a = g.axes[d];
            if (c[d] + 1 < a.k) {
                double &entry = level.op[level.find(v, v + g.stride[d])];
                entry = entry + lambda * kronTerm(g, c, d, a.second1[c[d]]);
                if (epsilon > 0.0) entry = entry + epsilon * kronTerm(g, c, d, a.first1[c[d]]);
            }
            if (a.k >= 3 && c[d] + 2 < a.k) {
                double &entry = level.op[level.find(v, v + 2 * g.stride[d])];
                entry = entry + lambda * kronTerm(g, c, d, a.second2[c[d]]);
            }
        }
    }
}

// The fine-to-coarse linear interpolation of every vertex of this level:
// rows of (coarse vertex, weight), weights multiplied in kron order.
struct Interpolation {
    std::vector<size_t> start;
    std::vector<uint32_t> index;
    std::vector<double> weight;
};

inline Interpolation interpolation(const Level &level, const Grid &coarse)
{
    const Grid &g = level.grid;
    const int n = g.n();
    Interpolation I;
    // The entries separate by dimension: their count is the product of the
    // dimensions' entry counts.
    size_t entries = 1;
    for (int d = 0; d < n; ++d)
        entries *= level.coarsened[d] ? size_t(level.linear[d].start.back()) : size_t(g.axes[d].k);
    I.start.resize(g.M + 1);
    I.index.resize(entries);
    I.weight.resize(entries);
    std::vector<int32_t> coordinates(static_cast<size_t>(n));
    int32_t *c = coordinates.data();
    coordinatesOf(g, 0, c);
    size_t end = 0;
    for (size_t v = 0; v < g.M; ++v, nextVertex(g, c)) {
        // kron(P_n, ..., P_1): along each dimension the existing entries
        // times the first weight, then (a copy) times the second.
        const size_t base = end;
        I.start[v] = base;
        I.index[end] = 0;
        I.weight[end++] = 1.0;
        for (int d = 0; d < n; ++d) {
            if (!level.coarsened[d]) {
                for (size_t e = base; e < end; ++e) I.index[e] += uint32_t(size_t(c[d]) * coarse.stride[d]);
                continue;
            }
            const Sparse1 &op = level.linear[d];
            const int32_t first = op.start[c[d]], count = op.start[c[d] + 1] - first;
            const size_t block = end - base;
            for (int32_t x = count - 1; x >= 0; --x) {
                const size_t to = base + size_t(x) * block;
                const uint32_t step = uint32_t(size_t(op.index[first + x]) * coarse.stride[d]);
                const double w = op.weight[first + x];
                for (size_t e = 0; e < block; ++e) {
                    I.index[to + e] = I.index[base + e] + step;
                    I.weight[to + e] = w * I.weight[base + e];
                }
            }
            end = base + size_t(count) * block;
        }
    }
    I.start[g.M] = end;
    return I;
}

// Adds the Galerkin product of the fine rows first..last into the coarse
// level's data term: each fine entry (i, j) of the upper triangle carried
// to every pair (A, B) of coarse vertices that i and j interpolate from,
// into the stored entry (min, max); where i < j its mirror (j, i) adds as
// much to (A, A), and reaches (A, B) as the pair (B, A).
inline void galerkinRows(const Level &fine, const Interpolation &I, Level &coarse, size_t first, size_t last)
{
    for (size_t i = first; i < last; ++i)
        for (size_t e = fine.start[i]; e < fine.start[i + 1]; ++e) {
            const double v = fine.data[e];
            if (v == 0.0) continue;
            const size_t j = fine.column[e];
            for (size_t a = I.start[i]; a < I.start[i + 1]; ++a) {
                const double av = I.weight[a] * v;
                const size_t A = I.index[a];
                for (size_t b = I.start[j]; b < I.start[j + 1]; ++b) {
                    const size_t B = I.index[b];
                    if (i == j && B < A) continue;
                    double t = av * I.weight[b];
                    if (i != j && A == B) t = 2.0 * t;
                    double &entry = coarse.data[coarse.find(std::min(A, B), std::max(A, B))];
                    entry = entry + t;
                }
            }
        }
}

// ---- the V-cycle ----

// Restricts r (this level) to the next level's right-hand side, or
// prolongs the next level's x onto out.
inline void transfer(const Level &level, const Level &next, bool restrict, const double *in, double *out,
                     std::vector<double> &scratch)
{
    const Grid &g = level.grid;
    const int n = g.n();
    std::vector<size_t> size(static_cast<size_t>(n));
    for (int d = 0; d < n; ++d) size[d] = size_t((restrict ? g : next.grid).axes[d].k);
    std::vector<int> along;
    for (int d = 0; d < n; ++d)
        if (level.coarsened[d]) along.push_back(d);
    // The steps alternate between two buffers, the last one into out.
    size_t total = restrict ? g.M : next.grid.M, largest = 0;
    for (size_t i = 0; i + 1 < along.size(); ++i) {
        const Sparse1 &op = level.cubic[along[i]];
        total = restrict ? total / size_t(op.rows) * size_t(op.cols) : total / size_t(op.cols) * size_t(op.rows);
        largest = std::max(largest, total);
    }
    scratch.resize(along.size() > 2 ? 2 * largest : largest);
    const double *from = in;
    for (size_t i = 0; i < along.size(); ++i) {
        const int d = along[i];
        size_t inner = 1, outer = 1;
        for (int e = 0; e < d; ++e) inner *= size[e];
        for (int e = d + 1; e < n; ++e) outer *= size[e];
        double *to = i + 1 == along.size() ? out : scratch.data() + (i % 2) * largest;
        const Sparse1 &op = level.cubic[d];
        if (restrict) {
            applyTransposeAlong(op, inner, outer, from, to);
            size[d] = size_t(op.cols);
        } else {
            applyAlong(op, inner, outer, from, to);
            size[d] = size_t(op.rows);
        }
        from = to;
    }
}

// y = H x over the upper triangle.
inline void multiply(const Level &level, const double *x, double *y)
{
    const size_t M = level.grid.M;
    const size_t *st = level.start.data();
    const uint32_t *col = level.column.data();
    const double *a = level.op.data();
    for (size_t i = 0; i < M; ++i) y[i] = 0.0;
    for (size_t j = 0; j < M; ++j) {
        const double xj = x[j];
        double sum = a[st[j]] * xj;
        for (size_t e = st[j] + 1; e < st[j + 1]; ++e) {
            sum = sum + a[e] * x[col[e]];
            y[col[e]] = y[col[e]] + a[e] * xj;
        }
        y[j] = y[j] + sum;
    }
}

// One V-cycle from zero for H x = r: a forward and a backward Gauss-Seidel
// sweep, the coarse correction, and the two sweeps again on what is left,
// so that the cycle is a symmetric positive definite preconditioner.
inline void vCycle(std::vector<Level> &levels, size_t l, const double *r, double *x)
{
    Level &level = levels[l];
    const size_t M = level.grid.M;
    if (level.coarsest) {
        if (level.bandFactor) return level.bandFactor->solve(r, x, level.scratch);
        const Eigen::Map<const Vector> rhs(r, Index(M));
        Eigen::Map<Vector>(x, Index(M)) = level.factor->solve(rhs);
        return;
    }
    const size_t *st = level.start.data();
    const uint32_t *col = level.column.data();
    const double *a = level.op.data(), *inverse = level.inverse.data();
    double *s = level.s.data(), *t = level.t.data();

    // Forward sweep from zero, by columns of the lower triangle.
    std::copy(r, r + M, t);
    for (size_t j = 0; j < M; ++j) {
        const double xj = t[j] * inverse[j];
        x[j] = xj;
        for (size_t e = st[j] + 1; e < st[j + 1]; ++e) t[col[e]] = t[col[e]] - a[e] * xj;
    }
    // Backward sweep: the step s, x updated in place.
    for (size_t i = M; i-- > 0;) {
        double sum = 0.0;
        for (size_t e = st[i] + 1; e < st[i + 1]; ++e) sum = sum + a[e] * x[col[e]];
        const double si = -sum * inverse[i];
        s[i] = si;
        x[i] = x[i] + si;
    }
    // What is left of r: after the backward sweep, minus the strict lower
    // triangle times the step.
    for (size_t i = 0; i < M; ++i) t[i] = 0.0;
    for (size_t j = 0; j < M; ++j) {
        const double sj = s[j];
        for (size_t e = st[j] + 1; e < st[j + 1]; ++e) t[col[e]] = t[col[e]] - a[e] * sj;
    }
    // The coarse correction, into s.
    Level &next = levels[l + 1];
    transfer(level, next, true, t, next.rhs.data(), level.scratch);
    vCycle(levels, l + 1, next.rhs.data(), next.x.data());
    transfer(level, next, false, next.x.data(), s, level.scratch);
    for (size_t i = 0; i < M; ++i) x[i] = x[i] + s[i];
    // t - H s, swept forward from zero as it forms, into t.
    for (size_t j = 0; j < M; ++j) {
        double gathered = 0.0;
        for (size_t e = st[j]; e < st[j + 1]; ++e) gathered = gathered + a[e] * s[col[e]];
        const double uj = (t[j] - gathered) * inverse[j];
        t[j] = uj;
        const double carried = s[j] + uj;
        for (size_t e = st[j] + 1; e < st[j + 1]; ++e) t[col[e]] = t[col[e]] - a[e] * carried;
    }
    // Backward sweep on that, onto x.
    for (size_t i = M; i-- > 0;) {
        double sum = 0.0;
        for (size_t e = st[i] + 1; e < st[i + 1]; ++e) sum = sum + a[e] * t[col[e]];
        t[i] = t[i] + -sum * inverse[i];
        x[i] = x[i] + t[i];
    }
}

// An array whose elements stay unset until written: its memory is touched
// by the units of work that fill it, not all at once.
template <typename T>
struct Buffer {
    std::unique_ptr<T[]> data;
    size_t size = 0;

    void allocate(size_t n)
    {
        data.reset(new T[n]);
        size = n;
    }
    void release()
    {
        data.reset();
        size = 0;
    }
    T &operator[](size_t i) { return data[i]; }
    const T &operator[](size_t i) const { return data[i]; }
};

} // namespace mapfit

// ---- the job ----

class SimplexMapFit : public Job {
public:
    explicit SimplexMapFit(SimplexMapProblem problem) : p_(std::move(problem))
    {
        n_ = p_.n;
        Q_ = p_.Q;
        P_ = p_.P;
        if (p_.lambdas.empty()) {
            // (2 max(N, 1))^-4: the fourth power is exact, so one rounding.
            double largest = 1.0;
            for (int d = 0; d < n_; ++d) largest = std::max(largest, p_.N[d]);
            const double square = (2.0 * largest) * (2.0 * largest);
            p_.lambdas.push_back(1.0 / (square * square));
        }
        const size_t C = p_.lambdas.size();
        fits_ = C > 1 ? double(C + 1) : 1.0;
        tasks_.push_back([this] { return start(); });
    }

    // Its units of work refer to the job itself.
    SimplexMapFit(const SimplexMapFit &) = delete;
    SimplexMapFit &operator=(const SimplexMapFit &) = delete;

    double progress() const override { return done() ? 1.0 : progress_; }
    const SimplexMapResult &result() const { return result_; }
    const SimplexMapProblem &problem() const { return p_; }

protected:
    bool step() override
    {
        if (tasks_.empty()) return true;
        const bool finished = tasks_.front()();
        if (stop_) {
            tasks_.clear();
            next_.clear();
            return true;
        }
        if (finished) {
            tasks_.pop_front();
            tasks_.insert(tasks_.begin(), next_.begin(), next_.end());
            next_.clear();
        }
        return tasks_.empty();
    }

private:
    typedef std::function<bool()> Task;
    typedef mapfit::Level Level;

    // The samples of one fit: their points and normalised weights, the
    // multilinear fit and the correction's right-hand side and levels.
    struct FitSet {
        std::vector<uint32_t> points;     // positions, in the order of their cells
        std::vector<double> weight, root; // normalised weights and their roots
        std::vector<double> y;            // Q-by-count samples, scaled
        size_t count = 0;
        bool sampleSide = false; // the kernel of the samples, not the Gram matrix of the basis
        bool denseRows = false;  // few basis functions, all nonzero: the rows kept for the fitted values
        Matrix gram, moments, c;
        mapfit::Split split;
        int stage = 0; // of the split
        bool definite = false;
        std::vector<size_t> rowStart; // the samples' basis rows, on the sample side
        std::vector<uint32_t> rowIndex;
        std::vector<double> rowValue;
        size_t open = 0; // combinations the samples leave open
        std::vector<double> b;
        double dataTrace = 0.0;
        std::vector<Level> levels;
        std::vector<size_t> incidence; // vertex -> entries of the samples' vertices there
        std::vector<uint32_t> incident, marker;
        mapfit::Interpolation interpolation;
    };

    // One fit of those samples with one lambda.
    struct Solve {
        double lambda = 0.0, epsilon = 0.0;
        bool correct = false, candidate = false, last = true;
        std::vector<double> x, r, p, z, q, rz, norms;
        std::vector<char> active;
        int iterations = 0;
        double relres = 0.0;
        std::vector<double> V; // M-by-Q, in the scaled units
    };

    // The projected conjugate gradients of one output's open combinations.
    struct Flat {
        bool started = false;
        Vector x, r, p, Ap, w, Aw;
        double wAw = 0.0, rr = 0.0, goal = 0.0;
        int iterations = 0;
    };

    // ---- scheduling ----

    // A task scheduled by the running one, to run right after it.
    void then(Task t) { next_.push_back(std::move(t)); }

    static Task chunked(size_t count, size_t chunk, std::function<void(size_t, size_t)> body)
    {
        size_t position = 0;
        return [count, chunk, body, position]() mutable {
            const size_t end = std::min(count, position + chunk);
            if (position < end) body(position, end);
            position = end;
            return position >= count;
        };
    }

    void advanceProgress(double share) { progress_ = std::min(0.999, std::max(progress_, share)); }
    void fitProgress(double within)
    {
        advanceProgress(0.05 + 0.95 * (double(fitsDone_) + std::min(1.0, within)) / fits_);
    }

    double weightOf(size_t p) const { return p_.weights.empty() ? 1.0 : p_.weights[p]; }
    // Sample q of the point at position `at`, scaled.
    double scaledSample(size_t at, int q) const
    {
        return yScale_[q](p_.Y[size_t(q) + size_t(pointOf_[at]) * size_t(Q_)]);
    }

    // Whether the correction has an R term: some dimension of three or more
    // breakpoints. Without, the multilinear basis spans every vertex value
    // and the multilinear fit is the whole fit.
    bool smoothing() const
    {
        for (int d = 0; d < n_; ++d)
            if (grid_.axes[d].k >= 3) return true;
        return false;
    }

    // ---- the points ----

    bool start()
    {
        std::vector<mapfit::Axis> axes;
        for (int d = 0; d < n_; ++d) {
            const int32_t k = int32_t(p_.N[d]) + 1;
            // Halved first, so that no difference overflows.
            std::vector<double> b(static_cast<size_t>(k)), t(static_cast<size_t>(k));
            for (int32_t j = 0; j < k; ++j) b[j] = p_.B[size_t(d) + size_t(j) * size_t(n_)] / 2.0;
            const double width = std::max(b[k - 1] - b[0], std::numeric_limits<double>::min());
            for (int32_t j = 0; j < k; ++j) t[j] = (b[j] - b[0]) / width;
            axes.push_back(mapfit::makeAxis(t));
        }
        grid_ = mapfit::makeGrid(std::move(axes));
        basis_ = mapfit::makeBasis(grid_);
        coordinates_.resize(size_t(n_));
        rows_ = size_t(n_) + 1;
        cell_.allocate(P_);
        result_.outside.assign(P_, false);
        scratch_.resize(simplex::scratchBytes(size_t(n_), size_t(p_.K), 0) / sizeof(double) + 1);
        then(chunked(P_, mapfit::kChunk, [this](size_t first, size_t last) { cellRows(first, last); }));
        then([this] { return split(); });
        return true;
    }

    // The simplices of the points of X at `points` (count of them, or
    // first..first + count where points is null) into numbers_ and weights.
    void weigh(const uint32_t *points, size_t first, size_t count, double *weights)
    {
        numbers_.resize(rows_ * count);
        const double *X = p_.X.data() + first * size_t(n_);
        if (points) {
            gathered_.resize(size_t(n_) * count);
            for (size_t i = 0; i < count; ++i)
                std::copy(p_.X.data() + size_t(points[i]) * size_t(n_),
                          p_.X.data() + size_t(points[i] + 1) * size_t(n_), gathered_.data() + i * size_t(n_));
            X = gathered_.data();
        }
        simplex::vertexWeights(p_.B.data(), p_.N.data(), p_.L.data(), p_.U.data(), X, int32_t(n_), int32_t(count),
                               simplex::scratchLayout(scratch_.data(), size_t(n_), 0), numbers_.data(), weights,
                               simplex::fastestPath());
    }

    // The cell (vertex 0 of the simplex) of points first..last, and which
    // lie outside the domain.
    void cellRows(size_t first, size_t last)
    {
        const size_t count = last - first;
        chunkWeights_.resize(rows_ * count);
        weigh(nullptr, first, count, chunkWeights_.data());
        for (size_t p = 0; p < count; ++p) {
            const double g = numbers_[p * rows_];
            result_.outside[first + p] = !(g > 0.0);
            cell_[first + p] = g > 0.0 ? uint32_t(g - 1.0) : uint32_t(grid_.M);
        }
        advanceProgress(0.025 * double(last) / double(P_));
    }

    // The simplices of the points at positions first..last, in place.
    void weighRows(size_t first, size_t last)
    {
        const size_t count = last - first;
        weigh(&pointOf_[first], 0, count, &W_[first * rows_]);
        for (size_t i = 0; i < count; ++i) {
            const double *g = numbers_.data() + i * rows_;
            const bool in = g[0] > 0.0;
            for (size_t k = 0; k < rows_; ++k) {
                G_[(first + i) * rows_ + k] = in ? uint32_t(g[k] - 1.0) : 0u;
                if (!in) W_[(first + i) * rows_ + k] = 0.0;
            }
        }
        advanceProgress(0.025 + 0.025 * double(last) / double(P_));
    }

    // The samples fitted, the scales, and the fits to run.
    bool split()
    {
        numbers_ = std::vector<double>();
        result_.used.assign(P_, false);
        size_t usedCount = 0;
        double largestWeight = 0.0;
        for (size_t p = 0; p < P_; ++p) {
            if (result_.outside[p]) continue;
            ++result_.inside;
            if (weightOf(p) > 0.0) {
                result_.used[p] = true;
                ++usedCount;
                largestWeight = std::max(largestWeight, weightOf(p));
            }
        }
        if (usedCount == 0) {
            result_.outcome = MapOutcome::noSamples;
            return true;
        }
        sortPoints();
        // Powers of two that bring the largest weight and each output's
        // largest sample magnitude into [0.5, 1).
        int e;
        frexp(largestWeight, &e);
        weightScale_ = mapfit::PowerOfTwo(-e);
        yExponent_.assign(size_t(Q_), 0);
        std::vector<double> largest(size_t(Q_), 0.0);
        for (size_t p = 0; p < P_; ++p)
            if (result_.used[p])
                for (int q = 0; q < Q_; ++q) largest[q] = std::max(largest[q], fabs(p_.Y[size_t(q) + p * size_t(Q_)]));
        for (int q = 0; q < Q_; ++q)
            if (largest[q] > 0.0) {
                frexp(largest[q], &e);
                yExponent_[q] = -e;
            }
        yScale_.assign(yExponent_.begin(), yExponent_.end());
        // The held-out samples: evenly spread over those fitted, in their
        // storage order.
        const size_t C = p_.lambdas.size();
        std::vector<char> held(P_, 0);
        if (C > 1) {
            size_t j = 0;
            for (size_t p = 0; p < P_; ++p)
                if (result_.used[p]) {
                    held[p] = floor(double(j + 1) * p_.holdout) - floor(double(j) * p_.holdout) > 0.0;
                    ++j;
                }
        }
        std::vector<uint32_t> fitPart, used;
        used.reserve(usedCount);
        for (size_t at = 0; at < P_; ++at) {
            const size_t p = pointOf_[at];
            if (!result_.used[p]) continue;
            used.push_back(uint32_t(at));
            if (C > 1) (held[p] ? heldOut_ : fitPart).push_back(uint32_t(at));
        }
        held = std::vector<char>();
        if (C == 1) {
            scheduleFitSet(std::move(used));
            scheduleSolve(0, false, true);
            then([this] { return finish(); });
            return true;
        }
        result_.fitPart = fitPart.size();
        result_.heldOut = heldOut_.size();
        if (fitPart.empty() || heldOut_.empty()) {
            result_.outcome = MapOutcome::emptySplit;
            return true;
        }
        result_.heldOutRms.assign(C, 0.0);
        scheduleFitSet(std::move(fitPart));
        for (size_t j = 0; j < C; ++j) scheduleSolve(j, true, j + 1 == C);
        then([this, used]() mutable {
            chooseCandidate();
            set_.reset();
            scheduleFitSet(std::move(used));
            scheduleSolve(chosen_, false, true);
            then([this] { return finish(); });
            return true;
        });
        return true;
    }

    // The positions of the points: in the order of their cells (stably;
    // the points outside last), so that the passes over samples walk the
    // grid's rows in order. pointOf_ maps each position to its point.
    void sortPoints()
    {
        const size_t M = grid_.M;
        std::vector<uint32_t> start(M + 2, 0);
        for (size_t p = 0; p < P_; ++p) ++start[size_t(cell_[p]) + 1];
        for (size_t v = 0; v <= M; ++v) start[v + 1] += start[v];
        pointOf_.resize(P_);
        for (size_t p = 0; p < P_; ++p) pointOf_[start[cell_[p]]++] = uint32_t(p);
        cell_.release();
        chunkWeights_ = std::vector<double>();
        G_.allocate(rows_ * P_);
        W_.allocate(rows_ * P_);
        then(chunked(P_, mapfit::kChunk, [this](size_t first, size_t last) { weighRows(first, last); }));
    }

    // The candidate of least held-out RMS (the first of equals; NaN only
    // where every one is NaN).
    void chooseCandidate()
    {
        size_t best = 0;
        for (size_t j = 1; j < result_.heldOutRms.size(); ++j) {
            const double x = result_.heldOutRms[j], b = result_.heldOutRms[best];
            if (x < b || (b != b && x == x)) best = j;
        }
        chosen_ = best;
    }

    // ---- one fit's samples ----

    // Schedules the multilinear fit of the samples at `points` and their
    // correction's equations.
    void scheduleFitSet(std::vector<uint32_t> points)
    {
        set_.reset(new FitSet());
        FitSet &s = *set_;
        s.points = std::move(points);
        s.count = s.points.size();
        s.y.resize(s.count * size_t(Q_));
        for (size_t i = 0; i < s.count; ++i)
            for (int q = 0; q < Q_; ++q) s.y[i * size_t(Q_) + size_t(q)] = scaledSample(s.points[i], q);
        s.weight.resize(s.count);
        s.root.resize(s.count);
        double sum = 0.0;
        for (size_t i = 0; i < s.count; ++i) {
            s.weight[i] = weightScale_(weightOf(pointOf_[s.points[i]]));
            sum = sum + s.weight[i];
        }
        for (size_t i = 0; i < s.count; ++i) {
            s.weight[i] = s.weight[i] / sum;
            s.root[i] = sqrt(s.weight[i]);
        }
        const size_t m = basis_.m;
        s.sampleSide = m > s.count && Index(m) > mapfit::kSmallDense;
        if (!s.sampleSide) {
            s.gram = Matrix::Zero(Index(m), Index(m));
            s.moments = Matrix::Zero(Index(m), Index(Q_));
            s.denseRows = basis_.indicators.empty() && m <= 16;
            if (s.denseRows) s.rowValue.reserve(s.count * m);
            then(chunked(s.count, mapfit::kChunk / 4, [this](size_t first, size_t last) { gramRows(first, last); }));
        } else {
            s.rowStart.assign(1, 0);
            then(chunked(s.count, mapfit::kChunk / 4, [this](size_t first, size_t last) { storeRows(first, last); }));
            then([this] {
                set_->gram = Matrix::Zero(Index(set_->count), Index(set_->count));
                then(chunked(set_->count, 16, [this](size_t first, size_t last) { kernelRows(first, last); }));
                return true;
            });
        }
        then([this] { return decompose(); });
        then([this] {
            set_->b.assign(grid_.M * size_t(Q_), 0.0);
            then(chunked(set_->count, mapfit::kChunk / 4,
                         [this](size_t first, size_t last) { fittedRows(first, last); }));
            then([this] { return dataPattern(); });
            return true;
        });
    }

    // Fit samples first..last into the Gram matrix (upper triangle) and the
    // moments of the basis.
    void gramRows(size_t first, size_t last)
    {
        FitSet &s = *set_;
        for (size_t i = first; i < last; ++i) {
            const size_t p = s.points[i];
            mapfit::basisRow(grid_, basis_, &G_[p * rows_], &W_[p * rows_], int(rows_), row_, index_, value_);
            if (s.denseRows) s.rowValue.insert(s.rowValue.end(), value_.begin(), value_.end());
            const double w = s.weight[i];
            for (size_t x = 0; x < index_.size(); ++x) {
                const Index a = Index(index_[x]);
                for (size_t y = x; y < index_.size(); ++y) {
                    const Index b = Index(index_[y]);
                    s.gram(a, b) = s.gram(a, b) + (value_[x] * value_[y]) * w;
                }
                const double wa = w * value_[x];
                for (int q = 0; q < Q_; ++q) s.moments(a, q) = s.moments(a, q) + wa * s.y[i * size_t(Q_) + size_t(q)];
            }
        }
        fitProgress(0.05 * double(last) / double(s.count));
    }

    void storeRows(size_t first, size_t last)
    {
        FitSet &s = *set_;
        for (size_t i = first; i < last; ++i) {
            const size_t p = s.points[i];
            mapfit::basisRow(grid_, basis_, &G_[p * rows_], &W_[p * rows_], int(rows_), row_, index_, value_);
            s.rowIndex.insert(s.rowIndex.end(), index_.begin(), index_.end());
            s.rowValue.insert(s.rowValue.end(), value_.begin(), value_.end());
            s.rowStart.push_back(s.rowIndex.size());
        }
    }

    double rowDot(size_t i, size_t j) const
    {
        const FitSet &s = *set_;
        size_t a = s.rowStart[i], b = s.rowStart[j];
        const size_t ea = s.rowStart[i + 1], eb = s.rowStart[j + 1];
        double sum = 0.0;
        while (a < ea && b < eb) {
            if (s.rowIndex[a] < s.rowIndex[b])
                ++a;
            else if (s.rowIndex[b] < s.rowIndex[a])
                ++b;
            else
                sum = sum + s.rowValue[a++] * s.rowValue[b++];
        }
        return sum;
    }

    // Rows first..last of the samples' kernel S S', S the basis rows times
    // the roots of the weights.
    void kernelRows(size_t first, size_t last)
    {
        FitSet &s = *set_;
        for (size_t i = first; i < last; ++i)
            for (size_t j = i; j < s.count; ++j) {
                const double k = rowDot(i, j) * (s.root[i] * s.root[j]);
                s.gram(Index(i), Index(j)) = k;
                s.gram(Index(j), Index(i)) = k;
            }
        fitProgress(0.05 * double(last) / double(s.count));
    }

    // The seen directions, in up to three units.
    bool decompose()
    {
        FitSet &s = *set_;
        if (s.stage == 0 && !s.sampleSide)
            for (Index a = 0; a < s.gram.rows(); ++a)
                for (Index b = 0; b < a; ++b) s.gram(a, b) = s.gram(b, a);
        if (!mapfit::splitStep(s.gram, s.split, s.stage, s.definite)) return false;
        s.gram = Matrix();
        return coefficients();
    }

    // The multilinear fit's coefficients.
    bool coefficients()
    {
        FitSet &s = *set_;
        const Index m = Index(basis_.m);
        s.open = size_t(m - s.split.seen);
        if (!s.sampleSide) {
            s.c = s.split.solve(s.moments);
            s.moments = Matrix();
        } else {
            // c = S' K^+ (root .* y).
            Matrix sy(Index(s.count), Index(Q_));
            for (size_t i = 0; i < s.count; ++i)
                for (int q = 0; q < Q_; ++q) sy(Index(i), q) = s.root[i] * s.y[i * size_t(Q_) + size_t(q)];
            const Matrix beta = s.split.solve(sy);
            s.c = Matrix::Zero(m, Index(Q_));
            for (size_t i = 0; i < s.count; ++i)
                for (int q = 0; q < Q_; ++q) {
                    const double f = s.root[i] * beta(Index(i), q);
                    for (size_t e = s.rowStart[i]; e < s.rowStart[i + 1]; ++e)
                        s.c(Index(s.rowIndex[e]), q) = s.c(Index(s.rowIndex[e]), q) + s.rowValue[e] * f;
                }
        }
        fitProgress(0.1);
        return true;
    }

    // The multilinear fit at fit samples first..last: what it leaves of
    // them goes into the correction's right-hand side, their squared
    // weights into the data term's trace.
    void fittedRows(size_t first, size_t last)
    {
        FitSet &s = *set_;
        const size_t M = grid_.M;
        for (size_t i = first; i < last; ++i) {
            const size_t p = s.points[i];
            const uint32_t *g = &G_[p * rows_];
            const double *w = &W_[p * rows_];
            if (s.sampleSide) {
                index_.assign(s.rowIndex.begin() + long(s.rowStart[i]), s.rowIndex.begin() + long(s.rowStart[i + 1]));
                value_.assign(s.rowValue.begin() + long(s.rowStart[i]), s.rowValue.begin() + long(s.rowStart[i + 1]));
            } else if (s.denseRows) {
                const size_t m = basis_.m;
                index_.resize(m);
                for (size_t j = 0; j < m; ++j) index_[j] = uint32_t(j);
                value_.assign(s.rowValue.begin() + long(i * m), s.rowValue.begin() + long((i + 1) * m));
            } else {
                mapfit::basisRow(grid_, basis_, g, w, int(rows_), row_, index_, value_);
            }
            double squares = 0.0;
            for (size_t k = 0; k < rows_; ++k) squares = squares + w[k] * w[k];
            s.dataTrace = s.dataTrace + s.weight[i] * squares;
            for (int q = 0; q < Q_; ++q) {
                double fitted = 0.0;
                for (size_t x = 0; x < index_.size(); ++x) fitted = fitted + value_[x] * s.c(Index(index_[x]), q);
                const double carried = s.weight[i] * (s.y[i * size_t(Q_) + size_t(q)] - fitted);
                double *b = &s.b[size_t(q) * M];
                for (size_t k = 0; k < rows_; ++k)
                    if (w[k] != 0.0) b[g[k]] = b[g[k]] + w[k] * carried;
            }
        }
        fitProgress(0.1 + 0.05 * double(last) / double(s.count));
    }

    // The finest level's pattern: the grid's structure where that is no
    // larger than the pairs the samples touch, else those pairs.
    bool dataPattern()
    {
        FitSet &s = *set_;
        if (s.denseRows) s.rowValue = std::vector<double>();
        if (!smoothing()) {
            releaseSamples();
            return true;
        }
        s.levels.clear();
        s.levels.emplace_back();
        Level &level = s.levels[0];
        level.grid = grid_;
        level.start.assign(grid_.M + 1, 0);
        const double structured = double(grid_.M) * (ldexp(1.0, n_) + n_);
        const double touched = double(grid_.M) * double(2 * n_ + 1) + double(s.count) * double(rows_ * (rows_ + 1) / 2);
        if (structured <= touched) {
            then(chunked(grid_.M, mapfit::kChunk, [this](size_t first, size_t last) {
                structuredRows(set_->levels[0], false, false, first, last);
            }));
            then([this] { return allocatePattern(set_->levels[0]); });
            then(chunked(grid_.M, mapfit::kChunk, [this](size_t first, size_t last) {
                structuredRows(set_->levels[0], false, true, first, last);
            }));
        } else {
            s.incidence.assign(grid_.M + 2, 0);
            then(chunked(s.count, mapfit::kChunk,
                         [this](size_t first, size_t last) { incidenceRows(false, first, last); }));
            then([this] {
                FitSet &set = *set_;
                for (size_t v = 0; v + 2 < set.incidence.size(); ++v) set.incidence[v + 2] += set.incidence[v + 1];
                set.incident.resize(set.incidence.back());
                set.marker.assign(grid_.M, uint32_t(-1));
                return true;
            });
            then(chunked(s.count, mapfit::kChunk,
                         [this](size_t first, size_t last) { incidenceRows(true, first, last); }));
            then(chunked(grid_.M, mapfit::kChunk / 4,
                         [this](size_t first, size_t last) { touchedRows(false, first, last); }));
            then([this] { return allocatePattern(set_->levels[0]); });
            then(chunked(grid_.M, mapfit::kChunk / 4,
                         [this](size_t first, size_t last) { touchedRows(true, first, last); }));
            then([this] {
                FitSet &set = *set_;
                set.incidence = std::vector<size_t>();
                set.incident = std::vector<uint32_t>();
                set.marker = std::vector<uint32_t>();
                return true;
            });
        }
        then(chunked(s.count, mapfit::kChunk / 2, [this](size_t first, size_t last) { dataRows(first, last); }));
        then([this] {
            releaseSamples();
            return coarserLevel();
        });
        return true;
    }

    // What the solves no longer need of the samples (the sample side keeps
    // what projects onto the open combinations).
    void releaseSamples()
    {
        FitSet &s = *set_;
        s.points = std::vector<uint32_t>();
        s.weight = s.y = std::vector<double>();
        if (!s.sampleSide) s.root = s.rowValue = std::vector<double>();
    }

    // Rows first..last of a structured pattern: counted, or written.
    void structuredRows(Level &level, bool cells, bool write, size_t first, size_t last)
    {
        int32_t *c = coordinates_.data();
        mapfit::coordinatesOf(level.grid, first, c);
        for (size_t v = first; v < last; ++v, mapfit::nextVertex(level.grid, c)) {
            if (!write) {
                level.start[v + 1] = mapfit::structuredCount(level.grid, c, cells);
                continue;
            }
            mapfit::structuredRow(level.grid, c, v, cells, columns_, ranges_);
            std::copy(columns_.begin(), columns_.end(), level.column.begin() + long(level.start[v]));
        }
    }

    bool allocatePattern(Level &level)
    {
        for (size_t v = 0; v < level.grid.M; ++v) level.start[v + 1] += level.start[v];
        level.column.resize(level.start[level.grid.M]);
        level.data.assign(level.column.size(), 0.0);
        return true;
    }

    // The vertices (of weight above 0) of fit samples first..last: counted
    // per vertex, or listed.
    void incidenceRows(bool write, size_t first, size_t last)
    {
        FitSet &s = *set_;
        for (size_t i = first; i < last; ++i) {
            const size_t p = s.points[i];
            for (size_t k = 0; k < rows_; ++k) {
                if (W_[p * rows_ + k] == 0.0) continue;
                const size_t v = G_[p * rows_ + k];
                if (write)
                    s.incident[s.incidence[v + 1]++] = uint32_t(i * rows_ + k);
                else
                    ++s.incidence[v + 2];
            }
        }
    }

    // Rows first..last of the touched pattern (the energies' stencil and
    // each pair of vertices of a sample): counted, or written.
    void touchedRows(bool write, size_t first, size_t last)
    {
        FitSet &s = *set_;
        Level &level = s.levels[0];
        int32_t *c = coordinates_.data();
        mapfit::coordinatesOf(grid_, first, c);
        for (size_t v = first; v < last; ++v, mapfit::nextVertex(grid_, c)) {
            columns_.clear();
            mapfit::stencilRow(grid_, c, v, columns_);
            for (uint32_t col : columns_) s.marker[col] = uint32_t(v);
            for (size_t e = s.incidence[v]; e < s.incidence[v + 1]; ++e) {
                const size_t i = s.incident[e] / rows_, k = s.incident[e] % rows_, p = s.points[i];
                for (size_t l = k + 1; l < rows_; ++l) {
                    const uint32_t col = G_[p * rows_ + l];
                    if (W_[p * rows_ + l] != 0.0 && s.marker[col] != uint32_t(v)) {
                        s.marker[col] = uint32_t(v);
                        columns_.push_back(col);
                    }
                }
            }
            if (!write) {
                level.start[v + 1] = columns_.size();
                continue;
            }
            std::sort(columns_.begin(), columns_.end());
            std::copy(columns_.begin(), columns_.end(), level.column.begin() + long(level.start[v]));
        }
    }

    // The data term of fit samples first..last: for each pair of a sample's
    // vertices, its weight times the product of theirs.
    void dataRows(size_t first, size_t last)
    {
        FitSet &s = *set_;
        Level &level = s.levels[0];
        for (size_t i = first; i < last; ++i) {
            const size_t p = s.points[i];
            const uint32_t *g = &G_[p * rows_];
            const double *w = &W_[p * rows_];
            for (size_t k = 0; k < rows_; ++k) {
                if (w[k] == 0.0) continue;
                for (size_t l = k; l < rows_; ++l) {
                    if (w[l] == 0.0) continue;
                    double &entry = level.data[level.find(g[k], g[l])];
                    entry = entry + s.weight[i] * (w[k] * w[l]);
                }
            }
        }
        fitProgress(0.15 + 0.1 * double(last) / double(s.count));
    }

    // The next coarser level, or the end of the levels.
    bool coarserLevel()
    {
        FitSet &s = *set_;
        mapfit::coarsening(s.levels.back());
        if (s.levels.back().coarsest) return true;
        Level next;
        next.grid = mapfit::coarserGrid(s.levels.back());
        next.start.assign(next.grid.M + 1, 0);
        s.levels.push_back(std::move(next));
        const size_t l = s.levels.size() - 1, Mc = s.levels[l].grid.M;
        then(chunked(Mc, mapfit::kChunk, [this, l](size_t first, size_t last) {
            structuredRows(set_->levels[l], true, false, first, last);
        }));
        then([this, l] { return allocatePattern(set_->levels[l]); });
        then(chunked(Mc, mapfit::kChunk, [this, l](size_t first, size_t last) {
            structuredRows(set_->levels[l], true, true, first, last);
        }));
        then([this, l] {
            set_->interpolation = mapfit::interpolation(set_->levels[l - 1], set_->levels[l].grid);
            return true;
        });
        then(chunked(s.levels[l - 1].grid.M, mapfit::kChunk / 2, [this, l](size_t first, size_t last) {
            mapfit::galerkinRows(set_->levels[l - 1], set_->interpolation, set_->levels[l], first, last);
        }));
        then([this] {
            set_->interpolation = mapfit::Interpolation();
            return coarserLevel();
        });
        return true;
    }

    // ---- one lambda ----

    // Schedules the fit of the current samples with lambda j: a candidate's
    // (its held-out RMS) or the one returned; last: the samples' data term
    // is not needed again.
    void scheduleSolve(size_t j, bool candidate, bool last)
    {
        then([this, j, candidate, last] {
            FitSet &s = *set_;
            solve_.reset(new Solve());
            Solve &v = *solve_;
            v.lambda = p_.lambdas[j];
            v.candidate = candidate;
            v.last = last;
            const double stiffness = v.lambda * mapfit::energyTrace(grid_, true);
            v.correct = smoothing() && stiffness <= 1e14 * s.dataTrace;
            if (v.correct && s.open > 0)
                v.epsilon = std::max(1e-10 * s.dataTrace, 1e-14 * stiffness) / mapfit::energyTrace(grid_, false);
            if (v.correct) {
                for (size_t l = 0; l < s.levels.size(); ++l) {
                    then([this, l] {
                        Level &level = set_->levels[l];
                        if (solve_->last)
                            level.op = std::move(level.data);
                        else
                            level.op = level.data;
                        return true;
                    });
                    then(chunked(s.levels[l].grid.M, mapfit::kChunk, [this, l](size_t first, size_t end) {
                        mapfit::operatorRows(set_->levels[l], solve_->lambda, solve_->epsilon, first, end);
                    }));
                }
                then([this] {
                    scheduleFactor();
                    return true;
                });
                then([this] { return startIterations(); });
                then([this] { return iterate(); });
            }
            then([this] { return assemble(); });
            then([this] { return continueFlat(); });
            then([this, j] { return conclude(j); });
            return true;
        });
    }

    // The coarsest operator's factor: by bands where the grid is thin (at
    // most 4 vertices across its longest dimension), else sparse, by
    // Cholesky with a fill-reducing order.
    void scheduleFactor()
    {
        Level &level = set_->levels.back();
        const mapfit::Grid &g = level.grid;
        int longest = 0;
        for (int d = 0; d < g.n(); ++d)
            if (g.axes[d].k > g.axes[longest].k) longest = d;
        if (g.M <= 4096 || g.n() == 0 || double(g.M) / double(g.axes[longest].k) > 4.0) {
            then([this] { return analyze(); });
            then([this] { return factorize(); });
            return;
        }
        then([this, longest] {
            bandCopy(longest);
            return true;
        });
        then(chunked(g.M, mapfit::kChunk, [this](size_t first, size_t last) {
            if (!stop_ && !set_->levels.back().bandFactor->factorRows(first, last)) singular();
        }));
        then([this] {
            fitProgress(0.3);
            return true;
        });
    }

    // The operator renumbered and copied into the band's rows.
    void bandCopy(int longest)
    {
        Level &level = set_->levels.back();
        const mapfit::Grid &g = level.grid;
        mapfit::BandFactor *f = new mapfit::BandFactor();
        level.bandFactor.reset(f);
        f->M = g.M;
        const size_t across = g.M / size_t(g.axes[longest].k);
        std::vector<size_t> stride(size_t(g.n()));
        size_t s = 1;
        for (int d = 0; d < g.n(); ++d)
            if (d != longest) {
                stride[d] = s;
                s *= size_t(g.axes[d].k);
            }
        stride[longest] = across;
        f->position.resize(g.M);
        int32_t *c = coordinates_.data();
        mapfit::coordinatesOf(g, 0, c);
        for (size_t v = 0; v < g.M; ++v, mapfit::nextVertex(g, c)) {
            size_t p = 0;
            for (int d = 0; d < g.n(); ++d) p += size_t(c[d]) * stride[d];
            f->position[v] = uint32_t(p);
        }
        for (size_t v = 0; v < g.M; ++v)
            for (size_t e = level.start[v]; e < level.start[v + 1]; ++e) {
                const size_t p = f->position[v], q = f->position[level.column[e]];
                f->band = std::max(f->band, p > q ? p - q : q - p);
            }
        f->L.assign(g.M * (f->band + 1), 0.0);
        for (size_t v = 0; v < g.M; ++v)
            for (size_t e = level.start[v]; e < level.start[v + 1]; ++e) {
                const size_t p = f->position[v], q = f->position[level.column[e]];
                f->at(std::max(p, q), std::min(p, q)) = level.op[e];
            }
    }

    void singular()
    {
        result_.outcome = MapOutcome::singular;
        result_.lambda = solve_->lambda;
        stop_ = true;
    }

    // The coarsest operator's pattern ordered and its factor's structure.
    bool analyze()
    {
        Level &level = set_->levels.back();
        const size_t M = level.grid.M;
        level.matrix = mapfit::SparseMatrix(Index(M), Index(M));
        level.matrix.resizeNonZeros(Index(level.nonzeros()));
        // The rows of the upper triangle are the columns of the lower.
        for (size_t v = 0; v <= M; ++v) level.matrix.outerIndexPtr()[v] = int(level.start[v]);
        for (size_t e = 0; e < level.nonzeros(); ++e) {
            level.matrix.innerIndexPtr()[e] = int(level.column[e]);
            level.matrix.valuePtr()[e] = level.op[e];
        }
        level.factor.reset(new mapfit::SparseCholesky());
        level.factor->analyzePattern(level.matrix);
        return true;
    }

    bool factorize()
    {
        Level &level = set_->levels.back();
        level.factor->factorize(level.matrix);
        level.matrix = mapfit::SparseMatrix();
        if (level.factor->info() != Eigen::Success) singular();
        fitProgress(0.3);
        return true;
    }

    // Conjugate gradients for every output at once, each iteration
    // preconditioned by one V-cycle, until every output's residual is at
    // most kTolerance of its right-hand side.
    bool startIterations()
    {
        FitSet &s = *set_;
        Solve &v = *solve_;
        const size_t M = grid_.M;
        for (size_t l = 0; l < s.levels.size(); ++l) {
            Level &level = s.levels[l];
            if (!level.coarsest) {
                level.s.assign(level.grid.M, 0.0);
                level.t.assign(level.grid.M, 0.0);
                level.inverse.resize(level.grid.M);
                for (size_t i = 0; i < level.grid.M; ++i) level.inverse[i] = 1.0 / level.op[level.start[i]];
            }
            if (l > 0) {
                level.rhs.assign(level.grid.M, 0.0);
                level.x.assign(level.grid.M, 0.0);
            }
        }
        v.x.assign(M * size_t(Q_), 0.0);
        if (v.last)
            v.r = std::move(s.b);
        else
            v.r = s.b;
        v.p.assign(M * size_t(Q_), 0.0);
        v.z.assign(M, 0.0);
        v.q.assign(M, 0.0);
        v.rz.assign(size_t(Q_), 0.0);
        v.norms.assign(size_t(Q_), 0.0);
        v.active.assign(size_t(Q_), 0);
        for (int q = 0; q < Q_; ++q) {
            const double *b = &v.r[size_t(q) * M];
            v.norms[q] = sqrt(fitting::dot(b, b, M));
            v.active[q] = v.norms[q] > 0.0;
        }
        column_ = 0;
        then([this] { return preconditionColumns(); });
        return true;
    }

    bool nextActive()
    {
        while (column_ < size_t(Q_) && !solve_->active[column_]) ++column_;
        return column_ < size_t(Q_);
    }

    // For one output per unit: z, the V-cycle of the residual, and the next
    // direction.
    bool preconditionColumns()
    {
        Solve &v = *solve_;
        const size_t M = grid_.M;
        if (!nextActive()) {
            column_ = 0;
            return true;
        }
        const size_t q = column_++;
        double *r = &v.r[q * M], *p = &v.p[q * M];
        mapfit::vCycle(set_->levels, 0, r, v.z.data());
        const double rz = fitting::dot(r, v.z.data(), M);
        if (v.iterations == 0) {
            std::copy(v.z.begin(), v.z.end(), p);
        } else {
            const double beta = rz / v.rz[q];
            for (size_t i = 0; i < M; ++i) p[i] = v.z[i] + p[i] * beta;
        }
        v.rz[q] = rz;
        return false;
    }

    // For one output per unit: the step along its direction; once all are
    // done, the check.
    bool iterate()
    {
        Solve &v = *solve_;
        const size_t M = grid_.M;
        if (nextActive()) {
            const size_t q = column_++;
            double *x = &v.x[q * M], *r = &v.r[q * M], *p = &v.p[q * M];
            mapfit::multiply(set_->levels[0], p, v.q.data());
            const double alpha = v.rz[q] / fitting::dot(p, v.q.data(), M);
            for (size_t i = 0; i < M; ++i) x[i] = x[i] + p[i] * alpha;
            for (size_t i = 0; i < M; ++i) r[i] = r[i] - v.q[i] * alpha;
            return false;
        }
        column_ = 0;
        bool any = false;
        v.relres = 0.0;
        for (int q = 0; q < Q_; ++q)
            if (v.active[q]) {
                any = true;
                const double *r = &v.r[size_t(q) * M];
                v.relres = std::max(v.relres, sqrt(fitting::dot(r, r, M)) / v.norms[q]);
            }
        if (!any) return true;
        ++v.iterations;
        fitProgress(0.3 + 0.6 * (1.0 - 1.0 / (1.0 + double(v.iterations) / 8.0)));
        if (v.relres <= mapfit::kTolerance || v.iterations >= mapfit::kMaxIterations) return true;
        then([this] { return preconditionColumns(); });
        then([this] { return iterate(); });
        return true;
    }

    // V = the correction plus the multilinear fit at every vertex.
    bool assemble()
    {
        FitSet &s = *set_;
        Solve &v = *solve_;
        const size_t M = grid_.M;
        if (v.correct) {
            v.r = v.p = v.z = v.q = std::vector<double>();
            if (v.last) {
                s.levels.clear();
            } else {
                for (Level &level : s.levels) {
                    level.op = level.s = level.t = level.rhs = level.x = level.scratch = level.inverse =
                        std::vector<double>();
                    level.factor.reset();
                    level.bandFactor.reset();
                }
            }
            v.V = std::move(v.x);
        } else if (v.last) {
            s.levels.clear();
        }
        v.V.resize(M * size_t(Q_), 0.0);
        std::vector<double> multilinear(M);
        for (int q = 0; q < Q_; ++q) {
            mapfit::expandBasis(grid_, basis_, s.c.col(q).data(), multilinear.data(), work_);
            double *V = &v.V[size_t(q) * M];
            for (size_t i = 0; i < M; ++i) V[i] = V[i] + multilinear[i];
        }
        fitProgress(0.92);
        return true;
    }

    // ---- the open combinations, continued flat ----

    // out = the projection of z (m) onto the open combinations.
    void projectOpen(const double *z, double *out)
    {
        FitSet &s = *set_;
        const mapfit::Split &sp = s.split;
        const Index m = Index(basis_.m);
        const Eigen::Map<const Vector> zv(z, m);
        Eigen::Map<Vector> o(out, m);
        if (!s.sampleSide) {
            const Index open = m - sp.seen;
            if (open <= sp.seen) {
                const auto Uo = sp.vectors.leftCols(open);
                o = Uo * (Uo.transpose() * zv);
            } else {
                const auto D = sp.vectors.rightCols(sp.seen);
                o = zv - D * (D.transpose() * zv);
            }
            return;
        }
        // z less S' K^+ S z.
        Matrix y(Index(s.count), 1);
        for (size_t i = 0; i < s.count; ++i) {
            double sum = 0.0;
            for (size_t e = s.rowStart[i]; e < s.rowStart[i + 1]; ++e) sum = sum + s.rowValue[e] * z[s.rowIndex[e]];
            y(Index(i), 0) = s.root[i] * sum;
        }
        const Matrix beta = sp.solve(y);
        o = zv;
        for (size_t i = 0; i < s.count; ++i) {
            const double f = s.root[i] * beta(Index(i), 0);
            for (size_t e = s.rowStart[i]; e < s.rowStart[i + 1]; ++e)
                out[s.rowIndex[e]] = out[s.rowIndex[e]] - s.rowValue[e] * f;
        }
    }

    // Z' F V for output q: the first-difference energy's gradient on the
    // basis.
    Vector flatSlope(int q)
    {
        const size_t M = grid_.M;
        std::vector<double> F(M);
        mapfit::gridFirstEnergy(grid_, &solve_->V[size_t(q) * M], F.data(), work_);
        Vector slope(Index(basis_.m));
        mapfit::contractBasis(grid_, basis_, F.data(), slope.data(), work_);
        return slope;
    }

    void addFlat(int q, const Vector &z)
    {
        const size_t M = grid_.M;
        std::vector<double> values(M);
        mapfit::expandBasis(grid_, basis_, z.data(), values.data(), work_);
        double *V = &solve_->V[size_t(q) * M];
        for (size_t i = 0; i < M; ++i) V[i] = V[i] + values[i];
    }

    bool continueFlat()
    {
        FitSet &s = *set_;
        if (s.open == 0 || Q_ == 0) return true;
        const Index m = Index(basis_.m);
        if (!s.sampleSide && Index(s.open) <= mapfit::kDenseOpen) {
            // With the open basis U: u = -(U' E U) \ (U' Z' F V).
            const Index open = Index(s.open);
            const Matrix Uo = s.split.vectors.leftCols(open);
            Matrix EU(m, open);
            for (Index j = 0; j < open; ++j)
                mapfit::basisEnergy(grid_, basis_, Uo.col(j).data(), EU.col(j).data(), work_);
            const Matrix energy = Uo.transpose() * EU;
            const Eigen::LDLT<Matrix> factor(energy);
            for (int q = 0; q < Q_; ++q) {
                const Vector u = -factor.solve(Uo.transpose() * flatSlope(q));
                addFlat(q, Uo * u);
            }
            return true;
        }
        column_ = 0;
        flat_ = Flat();
        then([this] { return flatColumns(); });
        return true;
    }

    // out = P E z, z among the open combinations.
    void flatOperator(const Vector &z, Vector &out)
    {
        Vector e(Index(basis_.m));
        mapfit::basisEnergy(grid_, basis_, z.data(), e.data(), work_);
        out.resize(Index(basis_.m));
        projectOpen(e.data(), out.data());
    }

    // (W' A W)^-1 (A W)' r for the deflated direction W.
    double deflated(const Vector &r) const { return flat_.wAw > 0.0 ? flat_.Aw.dot(r) / flat_.wAw : 0.0; }

    // One output's continuation, one iteration per unit: conjugate
    // gradients for P E P z = -P Z' F V over the open combinations, with the
    // projected constant function (E's null space, near which the
    // projection leaves the slowest directions) deflated.
    bool flatColumns()
    {
        if (column_ >= size_t(Q_)) return true;
        const Index m = Index(basis_.m);
        Flat &f = flat_;
        if (!f.started) {
            f.started = true;
            Vector g(m);
            const Vector slope = flatSlope(int(column_));
            projectOpen(slope.data(), g.data());
            g = -g;
            Vector constant = Vector::Zero(m);
            for (size_t j = 0; j < basis_.m; ++j) {
                bool one = true;
                for (int d : basis_.affine)
                    if ((j >> basis_.bit[d]) & 1) one = false;
                constant(Index(j)) = one ? 1.0 : 0.0;
            }
            f.w.resize(m);
            projectOpen(constant.data(), f.w.data());
            flatOperator(f.w, f.Aw);
            f.wAw = f.w.dot(f.Aw);
            if (!(f.w.squaredNorm() > 1e-20 * constant.squaredNorm())) f.wAw = 0.0;
            f.goal = mapfit::kFlatTolerance * g.norm();
            f.x = Vector::Zero(m);
            if (f.wAw > 0.0) f.x = f.w * (f.w.dot(g) / f.wAw);
            Vector Ax;
            flatOperator(f.x, Ax);
            f.r = g - Ax;
            f.p = f.r - f.w * deflated(f.r);
            f.rr = f.r.squaredNorm();
            return false;
        }
        if (sqrt(f.rr) > f.goal && f.iterations < mapfit::kFlatIterations) {
            flatOperator(f.p, f.Ap);
            const double pAp = f.p.dot(f.Ap);
            if (pAp > 0.0) {
                const double alpha = f.rr / pAp;
                f.x += alpha * f.p;
                f.r -= alpha * f.Ap;
                const double rr = f.r.squaredNorm();
                f.p = (rr / f.rr) * f.p + f.r - f.w * deflated(f.r);
                f.rr = rr;
                ++f.iterations;
                return false;
            }
        }
        Vector z(m);
        projectOpen(f.x.data(), z.data());
        addFlat(int(column_), z);
        flat_ = Flat();
        return ++column_ >= size_t(Q_);
    }

    // ---- results ----

    // The map at the point at position `at` from vertex values V, as
    // simplexInterp forms it.
    double interpolate(const double *V, size_t at) const
    {
        const uint32_t *g = &G_[at * rows_];
        const double *w = &W_[at * rows_];
        double sum = 0.0;
        for (size_t k = 0; k < rows_; ++k)
            if (w[k] != 0.0) sum = sum + w[k] * V[g[k]];
        return sum;
    }

    // A candidate's held-out RMS (the squares summed in units common to all
    // outputs, those of the largest), or the solver's report of the fit
    // returned.
    bool conclude(size_t j)
    {
        Solve &v = *solve_;
        if (v.candidate) {
            int largest = 0;
            for (int q = 0; q < Q_; ++q) largest = q == 0 ? yExponent_[q] : std::min(largest, yExponent_[q]);
            const size_t M = grid_.M;
            double squares = 0.0;
            for (uint32_t p : heldOut_)
                for (int q = 0; q < Q_; ++q) {
                    const double miss = interpolate(&v.V[size_t(q) * M], p) - scaledSample(p, q);
                    const double common = ldexp(miss, largest - yExponent_[q]);
                    squares = squares + common * common;
                }
            result_.heldOutRms[j] = ldexp(sqrt(squares / double(heldOut_.size() * size_t(Q_))), -largest);
            solve_.reset();
            ++fitsDone_;
            fitProgress(0.0);
            return true;
        }
        result_.lambda = v.lambda;
        result_.iterations = v.iterations;
        result_.relres = v.relres;
        result_.undetermined = int(set_->open);
        return true;
    }

    // The map in the samples' units, its residuals, and the vertices no
    // sample fitted touches.
    bool finish()
    {
        const size_t M = grid_.M;
        result_.V = std::move(solve_->V);
        solve_.reset();
        set_.reset();
        work_ = row_.work = std::vector<double>();
        for (int q = 0; q < Q_; ++q) {
            const mapfit::PowerOfTwo unscale(-yExponent_[q]);
            for (size_t i = 0; i < M; ++i) result_.V[size_t(q) * M + i] = unscale(result_.V[size_t(q) * M + i]);
        }
        result_.residual.assign(size_t(Q_) * P_, std::numeric_limits<double>::quiet_NaN());
        result_.empty.assign(M, true);
        then(chunked(P_, mapfit::kChunk, [this](size_t first, size_t last) { residualPoints(first, last); }));
        then([this] { return residualSummary(); });
        return true;
    }

    void residualPoints(size_t first, size_t last)
    {
        const size_t M = grid_.M;
        for (size_t at = first; at < last; ++at) {
            const size_t p = pointOf_[at];
            if (result_.outside[p]) continue;
            for (int q = 0; q < Q_; ++q)
                result_.residual[size_t(q) + p * size_t(Q_)] =
                    p_.Y[size_t(q) + p * size_t(Q_)] - interpolate(&result_.V[size_t(q) * M], at);
        }
    }

    bool residualSummary()
    {
        result_.residualRms.assign(size_t(Q_), 0.0);
        result_.residualMax.assign(size_t(Q_), 0.0);
        std::vector<double> squares(size_t(Q_), 0.0);
        size_t count = 0;
        for (size_t p = 0; p < P_; ++p) {
            if (!result_.used[p]) continue;
            ++count;
            for (int q = 0; q < Q_; ++q) {
                const double r = result_.residual[size_t(q) + p * size_t(Q_)];
                const double scaled = yScale_[q](r);
                squares[q] = squares[q] + scaled * scaled;
                result_.residualMax[q] = std::max(result_.residualMax[q], fabs(r));
            }
        }
        for (int q = 0; q < Q_; ++q)
            result_.residualRms[q] = mapfit::PowerOfTwo(-yExponent_[q])(sqrt(squares[q] / double(count)));
        for (size_t at = 0; at < P_; ++at) {
            if (!result_.used[pointOf_[at]]) continue;
            for (size_t k = 0; k < rows_; ++k)
                if (W_[at * rows_ + k] > 0.0) result_.empty[G_[at * rows_ + k]] = false;
        }
        return true;
    }

    SimplexMapProblem p_;
    SimplexMapResult result_;
    int n_ = 0, Q_ = 0;
    size_t P_ = 0, rows_ = 1;
    mapfit::Grid grid_;
    mapfit::Basis basis_;
    mapfit::Buffer<uint32_t> cell_; // each point's cell, M outside
    mapfit::Buffer<uint32_t> G_;    // the points' vertex numbers (0-based), (n + 1)-by-P, by position
    mapfit::Buffer<double> W_;      // and their weights
    std::vector<uint32_t> pointOf_; // the point at each position
    std::vector<double> scratch_, numbers_, gathered_, chunkWeights_, work_, value_;
    std::vector<uint32_t> index_, columns_, heldOut_;
    std::vector<int32_t> coordinates_, ranges_;
    mapfit::RowScratch row_;
    mapfit::PowerOfTwo weightScale_;
    std::vector<int> yExponent_;
    std::vector<mapfit::PowerOfTwo> yScale_;
    size_t chosen_ = 0, column_ = 0;
    std::unique_ptr<FitSet> set_;
    std::unique_ptr<Solve> solve_;
    Flat flat_;
    std::deque<Task> tasks_;
    std::vector<Task> next_;
    bool stop_ = false;
    double progress_ = 0.0, fits_ = 1.0;
    int fitsDone_ = 0;
};

// An upper bound of the bytes a fit allocates at its peak, from the sizes
// alone: the points' simplices, the dense multilinear problem (the smaller
// of the basis' and the samples' side), the levels' equations (each row's
// pattern bounded by the grid's structure and by the samples' pairs), the
// solver's and the continuation's vectors, and the results.
inline double simplexMapBytes(const SimplexMapProblem &p)
{
    const int n = p.n;
    const double P = double(p.P), Q = double(p.Q), rows = double(n + 1);
    const size_t C = std::max<size_t>(1, p.lambdas.size());
    double M = 1.0, m = 1.0, affine = 0.0, widest = 1.0;
    bool smoothing = false;
    std::vector<double> k(static_cast<size_t>(n));
    for (int d = 0; d < n; ++d) {
        k[d] = p.N[d] + 1.0;
        M *= k[d];
        widest = std::max(widest, k[d]);
        if (k[d] >= 2.0) m *= 2.0;
        if (k[d] >= 3.0) {
            affine += 1.0;
            smoothing = true;
        }
    }
    // Points, their simplices, flags and the results.
    double bytes = rows * P * 12.0 + 8.0 * rows * double(mapfit::kChunk) + P * 16.0 + 8.0 * Q * P + M * Q * 8.0 + M;
    // The multilinear fit: its dense problem (the matrix, a copy, the
    // eigenvectors and the solver's own), the coefficients and the basis
    // rows of the samples' side.
    const bool sampleSide = m > P && m > double(mapfit::kSmallDense);
    const double d = sampleSide ? P : m;
    const double rowTerms = std::min(m, rows * ldexp(1.0, affine));
    bytes += 5.0 * 8.0 * d * d + 8.0 * m * (3.0 * Q + 2.0) + m;
    if (sampleSide) bytes += 12.0 * P * rowTerms + 16.0 * P * Q;
    // The correction.
    double solver = 0.0;
    if (smoothing) {
        const double perValue = C > 1 ? 20.0 : 12.0;
        const double structured = M * (ldexp(1.0, n) + n);
        const double touched = M * double(2 * n + 1) + P * rows * (rows + 1.0) / 2.0;
        double nonzeros = std::min(structured, touched);
        solver += nonzeros * perValue + 8.0 * M + 8.0 * M * Q; // levels[0], b
        if (structured > touched) solver += 8.0 * M + 4.0 * rows * P + 4.0 * M;
        double Ml = M;
        std::vector<double> kl = k;
        double cells = 1.0;
        for (int i = 0; i < n; ++i) cells *= 3.0;
        double coarsestM = M, coarsestNonzeros = nonzeros;
        while (true) {
            double largest = 1.0, finest = INFINITY;
            for (int i = 0; i < n; ++i) {
                largest = std::max(largest, kl[i]);
                if (kl[i] >= 3.0) finest = std::min(finest, 1.0 / (kl[i] - 1.0));
            }
            bool any = false;
            double fan = 1.0;
            std::vector<double> next = kl;
            for (int i = 0; i < n; ++i)
                if (kl[i] >= 3.0 && 1.0 / (kl[i] - 1.0) <= 2.0 * finest) {
                    any = true;
                    next[i] = floor((kl[i] + 1.0) / 2.0) + (fmod(kl[i] - 1.0, 2.0) != 0.0 ? 1.0 : 0.0);
                    fan *= 2.0;
                }
            if (Ml <= 4096.0 || Ml / largest <= 4.0 || !any) {
                coarsestM = Ml;
                break;
            }
            // The interpolation to the next level, the cycle's vectors here.
            double Mc = 1.0;
            for (int i = 0; i < n; ++i) Mc *= next[i];
            solver += 8.0 * (Ml + 1.0) + 12.0 * Ml * fan + 48.0 * Ml;
            kl = next;
            Ml = Mc;
            coarsestNonzeros = Ml * std::min(Ml, (cells + 1.0) / 2.0 + n);
            solver += coarsestNonzeros * perValue + 8.0 * (Ml + 1.0);
        }
        // The coarsest factor: its copy, and a fill bounded by the dense
        // triangle and by a band across the longest dimension.
        const double band = std::min((coarsestM + 1.0) / 2.0, 6.0 * coarsestM / widest + 1.0);
        solver += 2.0 * 12.0 * coarsestNonzeros + 3.0 * 12.0 * coarsestM * band + 64.0 * coarsestM;
        // The conjugate gradients.
        solver += 8.0 * M * (3.0 * Q + 2.0);
    }
    // V, the continuation's vectors (with an explicit open basis on the
    // basis' side, its energy).
    double assembly = 8.0 * M * Q + 8.0 * 4.0 * M + 8.0 * 12.0 * m;
    if (!sampleSide) assembly += 8.0 * m * std::min(m, double(mapfit::kDenseOpen));
    return bytes + solver + assembly;
}

} // namespace fitting

#endif
