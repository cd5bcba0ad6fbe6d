// The simplicial evaluator's AVX2 lanes: four points at a time, one per
// lane of the vectors, for up to kMaxLaneDims dimensions, into their
// outputs (evaluateLanes) or their vertex numbers and weights (weighLanes).
// Every weight and every sum is formed by the same operations in the same
// order as on the baseline path (simplex.hpp), so both give the same bits.
// Off x86-64, or with a compiler other than GCC or Clang, there are no
// lanes and SIMPLEX_LANES stays undefined.
//
// simplex.hpp includes this file after the pieces both paths share (the
// axes, the sorting networks, the cell search, the out-of-domain values);
// include simplex.hpp, not this file.
#ifndef TOOLBOX_SIMPLEXLANES_HPP
#define TOOLBOX_SIMPLEXLANES_HPP

#ifndef TOOLBOX_SIMPLEX_HPP
#error "simplexlanes.hpp is part of simplex.hpp: include simplex.hpp"
#endif

#include <limits>
#include <stddef.h>
#include <stdint.h>
#include <type_traits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define SIMPLEX_LANES 1
#define SIMPLEX_AVX2 __attribute__((target("avx2")))
#endif

#ifdef SIMPLEX_LANES
namespace simplex {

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

// The lanes of four simplices that read vertex k and where it starts in V
// there (0 where a lane does not read it: a vertex always in the grid, whose
// value a mask then clears).
template <int32_t kDims>
SIMPLEX_AVX2 inline __attribute__((always_inline)) void
vertexReads(const VertexValues &V, __m256d inside, const __m256d weight[kDims + 1], const __m256d vertex[kDims + 1],
            __m256d reads[kDims + 1], int32_t start[][4])
{
    const __m256d zero = _mm256_setzero_pd(), vertexStride = _mm256_set1_pd(double(V.vertexStride));
#pragma GCC unroll 9
    for (int32_t k = 0; k <= kDims; ++k) {
        reads[k] = _mm256_and_pd(inside, _mm256_cmp_pd(weight[k], zero, _CMP_NEQ_UQ));
        _mm_store_si128(reinterpret_cast<__m128i *>(start[k]),
                        _mm256_cvttpd_epi32(_mm256_and_pd(_mm256_mul_pd(vertex[k], vertexStride), reads[k])));
    }
}

// What the sums by vertex rows read of four points' simplices: the lanes
// inside the domain (none: all out of it), each vertex's weight and where
// its row starts.
template <int32_t kDims>
struct FourRowReads {
    int insideLanes;
    alignas(32) double w[kDims + 1][4];
    alignas(16) int32_t start[kDims + 1][4];
};

template <int32_t kDims>
SIMPLEX_AVX2 inline __attribute__((always_inline)) void rowReadsOfFourPoints(const Axis *axes, const VertexValues &V,
                                                                             const double *X, FourRowReads<kDims> *r)
{
    __m256d inside, weight[kDims + 1], vertex[kDims + 1], reads[kDims + 1];
    if (!simplicesOfFourPoints<kDims>(axes, X, &inside, weight, vertex)) {
        r->insideLanes = 0;
        return;
    }
    vertexReads<kDims>(V, inside, weight, vertex, reads, r->start);
#pragma GCC unroll 9
    for (int32_t k = 0; k <= kDims; ++k) _mm256_store_pd(r->w[k], weight[k]);
    r->insideLanes = _mm256_movemask_pd(inside);
}

// Asks the caches for the rows the sums of r will read (the first and the
// last value of each), so that the reads of the next four points are on
// their way while the sums of the present four are formed.
template <int32_t kDims>
SIMPLEX_AVX2 inline __attribute__((always_inline)) void prefetchRows(const FourRowReads<kDims> &r, const double *values,
                                                                     int32_t Q)
{
    for (int l = 0; l < 4; ++l)
        if (r.insideLanes & (1 << l))
#pragma GCC unroll 9
            for (int32_t k = 0; k <= kDims; ++k)
                if (r.w[k][l] != 0.0) {
                    const double *row = values + r.start[k][l];
                    _mm_prefetch(reinterpret_cast<const char *>(row), _MM_HINT_T0);
                    _mm_prefetch(reinterpret_cast<const char *>(row + (Q - 1)), _MM_HINT_T0);
                }
}

// The outputs of four points into their columns of Y, lane by lane, four
// outputs at a time from each vertex's row; a vertex of weight 0 is not
// read.
template <int32_t kDims>
SIMPLEX_AVX2 inline __attribute__((always_inline)) void sumRows(const FourRowReads<kDims> &r, const VertexValues &V,
                                                                int32_t Q, double *Y)
{
    for (int l = 0; l < 4; ++l) {
        double *y = Y + size_t(l) * size_t(Q);
        if (!(r.insideLanes & (1 << l))) {
            fillOutOfDomain(y, Q);
            continue;
        }
        int32_t q = 0;
        for (; q + 4 <= Q; q += 4)
            _mm256_storeu_pd(y + q, sumRowChunk<kDims, false>(r.w, r.start, l, V.values + q, _mm256_setzero_si256()));
        if (q < Q) {
            // The last one to three outputs: masked lanes are neither
            // read nor written (masked loads are slow, so only here).
            const __m256i part = _mm256_cmpgt_epi64(_mm256_set1_epi64x(Q - q), _mm256_setr_epi64x(0, 1, 2, 3));
            _mm256_maskstore_pd(y + q, part, sumRowChunk<kDims, true>(r.w, r.start, l, V.values + q, part));
        }
    }
}

// Four points of X with kDims dimensions into their columns of Y, reading
// V by columns.
template <int32_t kDims>
SIMPLEX_AVX2 inline __attribute__((always_inline)) void
evaluateFourPointsByColumns(const Axis *axes, const VertexValues &V, int32_t Q, const double *X, double *Y)
{
    __m256d inside, weight[kDims + 1], vertex[kDims + 1];
    if (!simplicesOfFourPoints<kDims>(axes, X, &inside, weight, vertex)) {
        for (int l = 0; l < 4; ++l) fillOutOfDomain(Y + size_t(l) * size_t(Q), Q);
        return;
    }
    __m256d reads[kDims + 1];
    alignas(16) int32_t start[kDims + 1][4];
    vertexReads<kDims>(V, inside, weight, vertex, reads, start);

    // A masked value of +0 adds nothing, as a sum that starts at +0.0 is
    // never -0.0.
    const __m256d zero = _mm256_setzero_pd(), outside = _mm256_set1_pd(kOutOfDomain);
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

// The whole groups of four points, V by vertex rows or by columns. By rows,
// the simplices of each group are found (and with prefetch their rows
// asked for) while the sums of the group before are formed.
template <int32_t kDims, bool kRows>
SIMPLEX_AVX2 void evaluateInLanes(const Axis *axes, const VertexValues &V, int32_t Q, const double *X, int32_t P,
                                  bool prefetch, double *Y)
{
    if (!kRows) {
        for (int32_t p = 0; p + 4 <= P; p += 4)
            evaluateFourPointsByColumns<kDims>(axes, V, Q, X + size_t(p) * kDims, Y + size_t(p) * size_t(Q));
        return;
    }
    if (P < 4) return;
    FourRowReads<kDims> reads[2];
    rowReadsOfFourPoints<kDims>(axes, V, X, &reads[0]);
    for (int32_t p = 0, present = 0; p + 4 <= P; p += 4, present ^= 1) {
        if (p + 8 <= P) {
            rowReadsOfFourPoints<kDims>(axes, V, X + size_t(p + 4) * kDims, &reads[present ^ 1]);
            if (prefetch) prefetchRows<kDims>(reads[present ^ 1], V.values, Q);
        }
        sumRows<kDims>(reads[present], V, Q, Y + size_t(p) * size_t(Q));
    }
}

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
// dimensions, V read by vertex rows (prefetched where they lie beyond the
// caches) or by columns; returns the index of the first point left.
inline int32_t evaluateLanes(const Axis *axes, int32_t n, const VertexValues &V, bool rows, bool prefetch, int32_t Q,
                             const double *X, int32_t P, double *Y)
{
    const bool done = withLaneDims(n, [&](auto dims) {
        constexpr int32_t kDims = decltype(dims)::value;
        rows ? evaluateInLanes<kDims, true>(axes, V, Q, X, P, prefetch, Y)
             : evaluateInLanes<kDims, false>(axes, V, Q, X, P, false, Y);
    });
    return done ? P - P % 4 : 0;
}

// The same for the vertex numbers and weights.
inline int32_t weighLanes(const Axis *axes, int32_t n, const double *X, int32_t P, double *G, double *W)
{
    const bool done = withLaneDims(n, [&](auto dims) { weighInLanes<decltype(dims)::value>(axes, X, P, G, W); });
    return done ? P - P % 4 : 0;
}

} // namespace simplex
#endif

#endif
