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
// coarsest level is factored by a sparse Cholesky factor. One V-cycle of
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
#include "job.hpp"
#include "memory.hpp"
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

struct SimplexMapProblem {
    int n = 0;                   // dimensions (rows of N)
    int K = 0;                   // columns of B
    std::vector<double> B;       // n-by-K breakpoints, column-major
    std::vector<double> N;       // n interval counts
    std::vector<double> L, U;    // n bounds each
    size_t P = 0;                // points
    std::vector<double> X;       // n-by-P points
    int Q = 0;                   // outputs
    std::vector<double> Y;       // Q-by-P samples
    std::vector<double> weights; // P sample weights (empty: all 1)
    std::vector<double> lambdas; // smoothing weights (empty: the default)
    double holdout = 0.2;        // fraction held out with several lambdas
};

enum class MapOutcome { fitted, noSamples, emptySplit, singular, memory };

struct SimplexMapResult {
    MapOutcome outcome = MapOutcome::fitted;
    size_t inside = 0;
    size_t fitPart = 0, heldOut = 0;
    double bytesNeeded = 0, bytesAvailable = 0;
    std::vector<double> V;        // M-by-Q vertex values
    std::vector<double> residual; // Q-by-P, NaN outside
    std::vector<double> residualRms, residualMax;
    std::vector<bool> outside, used, empty;
    double lambda = 0;
    std::vector<double> heldOutRms;
    int undetermined = 0;
    int iterations = 0;
    double relres = 0;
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
    std::vector<double> h(size_t(k - 1)), q(size_t(k - 1));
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
    for (int d = 0; d < g.n(); ++d) {
        const size_t k = size_t(g.axes[d].k);
        c[d] = int32_t(v % k);
        v /= k;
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

// A 2-by-2 (or 1-by-1) factor applied along one dimension, in place.
inline void apply2(const std::array<double, 4> &f, int size, size_t inner, size_t outer, double *x)
{
    if (size == 1) {
        for (size_t i = 0; i < inner * outer; ++i) x[i] = f[0] * x[i];
        return;
    }
    for (size_t o = 0; o < outer; ++o) {
        double *a = x + o * 2 * inner, *b = a + inner;
        for (size_t i = 0; i < inner; ++i) {
            const double u = a[i], v = b[i];
            a[i] = f[0] * u + f[1] * v;
            b[i] = f[2] * u + f[3] * v;
        }
    }
}

// Sums in four interleaved parts, combined in a fixed order.
inline double dot(const double *x, const double *y, size_t n)
{
    double s[4] = {0.0, 0.0, 0.0, 0.0};
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
        for (int l = 0; l < 4; ++l) s[l] = s[l] + x[i + l] * y[i + l];
    for (; i < n; ++i) s[0] = s[0] + x[i] * y[i];
    return (s[0] + s[1]) + (s[2] + s[3]);
}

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
        std::vector<double> c(size_t(k));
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
    std::vector<size_t> size(size_t(g.n()));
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
    std::vector<size_t> size(size_t(g.n()));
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
        apply2(b.fb[d], 2, inner, outer, term);
        apply2(b.vb[d], 2, inner, outer, out);
        for (size_t j = 0; j < m; ++j) out[j] = out[j] + term[j];
        apply2(b.vb[d], 2, inner, outer, vol);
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
    std::vector<std::pair<size_t, double>> terms;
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
    if (s.work.size() != b.m) {
        s.work.assign(b.m, 0.0);
        s.mark.assign(b.m, 0);
    }
    s.c.resize(size_t(grid.n()));
    for (int k = 0; k < rows; ++k) {
        if (w[k] == 0.0) continue;
        coordinatesOf(grid, g[k], s.c.data());
        size_t key = 0;
        for (int d : b.indicators) key += size_t(s.c[d]) << b.bit[d];
        s.terms.assign(1, {key, 1.0});
        for (int d : b.affine) {
            const double z = 2.0 * grid.axes[d].t[s.c[d]] - 1.0;
            const size_t count = s.terms.size();
            for (size_t j = 0; j < count; ++j)
                s.terms.push_back({s.terms[j].first + (size_t(1) << b.bit[d]), s.terms[j].second * z});
        }
        for (const std::pair<size_t, double> &t : s.terms) {
            if (!s.mark[t.first]) {
                s.mark[t.first] = 1;
                index.push_back(uint32_t(t.first));
            }
            s.work[t.first] = s.work[t.first] + t.second * w[k];
        }
    }
    std::sort(index.begin(), index.end());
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

inline Split splitSeen(Matrix &X)
{
    Split s;
    const Index d = X.rows();
    s.size = d;
    if (d > kSmallDense) {
        // Every eigenvalue above kSeen of the largest when X less a little
        // more than that share of an upper bound of the largest (the
        // largest row sum of magnitudes) is still definite.
        double bound = 0.0;
        for (Index i = 0; i < d; ++i) {
            double sum = 0.0;
            for (Index j = 0; j < d; ++j) sum = sum + fabs(X(i, j));
            bound = std::max(bound, sum);
        }
        bool definite;
        {
            Matrix shifted = X;
            shifted.diagonal().array() -= 1.001 * kSeen * bound;
            Eigen::LLT<Eigen::Ref<Matrix>> test(shifted);
            definite = test.info() == Eigen::Success;
        }
        if (!definite) {
            Eigen::SelfAdjointEigenSolver<Matrix> values(X, Eigen::EigenvaluesOnly);
            definite = values.eigenvalues()(0) > kSeen * values.eigenvalues()(d - 1);
        }
        if (definite) {
            s.factor.compute(X);
            if (s.factor.info() == Eigen::Success) {
                s.definite = true;
                s.seen = d;
                return s;
            }
            s.factor = Eigen::LLT<Matrix>();
        }
    }
    Eigen::SelfAdjointEigenSolver<Matrix> eig(X);
    s.values = eig.eigenvalues();
    s.vectors = eig.eigenvectors();
    const double largest = d > 0 ? s.values(d - 1) : 0.0;
    s.seen = 0;
    for (Index i = 0; i < d; ++i)
        if (s.values(i) > kSeen * largest) ++s.seen;
    return s;
}

// ---- the levels of the correction's multigrid ----

typedef Eigen::SparseMatrix<double, Eigen::ColMajor, int> SparseMatrix;
typedef Eigen::SimplicialLLT<SparseMatrix, Eigen::Lower, Eigen::AMDOrdering<int>> SparseCholesky;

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
    std::vector<double> s, t, rhs, x, scratch; // the cycle's vectors

    size_t nonzeros() const { return column.size(); }
    // The position of entry (row, col), col >= row, in the pattern.
    size_t find(size_t row, size_t col) const
    {
        const uint32_t *first = column.data() + start[row], *last = column.data() + start[row + 1];
        return size_t(std::lower_bound(first, last, uint32_t(col)) - column.data());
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
        if (g.axes[d].k >= 3 && c[d] + 2 < g.axes[d].k) columns.push_back(uint32_t(v + 2 * g.stride[d]));
    std::sort(columns.begin(), columns.end());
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
    std::vector<int32_t> coordinates(size_t(n));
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
    I.start.reserve(g.M + 1);
    I.start.push_back(0);
    std::vector<int32_t> coordinates(size_t(n));
    int32_t *c = coordinates.data();
    coordinatesOf(g, 0, c);
    std::vector<std::pair<uint32_t, double>> row, next;
    for (size_t v = 0; v < g.M; ++v, nextVertex(g, c)) {
        row.assign(1, {0u, 1.0});
        for (int d = 0; d < n; ++d) {
            next.clear();
            if (!level.coarsened[d]) {
                for (const auto &e : row)
                    next.push_back({uint32_t(e.first + size_t(c[d]) * coarse.stride[d]), e.second});
            } else {
                const Sparse1 &op = level.linear[d];
                for (int32_t x = op.start[c[d]]; x < op.start[c[d] + 1]; ++x)
                    for (const auto &e : row)
                        next.push_back(
                            {uint32_t(e.first + size_t(op.index[x]) * coarse.stride[d]), op.weight[x] * e.second});
            }
            row.swap(next);
        }
        for (const auto &e : row) {
            I.index.push_back(e.first);
            I.weight.push_back(e.second);
        }
        I.start.push_back(I.index.size());
    }
    return I;
}

// Adds the Galerkin product of the fine rows first..last into the coarse
// level's data term: each fine entry (i, j) and its mirror (j, i) carried
// to every pair of coarse vertices they interpolate from, folded into the
// upper triangle.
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
                    if (A != B || i != j) {
                        if (A == B || i == j) t = 2.0 * t;
                    }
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
    std::vector<size_t> size(size_t(n));
    for (int d = 0; d < n; ++d) size[d] = size_t((restrict ? g : next.grid).axes[d].k);
    scratch.resize(2 * g.M);
    const double *from = in;
    double *buffers[2] = {scratch.data(), scratch.data() + g.M};
    int which = 0;
    size_t total = restrict ? g.M : next.grid.M;
    for (int d = 0; d < n; ++d) {
        if (!level.coarsened[d]) continue;
        size_t inner = 1, outer = 1;
        for (int e = 0; e < d; ++e) inner *= size[e];
        for (int e = d + 1; e < n; ++e) outer *= size[e];
        double *to = buffers[which];
        const Sparse1 &op = level.cubic[d];
        if (restrict) {
            applyTransposeAlong(op, inner, outer, from, to);
            total = total / size_t(op.rows) * size_t(op.cols);
            size[d] = size_t(op.cols);
        } else {
            applyAlong(op, inner, outer, from, to);
            total = total / size_t(op.cols) * size_t(op.rows);
            size[d] = size_t(op.rows);
        }
        from = to;
        which = 1 - which;
    }
    std::copy(from, from + total, out);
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
        const Eigen::Map<const Vector> rhs(r, Index(M));
        Eigen::Map<Vector>(x, Index(M)) = level.factor->solve(rhs);
        return;
    }
    const size_t *st = level.start.data();
    const uint32_t *col = level.column.data();
    const double *a = level.op.data();
    double *s = level.s.data(), *t = level.t.data();

    // Forward sweep from zero, by columns of the lower triangle.
    std::copy(r, r + M, t);
    for (size_t j = 0; j < M; ++j) {
        const double xj = t[j] / a[st[j]];
        x[j] = xj;
        for (size_t e = st[j] + 1; e < st[j + 1]; ++e) t[col[e]] = t[col[e]] - a[e] * xj;
    }
    // Backward sweep: the step s, x updated in place.
    for (size_t i = M; i-- > 0;) {
        double sum = 0.0;
        for (size_t e = st[i] + 1; e < st[i + 1]; ++e) sum = sum + a[e] * x[col[e]];
        const double si = -sum / a[st[i]];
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
        const double uj = (t[j] - gathered) / a[st[j]];
        t[j] = uj;
        const double carried = s[j] + uj;
        for (size_t e = st[j] + 1; e < st[j + 1]; ++e) t[col[e]] = t[col[e]] - a[e] * carried;
    }
    // Backward sweep on that, onto x.
    for (size_t i = M; i-- > 0;) {
        double sum = 0.0;
        for (size_t e = st[i] + 1; e < st[i + 1]; ++e) sum = sum + a[e] * t[col[e]];
        t[i] = t[i] + -sum / a[st[i]];
        x[i] = x[i] + t[i];
    }
}

} // namespace mapfit
