// The model of the argument checks the simplicial modules share
// (gateway/gridarguments.hpp): the grid, the points and, where a module
// takes them, the vertex values, each at the module's own position.
#ifndef TOOLBOX_FUZZ_GRIDMODEL_HPP
#define TOOLBOX_FUZZ_GRIDMODEL_HPP

#include "harness.hpp"

#include <algorithm>
#include <cmath>

namespace fuzz {

// 0-based argument positions; values is -1 for a module without V.
struct GridPositions {
    int breakpoints, counts, values, lower, upper, points;
};

struct GridSizes {
    uint64_t n, Q, P; // dimensions, outputs (columns of V), points
};

// Records every fault of the grid's arguments; the sizes are those of the
// arguments, valid where no fault was recorded.
inline GridSizes expectGrid(Rules &rules, const GridPositions &at)
{
    constexpr uint64_t kIndexLimit = uint64_t(1) << 31;
    const bool withValues = at.values >= 0;
    for (int position : {at.breakpoints, at.counts, at.values, at.lower, at.upper, at.points})
        if (position >= 0) rules.array(position);
    if (!rules.clean()) return {};

    const uint64_t n = mxGetM(rules.arg(at.counts)), K = mxGetN(rules.arg(at.breakpoints));
    const uint64_t M = withValues ? mxGetM(rules.arg(at.values)) : 0, Q = withValues ? mxGetN(rules.arg(at.values)) : 0;
    const uint64_t P = mxGetN(rules.arg(at.points));
    // Positions inside the modules are signed 32-bit: every size, and the
    // results' element counts.
    typedef unsigned __int128 Wide;
    const Wide sizes[] = {n,
                          K,
                          M,
                          Q,
                          P,
                          Wide(n) * K,
                          Wide(M) * Q,
                          Wide(n) * P,
                          withValues ? Wide(Q) * P : (Wide(n) + 1) * P,
                          withValues ? 0 : Wide(n) + 1};
    for (Wide s : sizes)
        if (s >= kIndexLimit) rules.sizeFault();
    if (mxGetM(rules.arg(at.breakpoints)) != n) rules.fault(kShapeId, at.breakpoints);
    if (mxGetM(rules.arg(at.points)) != n) rules.fault(kShapeId, at.points);
    for (int position : {at.counts, at.lower, at.upper}) rules.atLeast(position, n);
    if (!rules.clean()) return {n, Q, P};

    const double *N = mxGetPr(rules.arg(at.counts)), *B = mxGetPr(rules.arg(at.breakpoints));
    for (uint64_t i = 0; i < n; ++i)
        if (!(N[i] >= 0 && N[i] < double(kIndexLimit) && N[i] == double(int64_t(N[i])))) {
            rules.fault(kValueId, at.counts);
            return {n, Q, P};
        }
    // K covers the largest interval count (at least one column, also with
    // no dimensions); each row is finite and rises strictly over its
    // intervals; V holds a row per grid vertex, and without V the vertex
    // numbers must stay 32-bit.
    uint64_t largest = 0;
    Wide vertices = 1;
    for (uint64_t i = 0; i < n; ++i) {
        largest = std::max(largest, uint64_t(N[i]));
        vertices = std::min<Wide>(vertices * (uint64_t(N[i]) + 1), kIndexLimit);
    }
    if (K < largest + 1)
        rules.fault(kLengthId, at.breakpoints);
    else
        for (uint64_t i = 0; i < n; ++i)
            for (uint64_t k = 0; k <= uint64_t(N[i]); ++k) {
                const double b = B[i + k * n];
                if (!std::isfinite(b) || (k > 0 && !(b > B[i + (k - 1) * n]))) rules.fault(kValueId, at.breakpoints);
            }
    if (withValues && M < vertices) rules.fault(kLengthId, at.values);
    if (!withValues && vertices >= kIndexLimit) rules.sizeFault();
    return {n, Q, P};
}

} // namespace fuzz

#endif
