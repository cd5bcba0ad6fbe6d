// The argument checks the simplicial modules and the map fit share: the
// grid (breakpoints B, interval counts N, bounds L and U), the points X and,
// where a module takes them, the vertex values V, each at the module's own argument
// position. Every count, element count and position must stay below 2^31
// (the kernels' positions are signed 32-bit). The checks run in one fixed
// order and raise before anything is created.
#ifndef TOOLBOX_GRIDARGUMENTS_HPP
#define TOOLBOX_GRIDARGUMENTS_HPP

#include "gateway.hpp"

#include <stdint.h>
#include <stdio.h>

namespace gridarguments {

// 0-based argument positions; values is -1 for a module without V.
struct Positions {
    int breakpoints, counts, values, lower, upper, points;
};

struct Grid {
    uint64_t n, K, M, Q, P; // dimensions, breakpoint columns, V's rows and columns (0 without V), points
    const double *B, *N, *V, *L, *U, *X;
    double vertexCount; // the product of N + 1
};

// A size of 2^31 or more is refused; what describes it, its %d standing for
// the 1-based position of the argument it is taken from (formatted only for
// the refusal: a call's checks cost no formatting).
inline void checkIndexable(uint64_t count, const char *what, int position)
{
    if (count < gateway::kIndexLimit) return;
    char text[160];
    snprintf(text, sizeof text, what, position + 1);
    gateway::checkIndexable(count, text);
}

inline Grid checkedGrid(const gateway::Arguments &args, const Positions &at)
{
    using namespace gateway;
    const bool withValues = at.values >= 0;
    Grid g = {};
    g.n = rowCount(args, at.counts);
    g.K = columnCount(args, at.breakpoints);
    g.P = columnCount(args, at.points);
    if (withValues) {
        g.M = rowCount(args, at.values);
        g.Q = columnCount(args, at.values);
    }
    checkIndexable(g.n, "The number of dimensions (rows of argument %d, N)", at.counts);
    checkIndexable(g.K, "The number of breakpoint columns (columns of argument %d, B)", at.breakpoints);
    if (withValues) {
        checkIndexable(g.M, "The number of vertex rows (rows of argument %d, V)", at.values);
        checkIndexable(g.Q, "The number of outputs (columns of argument %d, V)", at.values);
    }
    checkIndexable(g.P, "The number of points (columns of argument %d, X)", at.points);
    checkIndexable(g.n * g.K, "The number of breakpoints (elements of argument %d, B)", at.breakpoints);
    if (withValues) checkIndexable(g.M * g.Q, "The number of vertex values (elements of argument %d, V)", at.values);
    checkIndexable(g.n * g.P, "The number of coordinates (elements of argument %d, X)", at.points);
    if (withValues)
        gateway::checkIndexable(g.Q * g.P, "The number of results (outputs times points)");
    else {
        gateway::checkIndexable(g.n + 1, "The number of result rows (1 + the rows of N)");
        gateway::checkIndexable((g.n + 1) * g.P, "The number of results (1 + the rows of N, times points)");
    }
    checkRowCount(args, at.breakpoints, g.n, "the rows of N");
    checkRowCount(args, at.points, g.n, "the rows of N");

    g.N = checkedLength(args, at.counts, count_t(g.n), "one per row");
    g.L = checkedLength(args, at.lower, count_t(g.n), "the rows of N");
    g.U = checkedLength(args, at.upper, count_t(g.n), "the rows of N");
    g.B = mxGetPr(args.values[at.breakpoints]);
    g.V = withValues ? mxGetPr(args.values[at.values]) : nullptr;
    g.X = mxGetPr(args.values[at.points]);
    checkIndexableCounts(args, at.counts, g.N, g.n);
    double largestCount = 0.0;
    g.vertexCount = 1.0;
    for (uint64_t i = 0; i < g.n; ++i) {
        if (g.N[i] > largestCount) largestCount = g.N[i];
        g.vertexCount = g.vertexCount * (g.N[i] + 1.0);
    }
    checkAtLeast(args, at.breakpoints, g.K, largestCount + 1.0, "columns", "1 + the largest element of N");
    for (uint64_t i = 0; i < g.n; ++i) {
        checkIncreasingRow(args, at.breakpoints, g.B, g.n, i, uint64_t(g.N[i]) + 1);
        // A strictly increasing row with finite ends is finite throughout.
        checkFinite(args, at.breakpoints, g.B, g.n, i, 0);
        checkFinite(args, at.breakpoints, g.B, g.n, i, uint64_t(g.N[i]));
    }
    if (withValues)
        checkAtLeast(args, at.values, g.M, g.vertexCount, "rows", "one per grid vertex");
    else if (!(g.vertexCount < double(kIndexLimit)))
        raise(kSizeId, "The number of grid vertices (the product of N + 1) is %.17g; at most %llu is supported.",
              g.vertexCount, (unsigned long long)(kIndexLimit - 1));
    return g;
}

} // namespace gridarguments

#endif
