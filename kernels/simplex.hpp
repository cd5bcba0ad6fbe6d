// Kernels of the simplicial evaluator: a vector-valued function, affine on
// each simplex of the Kuhn split of a rectangular grid's cells, evaluated at
// many points. Plain functions over raw arrays, free of any MEX type.
//
// Grid: dimension j has N[j] + 1 strictly increasing breakpoints B(j, 0..N[j]).
// The vertex with grid coordinates (g_0, ..., g_{n-1}) has the vertex number
// g_0*R_0 + ... + g_{n-1}*R_{n-1}, R_0 = 1, R_{j+1} = R_j*(N[j] + 1): dimension
// 0 varies fastest. Row g of V holds the outputs at vertex g.
//
// A point x in the bounds is evaluated in four steps.
// - Cell: along each dimension the k with B(j, k) <= x_j < B(j, k+1); the
//   last breakpoint is a cell of its own, up to the next double above it
//   (an infinite one has none). Breakpoints strictly increase, so there is
//   one such k: it is guessed from the mean spacing, checked, and searched
//   for where the guess misses.
// - Position: z_j = (x_j - B(j, k)) / (B(j, k+1) - B(j, k)), the width formed
//   on the fly. At the last breakpoint the difference above is ±0, so any
//   positive width gives the ±0 that a width of 1 gives.
// - Simplex: the z_j in descending order, s_0 >= ... >= s_{n-1}. Vertex 0 is
//   the cell's lower corner, vertex k + 1 lies one step up from vertex k in
//   the dimension of s_k, and vertex k weighs s_{k-1} - s_k (1 - s_0 for
//   vertex 0, s_{n-1} for vertex n). Where coordinates tie, the vertex
//   between them weighs 0, so either order of tied dimensions gives the same
//   result; after a zero coordinate every weight is 0, so zero coordinates
//   need no place in the order.
// - Sums: each output adds weight times vertex value onto +0.0, vertex by
//   vertex in that order; a vertex of weight exactly 0 is left out unread
//   (it may lie beyond the grid).
// A point has the out-of-domain value if a coordinate lies below its lower
// or above its upper bound, in no cell (beyond the breakpoints, or NaN), or
// in a cell wider than the largest double, where it has no finite position.
//
// The cell search and the simplex walk are one piece (walkSimplex, and
// simplicesOfFourPoints in lanes) that serves both the evaluation and the
// vertex weights (vertexWeights): each point's n + 1 vertex numbers and
// weights in the walk's order, from which any V's sums follow as above.
//
// The sums read V as given, column by column, or from a copy of V with the
// Q outputs of each vertex side by side, whose reads touch up to Q times
// fewer cache lines; the copy is taken where it is no larger than the
// result (worthCopyingRows), so that it costs less than the points' reads.
//
// Positions and vertex numbers fit 32 bits: callers keep every element
// count and the vertex count below 2^31. Vertex numbers wrap in unsigned
// 32-bit arithmetic, so those of zero-weight vertices beyond the grid stay
// defined without ever being used.
//
// The points are evaluated one at a time (the baseline, on any processor)
// or, where the processor has AVX2, four at a time in the lanes of its
// vectors for up to kMaxLaneDims dimensions. Every weight and every sum is
// formed by the same operations in the same order on both paths, so both
// give the same bits.
#ifndef TOOLBOX_SIMPLEX_HPP
#define TOOLBOX_SIMPLEX_HPP

#include "parallel.hpp"

#include <algorithm>
#include <limits>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <type_traits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define SIMPLEX_LANES 1
#define SIMPLEX_AVX2 __attribute__((target("avx2")))
#endif

namespace simplex {

// The value of every output at a point outside the domain.
constexpr double kOutOfDomain = 1e99;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// One dimension of the grid, prepared once per call.
struct Axis {
    const double *breakpoints; // B(j, 0..last), then where the last breakpoint's cell ends
    double origin;             // B(j, 0)
    double cellsPerUnit;       // last / (B(j, last) - B(j, 0)) where finite, else 0: guesses cells
    double lower, upper;       // the bounds L_j and U_j
    double lastAsDouble;       // last, and stride, as doubles
    double strideAsDouble;
    int32_t last;       // N_j, the index of the last breakpoint
    uint32_t stride;    // R_j, the vertex-number step of dimension j
    bool infiniteWidth; // some interval is wider than the largest double
};

// A dimension's normalised coordinate with its vertex-number step.
struct Step {
    double z;
    uint32_t stride;
};

// A simplex vertex of nonzero weight.
struct Term {
    double weight;
    uint32_t vertex;
};

// Where the sums read vertex values: output q of vertex g is at
// values[g * vertexStride + q * outputStride].
struct VertexValues {
    const double *values;
    size_t vertexStride, outputStride;
};

// The scratch of one call, carved from one block: the copy of V by vertex
// rows where it is taken (rowValues doubles: M*Q, or none), the axes, the
// steps and terms of one point for each of the parts the points are split
// into (each part's n steps and n + 1 terms after the one before's), and
// the axes' breakpoint rows (at most K + 1 doubles each).
struct Scratch {
    double *vertexRows; // nullptr without the copy
    Axis *axes;
    Step *steps;
    Term *terms;
    double *breakpoints;
    int32_t parts;
};

// Large point sets are split into parts evaluated side by side, none of
// fewer points than this (a thread's start costs about as much as a few
// thousand points).
constexpr int64_t kPointsPerPart = 1 << 15;

// Whether the sums should read a copy of V by vertex rows.
inline bool worthCopyingRows(int32_t M, int32_t Q, int32_t P)
{
    return Q > 1 && P >= M;
}

inline size_t scratchBytes(size_t n, size_t K, size_t rowValues, int32_t parts = 1)
{
    return rowValues * sizeof(double) + n * (sizeof(Axis) + (K + 1) * sizeof(double)) +
           size_t(parts) * (n * sizeof(Step) + (n + 1) * sizeof(Term));
}

inline Scratch scratchLayout(void *block, size_t n, size_t rowValues, int32_t parts = 1)
{
    Scratch s;
    s.vertexRows = rowValues ? static_cast<double *>(block) : nullptr;
    s.axes = reinterpret_cast<Axis *>(static_cast<double *>(block) + rowValues);
    s.steps = reinterpret_cast<Step *>(s.axes + n);
    s.terms = reinterpret_cast<Term *>(s.steps + n * size_t(parts));
    s.breakpoints = reinterpret_cast<double *>(s.terms + (n + 1) * size_t(parts));
    s.parts = parts;
    return s;
}

// The scratch of part `part`: its own steps and terms, the rest shared.
inline Scratch partScratch(const Scratch &s, int32_t part, size_t n)
{
    Scratch own = s;
    own.steps = s.steps + size_t(part) * n;
    own.terms = s.terms + size_t(part) * (n + 1);
    return own;
}

// Where the cell of a last breakpoint b ends: at the double next above b,
// so that b alone lies in it. An infinite breakpoint has no cell.
inline double lastCellEnd(double b)
{
    if (b == 0.0) return std::numeric_limits<double>::denorm_min();
    if (b == kInfinity || b == -kInfinity) return b;
    uint64_t bits;
    memcpy(&bits, &b, sizeof bits);
    bits = b > 0.0 ? bits + 1 : bits - 1;
    memcpy(&b, &bits, sizeof b);
    return b;
}

// The axes of the n-by-K breakpoints B with the interval counts N and the
// bounds L and U.
inline void prepareAxes(const double *B, const double *N, const double *L, const double *U, int32_t n,
                        const Scratch &scratch)
{
    double *row = scratch.breakpoints;
    int32_t radix = 1;
    for (int32_t j = 0; j < n; ++j) {
        Axis &a = scratch.axes[j];
        a.last = int32_t(N[j]);
        for (int32_t k = 0; k <= a.last; ++k) row[k] = B[size_t(j) + size_t(k) * size_t(n)];
        row[a.last + 1] = lastCellEnd(row[a.last]);
        a.breakpoints = row;
        a.origin = row[0];
        a.cellsPerUnit = double(a.last) / (row[a.last] - row[0]);
        if (!(a.cellsPerUnit < kInfinity)) a.cellsPerUnit = 0.0;
        a.lower = L[j];
        a.upper = U[j];
        a.lastAsDouble = double(a.last);
        a.stride = uint32_t(radix);
        a.strideAsDouble = double(radix);
        radix = int32_t((N[j] + 1.0) * double(radix));
        a.infiniteWidth = false;
        for (int32_t k = 0; k < a.last; ++k)
            if (!(row[k + 1] - row[k] < kInfinity)) a.infiniteWidth = true;
        row += a.last + 2;
    }
}

// The cell of x by the mean spacing, clamped to 0..last (0 for NaN).
inline int32_t guessCell(const Axis &a, double x)
{
    const double guess = (x - a.origin) * a.cellsPerUnit;
    return guess > 0.0 ? (guess < a.lastAsDouble ? int32_t(guess) : a.last) : 0;
}

// The cell of x on axis a, the guess checked first: false when x lies in
// none (beyond the breakpoints, or NaN).
inline bool findCell(const Axis &a, double x, int32_t guess, int32_t *cell)
{
    const double *b = a.breakpoints;
    if (b[guess] <= x && x < b[guess + 1]) {
        *cell = guess;
        return true;
    }
    // A guess one cell off, as on grids of uneven spacing.
    const int32_t next = x < b[guess] ? guess - 1 : guess + 1;
    if (next >= 0 && next <= a.last && b[next] <= x && x < b[next + 1]) {
        *cell = next;
        return true;
    }
    if (!(b[0] <= x && x < b[a.last + 1])) return false;
    int32_t low = 0, high = a.last + 1; // b[low] <= x < b[high]
    while (high - low > 1) {
        const int32_t middle = low + (high - low) / 2;
        if (b[middle] <= x)
            low = middle;
        else
            high = middle;
    }
    *cell = low;
    return true;
}

// Sorting networks of few comparators for up to kNetworkDims elements:
// comparator c moves the larger of elements first[c] and second[c] to
// first[c]. Their comparisons do not depend on the data, so they run
// without mispredicted branches.
constexpr int32_t kNetworkDims = 8;

template <int32_t kDims>
struct Network;
template <>
struct Network<1> {
    static constexpr int size = 0;
    static constexpr int8_t first[] = {0}, second[] = {0};
};
template <>
struct Network<2> {
    static constexpr int size = 1;
    static constexpr int8_t first[] = {0}, second[] = {1};
};
template <>
struct Network<3> {
    static constexpr int size = 3;
    static constexpr int8_t first[] = {1, 0, 0}, second[] = {2, 2, 1};
};
template <>
struct Network<4> {
    static constexpr int size = 5;
    static constexpr int8_t first[] = {0, 2, 0, 1, 1}, second[] = {1, 3, 2, 3, 2};
};
template <>
struct Network<5> {
    static constexpr int size = 9;
    static constexpr int8_t first[] = {0, 3, 2, 2, 1, 0, 0, 1, 1}, second[] = {1, 4, 4, 3, 4, 3, 2, 3, 2};
};
template <>
struct Network<6> {
    static constexpr int size = 12;
    static constexpr int8_t first[] = {1, 4, 0, 3, 0, 3, 2, 0, 1, 2, 1, 2};
    static constexpr int8_t second[] = {2, 5, 2, 5, 1, 4, 5, 3, 4, 4, 3, 3};
};
template <>
struct Network<7> {
    static constexpr int size = 16;
    static constexpr int8_t first[] = {1, 3, 5, 0, 3, 4, 0, 4, 2, 0, 1, 0, 2, 1, 2, 2};
    static constexpr int8_t second[] = {2, 4, 6, 2, 5, 6, 1, 5, 6, 4, 5, 3, 5, 3, 4, 3};
};
template <>
struct Network<8> {
    static constexpr int size = 19;
    static constexpr int8_t first[] = {0, 1, 4, 5, 0, 1, 2, 3, 0, 2, 4, 6, 2, 3, 1, 3, 1, 3, 5};
    static constexpr int8_t second[] = {2, 3, 6, 7, 4, 5, 6, 7, 1, 3, 5, 7, 4, 5, 4, 6, 2, 4, 6};
};

// By the zero-one principle, a network that sorts every input of zeros and
// ones sorts every input.
template <int32_t kDims>
constexpr bool sortsEveryInput()
{
    for (uint32_t input = 0; input < (1u << kDims); ++input) {
        int bits[kDims] = {};
        for (int32_t i = 0; i < kDims; ++i) bits[i] = (input >> i) & 1;
        for (int c = 0; c < Network<kDims>::size; ++c) {
            int &a = bits[Network<kDims>::first[c]], &b = bits[Network<kDims>::second[c]];
            if (b > a) {
                const int t = a;
                a = b;
                b = t;
            }
        }
        for (int32_t i = 0; i + 1 < kDims; ++i)
            if (bits[i] < bits[i + 1]) return false;
    }
    return true;
}
static_assert(sortsEveryInput<1>() && sortsEveryInput<2>() && sortsEveryInput<3>() && sortsEveryInput<4>() &&
                  sortsEveryInput<5>() && sortsEveryInput<6>() && sortsEveryInput<7>() && sortsEveryInput<8>(),
              "a sorting network does not sort");

// Keeps the step of the larger normalised coordinate in a, the other in b.
// The coordinates are positive, and positive doubles order as their bit
// patterns: compared and exchanged as integers, they need no branch.
inline void orderSteps(Step &a, Step &b)
{
    uint64_t za, zb;
    memcpy(&za, &a.z, sizeof za);
    memcpy(&zb, &b.z, sizeof zb);
    const uint64_t swap = uint64_t(0) - uint64_t(zb > za);
    const uint64_t z = (za ^ zb) & swap;
    const uint32_t stride = (a.stride ^ b.stride) & uint32_t(swap);
    za ^= z;
    zb ^= z;
    memcpy(&a.z, &za, sizeof za);
    memcpy(&b.z, &zb, sizeof zb);
    a.stride ^= stride;
    b.stride ^= stride;
}

template <int32_t kDims>
inline void sortByNetwork(Step *steps)
{
    for (int c = 0; c < Network<kDims>::size; ++c)
        orderSteps(steps[Network<kDims>::first[c]], steps[Network<kDims>::second[c]]);
}

// Sorts the steps by descending normalised coordinate.
inline void sortSteps(Step *steps, int32_t count)
{
    switch (count) {
    case 0:
    case 1: return;
    case 2: return sortByNetwork<2>(steps);
    case 3: return sortByNetwork<3>(steps);
    case 4: return sortByNetwork<4>(steps);
    case 5: return sortByNetwork<5>(steps);
    case 6: return sortByNetwork<6>(steps);
    case 7: return sortByNetwork<7>(steps);
    case 8: return sortByNetwork<8>(steps);
    default: std::sort(steps, steps + count, [](const Step &s, const Step &t) { return s.z > t.z; });
    }
}

inline void fillOutOfDomain(double *y, int32_t Q)
{
    for (int32_t q = 0; q < Q; ++q) y[q] = kOutOfDomain;
}

// The simplex of the point x (n coordinates), the piece that evaluation
// and the vertex weights share: the cell and position along each
// dimension, the order of the positive normalised coordinates (steps holds
// n), then the walk from the cell's lower corner, calling
// visit(k, weight, vertex) for vertex k = 0, 1, ..., count - 1 in order.
// Returns that count (1 + the number of positive normalised coordinates),
// or 0 without a visit where x is out of domain. Every weight is a positive
// double or +0.0, the last never 0; every vertex lies in the grid.
template <typename Visit>
inline int32_t walkSimplex(const Axis *axes, int32_t n, const double *x, Step *steps, Visit &&visit)
{
    uint32_t vertex = 0;
    int32_t moving = 0;
    for (int32_t j = 0; j < n; ++j) {
        const Axis &a = axes[j];
        int32_t k;
        if (x[j] < a.lower || x[j] > a.upper || !findCell(a, x[j], guessCell(a, x[j]), &k)) return 0;
        const double *b = a.breakpoints + k;
        const double width = b[1] - b[0];
        if (a.infiniteWidth && k != a.last && !(width < kInfinity)) return 0;
        const double z = (x[j] - b[0]) / width;
        vertex += uint32_t(k) * a.stride;
        if (z > 0.0) steps[moving++] = {z, a.stride};
    }
    sortSteps(steps, moving);

    // The last vertex weighs the smallest positive coordinate, or 1 with
    // none.
    double previous = 1.0;
    for (int32_t k = 0; k < moving; ++k) {
        visit(k, previous - steps[k].z, vertex);
        vertex += steps[k].stride;
        previous = steps[k].z;
    }
    visit(moving, previous, vertex);
    return moving + 1;
}

// The Q outputs y at the point x (n coordinates); steps holds n, terms
// n + 1.
inline void evaluatePoint(const Axis *axes, int32_t n, const VertexValues &V, int32_t Q, const double *x, Step *steps,
                          Term *terms, double *y)
{
    int32_t count = 0;
    const auto keep = [&](int32_t, double weight, uint32_t vertex) {
        if (weight != 0.0) terms[count++] = {weight, vertex};
    };
    if (!walkSimplex(axes, n, x, steps, keep)) return fillOutOfDomain(y, Q);

    for (int32_t q = 0; q < Q; ++q) {
        const double *output = V.values + size_t(q) * V.outputStride;
        double sum = 0.0;
        for (int32_t t = 0; t < count; ++t) sum = sum + terms[t].weight * output[terms[t].vertex * V.vertexStride];
        y[q] = sum;
    }
}

// Points first..P-1 of X, one at a time.
inline void evaluatePoints(const Axis *axes, int32_t n, const VertexValues &V, int32_t Q, const double *X,
                           int32_t first, int32_t P, const Scratch &scratch, double *Y)
{
    for (int32_t p = first; p < P; ++p)
        evaluatePoint(axes, n, V, Q, X + size_t(p) * size_t(n), scratch.steps, scratch.terms,
                      Y + size_t(p) * size_t(Q));
}

// The vertex numbers and weights of a point out of domain: number 0, which
// no vertex has, and weight NaN.
constexpr double kNoVertex = 0.0;

inline void markOutOfDomain(int32_t rows, double *g, double *w)
{
    for (int32_t k = 0; k < rows; ++k) g[k] = kNoVertex;
    if (w)
        for (int32_t k = 0; k < rows; ++k) w[k] = std::numeric_limits<double>::quiet_NaN();
}

// The n + 1 vertex numbers (1-based, as doubles) g and weights w of the
// point x, in the walk's order (w may be null: numbers only). A vertex of
// weight 0 carries the number of the vertex before it (vertex 0, the
// cell's lower corner, its own), so that every number lies in the grid and
// ties of coordinates, taken in either order, give the same numbers.
inline void weighPoint(const Axis *axes, int32_t n, const double *x, Step *steps, double *g, double *w)
{
    double number = kNoVertex;
    const auto write = [&](int32_t k, double weight, uint32_t vertex) {
        if (k == 0 || weight != 0.0) number = double(vertex) + 1.0;
        g[k] = number;
        if (w) w[k] = weight;
    };
    const int32_t count = walkSimplex(axes, n, x, steps, write);
    if (!count) return markOutOfDomain(n + 1, g, w);
    // Beyond the last positive coordinate the walk stays at its last vertex.
    for (int32_t k = count; k <= n; ++k) {
        g[k] = number;
        if (w) w[k] = 0.0;
    }
}

// Points first..P-1 of X, one at a time, into their columns of G and W.
inline void weighPoints(const Axis *axes, int32_t n, const double *X, int32_t first, int32_t P, const Scratch &scratch,
                        double *G, double *W)
{
    const size_t rows = size_t(n) + 1;
    for (int32_t p = first; p < P; ++p)
        weighPoint(axes, n, X + size_t(p) * size_t(n), scratch.steps, G + size_t(p) * rows,
                   W ? W + size_t(p) * rows : nullptr);
}

#ifdef SIMPLEX_LANES
// The most dimensions the lane path evaluates; beyond, points go one at a
// time.
constexpr int32_t kMaxLaneDims = kNetworkDims;

inline bool hasAvx2()
{
    return __builtin_cpu_supports("avx2");
}

// A dimension of four points, one per lane: the normalised coordinates and
// the vertex step, as a double (vertex numbers are formed in doubles, exact
// below 2^53).
struct Lanes {
    __m256d z, stride;
};

SIMPLEX_AVX2 inline __m256d allLanes()
{
    return _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
}

// The four 32-bit lanes of v, moved out through two 64-bit halves rather
// than through memory, where the loads would wait for the store.
SIMPLEX_AVX2 inline void lanesOf(__m128i v, int32_t out[4])
{
    const int64_t low = _mm_cvtsi128_si64(v), high = _mm_extract_epi64(v, 1);
    out[0] = int32_t(low);
    out[1] = int32_t(low >> 32);
    out[2] = int32_t(high);
    out[3] = int32_t(high >> 32);
}

// p[0], p[stride], p[2*stride], p[3*stride] (this processor family gathers
// slowly: loads and shuffles are faster).
SIMPLEX_AVX2 inline __m256d loadStrided(const double *p, size_t stride)
{
    return _mm256_set_pd(p[3 * stride], p[2 * stride], p[stride], p[0]);
}

// base[index[l]] in lane l.
SIMPLEX_AVX2 inline __m256d loadIndexed(const double *base, const int32_t index[4])
{
    return _mm256_set_pd(base[index[3]], base[index[2]], base[index[1]], base[index[0]]);
}

// base[index[l]] in lane l of first and base[index[l] + 1] in lane l of
// second.
SIMPLEX_AVX2 inline void loadPairs(const double *base, const int32_t index[4], __m256d *first, __m256d *second)
{
    const __m256d lanes02 =
        _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(base + index[0])), _mm_loadu_pd(base + index[2]), 1);
    const __m256d lanes13 =
        _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(base + index[1])), _mm_loadu_pd(base + index[3]), 1);
    *first = _mm256_unpacklo_pd(lanes02, lanes13);
    *second = _mm256_unpackhi_pd(lanes02, lanes13);
}

// Keeps the larger normalised coordinate (and its step) in a, the smaller
// in b.
SIMPLEX_AVX2 inline void orderPair(Lanes &a, Lanes &b)
{
    const __m256d swap = _mm256_cmp_pd(b.z, a.z, _CMP_GT_OQ);
    const __m256d z = _mm256_blendv_pd(a.z, b.z, swap), stride = _mm256_blendv_pd(a.stride, b.stride, swap);
    b.z = _mm256_blendv_pd(b.z, a.z, swap);
    b.stride = _mm256_blendv_pd(b.stride, a.stride, swap);
    a.z = z;
    a.stride = stride;
}

// Outputs q..q+3 of four points, one vector per output, into the points'
// columns of Y (Q outputs each), Y pointing at output q of the first point.
SIMPLEX_AVX2 inline void storeFourOutputs(const __m256d y[4], int32_t Q, double *Y)
{
    const __m256d low01 = _mm256_unpacklo_pd(y[0], y[1]), high01 = _mm256_unpackhi_pd(y[0], y[1]);
    const __m256d low23 = _mm256_unpacklo_pd(y[2], y[3]), high23 = _mm256_unpackhi_pd(y[2], y[3]);
    _mm256_storeu_pd(Y, _mm256_permute2f128_pd(low01, low23, 0x20));
    _mm256_storeu_pd(Y + Q, _mm256_permute2f128_pd(high01, high23, 0x20));
    _mm256_storeu_pd(Y + 2 * size_t(Q), _mm256_permute2f128_pd(low01, low23, 0x31));
    _mm256_storeu_pd(Y + 3 * size_t(Q), _mm256_permute2f128_pd(high01, high23, 0x31));
}

// Four consecutive outputs of lane l, from the rows (values) of its simplex's
// vertices, whose weights and starts in V are w[k][l] and start[k][l]; a
// vertex of weight 0 is not read. With kMasked only the outputs of part.
template <int32_t kDims, bool kMasked>
SIMPLEX_AVX2 inline __m256d sumRowChunk(const double w[][4], const int32_t start[][4], int l, const double *values,
                                        __m256i part)
{
    __m256d sum = _mm256_setzero_pd();
#pragma GCC unroll 9
    for (int32_t k = 0; k <= kDims; ++k)
        if (w[k][l] != 0.0) {
            const double *row = values + start[k][l];
            const __m256d v = kMasked ? _mm256_maskload_pd(row, part) : _mm256_loadu_pd(row);
            sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_broadcast_sd(&w[k][l]), v));
        }
    return sum;
}

// The simplices of four points of X with kDims dimensions, one per lane:
// the lanes inside the domain, and vertex k's weight and vertex number (a
// double: exact below 2^53) in weight[k] and vertex[k], k = 0..kDims, as
// the walk of walkSimplex forms them; false, with nothing else written,
// where no lane is inside. All kDims normalised coordinates take part in
// the order: after the positive ones, the walk steps in the dimensions of
// zero coordinate (perhaps beyond the grid) with weights of +-0.0. This is
// the piece that evaluation and the vertex weights share in lanes; inlined
// into each, with its loops over dimensions and vertices unrolled.
template <int32_t kDims>
SIMPLEX_AVX2 inline __attribute__((always_inline)) bool
simplicesOfFourPoints(const Axis *axes, const double *X, __m256d *inside, __m256d weight[kDims + 1],
                      __m256d vertex[kDims + 1])
{
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
    __m256d coordinates[kDims];
#pragma GCC unroll 4
    for (int32_t j = 0; j + 1 < kDims; j += 2) {
        const int32_t first[4] = {j, j + kDims, j + 2 * kDims, j + 3 * kDims};
        loadPairs(X, first, &coordinates[j], &coordinates[j + 1]);
    }
    if (kDims % 2) coordinates[kDims - 1] = loadStrided(X + kDims - 1, kDims);

    __m256d in = allLanes(), corner = zero;
    Lanes steps[kDims];
#pragma GCC unroll 8
    for (int32_t j = 0; j < kDims; ++j) {
        const Axis &a = axes[j];
        const __m256d x = coordinates[j], last = _mm256_set1_pd(a.lastAsDouble);
        in = _mm256_andnot_pd(_mm256_or_pd(_mm256_cmp_pd(x, _mm256_set1_pd(a.lower), _CMP_LT_OQ),
                                           _mm256_cmp_pd(x, _mm256_set1_pd(a.upper), _CMP_GT_OQ)),
                              in);
        const __m256d guess = _mm256_mul_pd(_mm256_sub_pd(x, _mm256_set1_pd(a.origin)), _mm256_set1_pd(a.cellsPerUnit));
        __m128i cells = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(guess, zero), last)); // NaN: 0
        int32_t cell[4];
        lanesOf(cells, cell);
        __m256d low, high;
        loadPairs(a.breakpoints, cell, &low, &high);
        __m256d found = _mm256_and_pd(_mm256_cmp_pd(low, x, _CMP_LE_OQ), _mm256_cmp_pd(x, high, _CMP_LT_OQ));
        if (_mm256_movemask_pd(_mm256_andnot_pd(found, in))) {
            // One cell down or up where the guess missed by one, as it does
            // on grids of uneven spacing.
            __m256d step = _mm256_sub_pd(_mm256_and_pd(_mm256_cmp_pd(x, high, _CMP_GE_OQ), one),
                                         _mm256_and_pd(_mm256_cmp_pd(x, low, _CMP_LT_OQ), one));
            step = _mm256_add_pd(_mm256_cvtepi32_pd(cells), step);
            cells = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(step, zero), last));
            lanesOf(cells, cell);
            loadPairs(a.breakpoints, cell, &low, &high);
            found = _mm256_and_pd(_mm256_cmp_pd(low, x, _CMP_LE_OQ), _mm256_cmp_pd(x, high, _CMP_LT_OQ));
        }
        if (const int missed = _mm256_movemask_pd(_mm256_andnot_pd(found, in))) {
            for (int l = 0; l < 4; ++l)
                if (missed & (1 << l)) findCell(a, X[j + l * kDims], cell[l], &cell[l]);
            loadPairs(a.breakpoints, cell, &low, &high);
            found = _mm256_and_pd(_mm256_cmp_pd(low, x, _CMP_LE_OQ), _mm256_cmp_pd(x, high, _CMP_LT_OQ));
            cells = _mm_setr_epi32(cell[0], cell[1], cell[2], cell[3]);
        }
        const __m256d cellAsDouble = _mm256_cvtepi32_pd(cells), width = _mm256_sub_pd(high, low);
        in = _mm256_and_pd(in, found);
        if (a.infiniteWidth)
            in = _mm256_and_pd(in, _mm256_or_pd(_mm256_cmp_pd(width, _mm256_set1_pd(kInfinity), _CMP_LT_OQ),
                                                _mm256_cmp_pd(cellAsDouble, last, _CMP_EQ_OQ)));
        steps[j].z = _mm256_div_pd(_mm256_sub_pd(x, low), width);
        steps[j].stride = _mm256_set1_pd(a.strideAsDouble);
        corner = _mm256_add_pd(corner, _mm256_mul_pd(cellAsDouble, steps[j].stride));
    }
    if (_mm256_movemask_pd(in) == 0) return false;
#pragma GCC unroll 19
    for (int c = 0; c < Network<kDims>::size; ++c)
        orderPair(steps[Network<kDims>::first[c]], steps[Network<kDims>::second[c]]);

    __m256d previous = one;
    vertex[0] = corner;
#pragma GCC unroll 9
    for (int32_t k = 0; k <= kDims; ++k) {
        weight[k] = k < kDims ? _mm256_sub_pd(previous, steps[k].z) : previous;
        if (k < kDims) {
            vertex[k + 1] = _mm256_add_pd(vertex[k], steps[k].stride);
            previous = steps[k].z;
        }
    }
    *inside = in;
    return true;
}

// Four points of X with kDims dimensions into their columns of Y, reading
// V by vertex rows or by columns.
template <int32_t kDims, bool kRows>
SIMPLEX_AVX2 inline __attribute__((always_inline)) void evaluateFourPoints(const Axis *axes, const VertexValues &V,
                                                                           int32_t Q, const double *X, double *Y)
{
    __m256d inside, weight[kDims + 1], vertex[kDims + 1];
    if (!simplicesOfFourPoints<kDims>(axes, X, &inside, weight, vertex)) {
        for (int l = 0; l < 4; ++l) fillOutOfDomain(Y + size_t(l) * size_t(Q), Q);
        return;
    }

    // The lanes that read vertex k and where it starts in V there (0 where
    // a lane does not read it: a vertex always in the grid, whose value the
    // mask then clears).
    const __m256d zero = _mm256_setzero_pd();
    __m256d reads[kDims + 1];
    alignas(16) int32_t start[kDims + 1][4];
    const __m256d vertexStride = _mm256_set1_pd(double(V.vertexStride));
#pragma GCC unroll 9
    for (int32_t k = 0; k <= kDims; ++k) {
        reads[k] = _mm256_and_pd(inside, _mm256_cmp_pd(weight[k], zero, _CMP_NEQ_UQ));
        _mm_store_si128(reinterpret_cast<__m128i *>(start[k]),
                        _mm256_cvttpd_epi32(_mm256_and_pd(_mm256_mul_pd(vertex[k], vertexStride), reads[k])));
    }

    if (kRows) {
        // Lane by lane, four outputs at a time from each vertex's row; a
        // vertex of weight 0 is not read.
        alignas(32) double w[kDims + 1][4];
#pragma GCC unroll 9
        for (int32_t k = 0; k <= kDims; ++k) _mm256_store_pd(w[k], weight[k]);
        const int insideLanes = _mm256_movemask_pd(inside);
        for (int l = 0; l < 4; ++l) {
            double *y = Y + size_t(l) * size_t(Q);
            if (!(insideLanes & (1 << l))) {
                fillOutOfDomain(y, Q);
                continue;
            }
            int32_t q = 0;
            for (; q + 4 <= Q; q += 4)
                _mm256_storeu_pd(y + q, sumRowChunk<kDims, false>(w, start, l, V.values + q, _mm256_setzero_si256()));
            if (q < Q) {
                // The last one to three outputs: masked lanes are neither
                // read nor written (masked loads are slow, so only here).
                const __m256i part = _mm256_cmpgt_epi64(_mm256_set1_epi64x(Q - q), _mm256_setr_epi64x(0, 1, 2, 3));
                _mm256_maskstore_pd(y + q, part, sumRowChunk<kDims, true>(w, start, l, V.values + q, part));
            }
        }
        return;
    }

    // The sums by columns; a masked value of +0 adds nothing, as a sum that
    // starts at +0.0 is never -0.0.
    const __m256d outside = _mm256_set1_pd(kOutOfDomain);
    __m256d y[4];
    for (int32_t q = 0; q < Q; ++q) {
        const double *column = V.values + size_t(q) * V.outputStride;
        __m256d sum = zero;
#pragma GCC unroll 9
        for (int32_t k = 0; k <= kDims; ++k)
            sum = _mm256_add_pd(sum, _mm256_mul_pd(weight[k], _mm256_and_pd(loadIndexed(column, start[k]), reads[k])));
        y[q % 4] = _mm256_blendv_pd(outside, sum, inside);
        if (q % 4 == 3) storeFourOutputs(y, Q, Y + (q - 3));
    }
    if (Q == 1) {
        _mm256_storeu_pd(Y, y[0]);
        return;
    }
    for (int32_t q = Q - Q % 4; q < Q; ++q) {
        alignas(32) double lanes[4];
        _mm256_store_pd(lanes, y[q % 4]);
        for (int l = 0; l < 4; ++l) Y[size_t(q) + size_t(l) * size_t(Q)] = lanes[l];
    }
}

template <int32_t kDims, bool kRows>
SIMPLEX_AVX2 void evaluateInLanes(const Axis *axes, const VertexValues &V, int32_t Q, const double *X, int32_t P,
                                  double *Y)
{
    for (int32_t p = 0; p + 4 <= P; p += 4)
        evaluateFourPoints<kDims, kRows>(axes, V, Q, X + size_t(p) * kDims, Y + size_t(p) * size_t(Q));
}

// The vertex numbers and weights of four points of X with kDims dimensions
// into their columns of G and W (W may be null), as weighPoint gives them.
template <int32_t kDims>
SIMPLEX_AVX2 inline __attribute__((always_inline)) void weighFourPoints(const Axis *axes, const double *X, double *G,
                                                                        double *W)
{
    constexpr int32_t kRows = kDims + 1;
    __m256d inside, weight[kRows], vertex[kRows];
    if (!simplicesOfFourPoints<kDims>(axes, X, &inside, weight, vertex)) return markOutOfDomain(4 * kRows, G, W);

    // A vertex of weight +-0.0 takes the number before it and weight +0.0;
    // a lane out of domain, number 0 and weight NaN.
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
    const __m256d noWeight = _mm256_set1_pd(std::numeric_limits<double>::quiet_NaN());
    alignas(32) double numbers[kRows][4], weights[kRows][4];
    __m256d number = _mm256_add_pd(vertex[0], one);
#pragma GCC unroll 9
    for (int32_t k = 0; k < kRows; ++k) {
        const __m256d nonzero = _mm256_cmp_pd(weight[k], zero, _CMP_NEQ_UQ);
        if (k > 0) number = _mm256_blendv_pd(number, _mm256_add_pd(vertex[k], one), nonzero);
        _mm256_store_pd(numbers[k], _mm256_and_pd(number, inside));
        _mm256_store_pd(weights[k], _mm256_blendv_pd(noWeight, _mm256_and_pd(weight[k], nonzero), inside));
    }
    for (int l = 0; l < 4; ++l)
#pragma GCC unroll 9
        for (int32_t k = 0; k < kRows; ++k) G[l * kRows + k] = numbers[k][l];
    if (W)
        for (int l = 0; l < 4; ++l)
#pragma GCC unroll 9
            for (int32_t k = 0; k < kRows; ++k) W[l * kRows + k] = weights[k][l];
}

template <int32_t kDims>
SIMPLEX_AVX2 void weighInLanes(const Axis *axes, const double *X, int32_t P, double *G, double *W)
{
    constexpr size_t kRows = kDims + 1;
    for (int32_t p = 0; p + 4 <= P; p += 4)
        weighFourPoints<kDims>(axes, X + size_t(p) * kDims, G + size_t(p) * kRows, W ? W + size_t(p) * kRows : nullptr);
}

// Calls run with std::integral_constant<int32_t, n>() for n from 1 to
// kMaxLaneDims, so that it can instantiate a lane path for n; false for
// any other n.
template <typename Run>
inline bool withLaneDims(int32_t n, Run &&run)
{
    switch (n) {
    case 1: run(std::integral_constant<int32_t, 1>()); return true;
    case 2: run(std::integral_constant<int32_t, 2>()); return true;
    case 3: run(std::integral_constant<int32_t, 3>()); return true;
    case 4: run(std::integral_constant<int32_t, 4>()); return true;
    case 5: run(std::integral_constant<int32_t, 5>()); return true;
    case 6: run(std::integral_constant<int32_t, 6>()); return true;
    case 7: run(std::integral_constant<int32_t, 7>()); return true;
    case 8: run(std::integral_constant<int32_t, 8>()); return true;
    default: return false;
    }
}
static_assert(kMaxLaneDims == 8, "withLaneDims covers 1..kMaxLaneDims");

// The whole groups of four points of X in lanes, for 1..kMaxLaneDims
// dimensions, V read by vertex rows or by columns; returns the index of the
// first point left.
inline int32_t evaluateLanes(const Axis *axes, int32_t n, const VertexValues &V, bool rows, int32_t Q, const double *X,
                             int32_t P, double *Y)
{
    const bool done = withLaneDims(n, [&](auto dims) {
        constexpr int32_t kDims = decltype(dims)::value;
        rows ? evaluateInLanes<kDims, true>(axes, V, Q, X, P, Y) : evaluateInLanes<kDims, false>(axes, V, Q, X, P, Y);
    });
    return done ? P - P % 4 : 0;
}

// The same for the vertex numbers and weights.
inline int32_t weighLanes(const Axis *axes, int32_t n, const double *X, int32_t P, double *G, double *W)
{
    const bool done = withLaneDims(n, [&](auto dims) { weighInLanes<decltype(dims)::value>(axes, X, P, G, W); });
    return done ? P - P % 4 : 0;
}
#endif

// How the points are evaluated: one at a time, or four at a time in AVX2
// lanes (where the processor has none, one at a time).
enum class Path { baseline, lanes };

inline bool laneSupport()
{
#ifdef SIMPLEX_LANES
    return hasAvx2();
#else
    return false;
#endif
}

inline Path fastestPath()
{
    return laneSupport() ? Path::lanes : Path::baseline;
}

// The whole evaluation: the axes and, where the scratch has room for it,
// the copy of V by vertex rows; then the P points of X (n-by-P) into Y
// (Q-by-P), in the scratch's parts side by side (each point's result is the
// same in any part). V is M-by-Q, B n-by-K, L and U hold n elements each.
inline void interpolate(const double *B, const double *N, const double *V, const double *L, const double *U,
                        const double *X, int32_t n, int32_t M, int32_t Q, int32_t P, const Scratch &scratch, double *Y,
                        Path path)
{
    prepareAxes(B, N, L, U, n, scratch);
    VertexValues values = {V, 1, size_t(M)};
    if (scratch.vertexRows) {
        for (size_t g = 0; g < size_t(M); ++g)
            for (size_t q = 0; q < size_t(Q); ++q) scratch.vertexRows[g * Q + q] = V[g + q * M];
        values = {scratch.vertexRows, size_t(Q), 1};
    }
    const auto evaluatePart = [&](int32_t part) {
        const int32_t begin = parallel::partBegin(P, scratch.parts, part, 4);
        const int32_t count = parallel::partBegin(P, scratch.parts, part + 1, 4) - begin;
        const double *x = X + size_t(begin) * size_t(n);
        double *y = Y + size_t(begin) * size_t(Q);
        int32_t first = 0;
        if (path == Path::lanes && laneSupport()) {
#ifdef SIMPLEX_LANES
            first = evaluateLanes(scratch.axes, n, values, scratch.vertexRows != nullptr, Q, x, count, y);
#endif
        }
        evaluatePoints(scratch.axes, n, values, Q, x, first, count, partScratch(scratch, part, size_t(n)), y);
    };
    parallel::runParts(scratch.parts, evaluatePart);
}

// The simplex vertices and weights of the P points of X (n-by-P) that the
// evaluation above uses: column p of G and of W ((n + 1)-by-P each; W may
// be null) holds them for point p as weighPoint describes. Summing
// W(k, p) * V(G(k, p) - 1, q) over k from +0.0, in this order and leaving
// out the weights of 0, gives interpolate's Y(q, p) for any V. The scratch
// needs no copy of V.
inline void vertexWeights(const double *B, const double *N, const double *L, const double *U, const double *X,
                          int32_t n, int32_t P, const Scratch &scratch, double *G, double *W, Path path)
{
    prepareAxes(B, N, L, U, n, scratch);
    const size_t rows = size_t(n) + 1;
    const auto weighPart = [&](int32_t part) {
        const int32_t begin = parallel::partBegin(P, scratch.parts, part, 4);
        const int32_t count = parallel::partBegin(P, scratch.parts, part + 1, 4) - begin;
        const double *x = X + size_t(begin) * size_t(n);
        double *g = G + size_t(begin) * rows, *w = W ? W + size_t(begin) * rows : nullptr;
        int32_t first = 0;
        if (path == Path::lanes && laneSupport()) {
#ifdef SIMPLEX_LANES
            first = weighLanes(scratch.axes, n, x, count, g, w);
#endif
        }
        weighPoints(scratch.axes, n, x, first, count, partScratch(scratch, part, size_t(n)), g, w);
    };
    parallel::runParts(scratch.parts, weighPart);
}

} // namespace simplex

#endif
