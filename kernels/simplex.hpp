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
// give the same bits. This file holds the baseline and the entry points;
// the lanes are in simplexlanes.hpp, included after the pieces both paths
// share.
#ifndef TOOLBOX_SIMPLEX_HPP
#define TOOLBOX_SIMPLEX_HPP

#include "parallel.hpp"

#include <algorithm>
#include <limits>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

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

// Vertex rows of more bytes than this lie beyond the last-level cache of a
// usual machine: the lanes ask for the rows of the next points ahead of
// their sums there (1.4-1.8 times as fast at 32 MB), which costs more than
// it saves where the rows are cached (0.7-0.9 times as fast from 0.5 to
// 12 MB).
constexpr size_t kPrefetchRowBytes = size_t(16) << 20;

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

} // namespace simplex

#include "simplexlanes.hpp"

namespace simplex {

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
            const bool rows = scratch.vertexRows != nullptr;
            const bool prefetch = rows && size_t(M) * size_t(Q) * sizeof(double) > kPrefetchRowBytes;
            first = evaluateLanes(scratch.axes, n, values, rows, prefetch, Q, x, count, y);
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
