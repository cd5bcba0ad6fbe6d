// The simplicial evaluator as the straightforward kernel: every interval of
// every dimension scanned, a bubble sort, the simplex's vertices formed as an
// n-by-(n+1) matrix, each step as the evaluation is described; and each
// point's vertex numbers and weights from the same simplex. The tests take
// it as the reference the product kernel must match bit for bit.
//
// Grid: dimension i has N[i] + 1 strictly increasing breakpoints B(i, 0..N[i]).
// The vertex with grid coordinates (g_0, ..., g_{n-1}) has the vertex number
// g_0*R_0 + ... + g_{n-1}*R_{n-1}, R_0 = 1, R_{i+1} = R_i*(N[i] + 1): dimension
// 0 varies fastest. Row g of V holds the outputs at vertex g.
//
// All positions and vertex numbers are signed 32-bit. Callers keep every
// element count below 2^31; the arithmetic wraps rather than overflowing, so
// the vertex numbers of skipped zero-weight vertices outside the grid (which
// may exceed 2^31 - 1) stay defined without ever being used.
#ifndef TOOLBOX_SIMPLEX_REFERENCE_HPP
#define TOOLBOX_SIMPLEX_REFERENCE_HPP

#include <math.h>
#include <stddef.h>
#include <stdint.h>

namespace reference {

// The value of every output at a point outside the bounds, or at a point
// that has no cell in some dimension.
constexpr double kOutOfDomain = 1e99;

// a + b*c: position of element (a, b) of a matrix with c rows.
inline int32_t getIndex(int32_t a, int32_t b, int32_t c)
{
    return int32_t(uint32_t(a) + uint32_t(b) * uint32_t(c));
}

// Copies src into dst and sorts dst in descending order; passes stop after
// the first one without a swap.
inline void bubblesort(const double *src, double *dst, int32_t count)
{
    for (int32_t k = 0; k < count; ++k) dst[k] = src[k];
    if (count <= 1) return;
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (int32_t k = 0; k + 1 < count; ++k)
            if (dst[k + 1] > dst[k]) {
                const double t = dst[k];
                dst[k] = dst[k + 1];
                dst[k + 1] = t;
                swapped = true;
            }
    }
}

// Vertex numbers of the n + 1 columns of the n-by-(n+1) vertex coordinate
// matrix C. The radix is carried as a double product and truncated, once
// per dimension.
inline void findIndex(const int32_t *C, const double *N, int32_t n, int32_t *vertexNumbers)
{
    for (int32_t k = 0; k <= n; ++k) {
        int32_t number = 0;
        int32_t radix = 1;
        for (int32_t j = 0; j < n; ++j) {
            number = getIndex(number, C[getIndex(j, k, n)], radix);
            radix = int32_t((N[j] + 1.0) * double(radix));
        }
        vertexNumbers[k] = number;
    }
}

// The scratch of one call, in the order it is obtained and released.
enum ScratchBuffer {
    NORMALISED,  // n doubles: the point's position in its cell, per dimension
    SORTED,      // n doubles: the normalised coordinates, descending
    CELL,        // n int32: lower breakpoint of the point's cell, per dimension
    VERTEX,      // n + 1 int32: vertex number of each simplex vertex
    COORDINATES, // n*(n+1) int32: column k holds simplex vertex k's grid coordinates
    WEIGHT,      // n + 1 doubles: barycentric weight of each simplex vertex
    ZERO_WEIGHT, // n + 1 doubles: 1.0 where the weight is exactly zero, else 0.0
    WIDTH,       // n*K doubles, laid out like B: cell widths, 1.0 at each last breakpoint
    kScratchBuffers
};

// Byte size of each scratch buffer for n dimensions and K breakpoint columns.
inline void scratchBytes(size_t n, size_t K, size_t bytes[kScratchBuffers])
{
    bytes[NORMALISED] = n * sizeof(double);
    bytes[SORTED] = n * sizeof(double);
    bytes[CELL] = n * sizeof(int32_t);
    bytes[VERTEX] = (n + 1) * sizeof(int32_t);
    bytes[COORDINATES] = n * (n + 1) * sizeof(int32_t);
    bytes[WEIGHT] = (n + 1) * sizeof(double);
    bytes[ZERO_WEIGHT] = (n + 1) * sizeof(double);
    bytes[WIDTH] = n * K * sizeof(double);
}

struct Scratch {
    double *z, *s;
    int32_t *cell, *vertex, *C;
    double *weight, *zeroWeight, *W;

    explicit Scratch(void *const blocks[kScratchBuffers])
        : z(static_cast<double *>(blocks[NORMALISED])), s(static_cast<double *>(blocks[SORTED])),
          cell(static_cast<int32_t *>(blocks[CELL])), vertex(static_cast<int32_t *>(blocks[VERTEX])),
          C(static_cast<int32_t *>(blocks[COORDINATES])), weight(static_cast<double *>(blocks[WEIGHT])),
          zeroWeight(static_cast<double *>(blocks[ZERO_WEIGHT])), W(static_cast<double *>(blocks[WIDTH]))
    {
    }
};

// The interval widths of every dimension, and 1.0 at its last breakpoint.
inline void widthTable(const double *B, const double *N, int32_t n, double *W)
{
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t k = 0; N[i] > double(k); ++k)
            W[getIndex(i, k, n)] = B[getIndex(i, k + 1, n)] - B[getIndex(i, k, n)];
        W[getIndex(i, int32_t(N[i]), n)] = 1.0;
    }
}

// Finds x's cell along dimension j: every interval is scanned and a later
// match replaces an earlier one; the last breakpoint replaces any. False
// when there is none (x outside the breakpoints, or NaN), and when the
// cell's width or the normalised coordinate is not finite (an infinite
// breakpoint, or a width beyond the double range): the point has no
// position within its cell.
inline bool findCell(const double *B, const double *W, const double *N, int32_t n, int32_t j, double x, int32_t *cell,
                     double *z)
{
    bool found = false;
    for (int32_t k = 0; N[j] > double(k); ++k)
        if (B[getIndex(j, k, n)] <= x && x < B[getIndex(j, k + 1, n)]) {
            *cell = k;
            *z = (x - B[getIndex(j, k, n)]) / W[getIndex(j, k, n)];
            found = true;
        }
    const int32_t last = int32_t(N[j]);
    if (x == B[getIndex(j, last, n)]) {
        *cell = last;
        *z = (x - B[getIndex(j, last, n)]) / W[getIndex(j, last, n)];
        found = true;
    }
    return found && isfinite(W[getIndex(j, *cell, n)]) && isfinite(*z);
}

// The simplex of point p of X (n-by-P): false when the point is out of
// the bounds or has no cell; otherwise its vertex numbers, weights and
// zero-weight flags in the scratch. W must hold the width table of B.
inline bool simplexOfPoint(const double *B, const double *N, const double *L, const double *U, const double *X,
                           int32_t n, int32_t p, const Scratch &scratch)
{
    bool inside = true;
    for (int32_t j = 0; j < n; ++j) {
        const double x = X[getIndex(j, p, n)];
        if (x < L[j] || x > U[j]) inside = false;
    }
    for (int32_t j = 0; j < n && inside; ++j)
        inside = findCell(B, scratch.W, N, n, j, X[getIndex(j, p, n)], &scratch.cell[j], &scratch.z[j]);
    if (!inside) return false;

    const double *z = scratch.z, *s = scratch.s;
    bubblesort(z, scratch.s, n);
    // Vertex k steps up in every dimension whose normalised coordinate
    // is among the k largest; equal coordinates step together.
    for (int32_t l = 0; l < n; ++l) scratch.C[l] = scratch.cell[l];
    for (int32_t k = 1; k <= n; ++k)
        for (int32_t l = 0; l < n; ++l)
            scratch.C[getIndex(l, k, n)] = z[l] >= s[k - 1] ? scratch.cell[l] + 1 : scratch.cell[l];
    findIndex(scratch.C, N, n, scratch.vertex);

    // 1 - s_0, s_0 - s_1, ..., s_{n-2} - s_{n-1}, s_{n-1}; with no
    // dimension the single vertex weighs 1.
    double previous = 1.0;
    for (int32_t k = 0; k < n; ++k) {
        scratch.weight[k] = previous - s[k];
        previous = s[k];
    }
    scratch.weight[n] = previous;
    for (int32_t k = 0; k <= n; ++k) scratch.zeroWeight[k] = scratch.weight[k] == 0.0 ? 1.0 : 0.0;
    return true;
}

// Evaluates the P points of X (n-by-P) into Y (Q-by-P). V is M-by-Q; B and W
// are n-by-K. W must hold the width table of B.
inline void evaluatePoints(const double *B, const double *N, const double *V, const double *L, const double *U,
                           const double *X, int32_t n, int32_t M, int32_t Q, int32_t P, const Scratch &scratch,
                           double *Y)
{
    for (int32_t p = 0; p < P; ++p) {
        if (!simplexOfPoint(B, N, L, U, X, n, p, scratch)) {
            for (int32_t q = 0; q < Q; ++q) Y[getIndex(q, p, Q)] = kOutOfDomain;
            continue;
        }
        // A zero-weight vertex is never read: it may lie outside the grid.
        for (int32_t q = 0; q < Q; ++q) {
            double sum = 0.0;
            for (int32_t k = 0; k <= n; ++k)
                if (scratch.zeroWeight[k] == 0.0) sum = sum + scratch.weight[k] * V[getIndex(scratch.vertex[k], q, M)];
            Y[getIndex(q, p, Q)] = sum;
        }
    }
}

// The vertex numbers (1-based) and weights of the P points of X, each
// (n + 1)-by-P: a vertex of weight 0 has weight +0.0 and the number of the
// vertex before it (vertex 0 its own), so that no number lies outside the
// grid; a point out of domain has numbers 0 and weights NaN.
inline void vertexWeights(const double *B, const double *N, const double *L, const double *U, const double *X,
                          int32_t n, int32_t P, const Scratch &scratch, double *G, double *Wt)
{
    widthTable(B, N, n, scratch.W);
    for (int32_t p = 0; p < P; ++p) {
        const bool inside = simplexOfPoint(B, N, L, U, X, n, p, scratch);
        double number = 0.0;
        for (int32_t k = 0; k <= n; ++k) {
            const int32_t at = getIndex(k, p, n + 1);
            if (!inside) {
                G[at] = 0.0;
                Wt[at] = NAN;
                continue;
            }
            if (k == 0 || scratch.zeroWeight[k] == 0.0) number = double(scratch.vertex[k]) + 1.0;
            G[at] = number;
            Wt[at] = scratch.zeroWeight[k] == 0.0 ? scratch.weight[k] : 0.0;
        }
    }
}

// The whole evaluation: width table, then every point in order.
inline void interpolate(const double *B, const double *N, const double *V, const double *L, const double *U,
                        const double *X, int32_t n, int32_t M, int32_t Q, int32_t P, const Scratch &scratch, double *Y)
{
    widthTable(B, N, n, scratch.W);
    evaluatePoints(B, N, V, L, U, X, n, M, Q, P, scratch, Y);
}

} // namespace reference

#endif
