// Y = simplexInterp(B, N, V, L, U, X)
// Evaluates a vector-valued function, affine on each simplex of the Kuhn
// split of a rectangular grid, at the columns of X: column p of the Q-by-P
// result holds the Q outputs at point p, or 1e99 where the point lies outside
// the bounds L, U or outside the grid. Arguments after the sixth are ignored.
#include "mex.h"
#include "gateway.hpp"
#include "simplex.hpp"

namespace {
enum { IN_B, IN_N, IN_V, IN_L, IN_U, IN_X, IN_COUNT };
const char *const kNames[] = {"B", "N", "V", "L", "U", "X"};
} // namespace

void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    using namespace gateway;
    const Arguments args = leadingArguments<IN_COUNT>(nrhs, prhs, kNames);
    for (int i = 0; i < IN_COUNT; ++i) checkRealFullDouble(args, i);

    const uint64_t n = rowCount(args, IN_N), K = columnCount(args, IN_B);
    const uint64_t M = rowCount(args, IN_V), Q = columnCount(args, IN_V), P = columnCount(args, IN_X);
    checkIndexable(n, "The number of dimensions (rows of argument 2, N)");
    checkIndexable(K, "The number of breakpoint columns (columns of argument 1, B)");
    checkIndexable(M, "The number of vertex rows (rows of argument 3, V)");
    checkIndexable(Q, "The number of outputs (columns of argument 3, V)");
    checkIndexable(P, "The number of points (columns of argument 6, X)");
    checkIndexable(n * K, "The number of breakpoints (elements of argument 1, B)");
    checkIndexable(M * Q, "The number of vertex values (elements of argument 3, V)");
    checkIndexable(n * P, "The number of coordinates (elements of argument 6, X)");
    checkIndexable(Q * P, "The number of results (outputs times points)");
    checkRowCount(args, IN_B, n, "the rows of N");
    checkRowCount(args, IN_X, n, "the rows of N");

    const double *N = checkedLength(args, IN_N, count_t(n), "one per row");
    const double *L = checkedLength(args, IN_L, count_t(n), "the rows of N");
    const double *U = checkedLength(args, IN_U, count_t(n), "the rows of N");
    const double *B = mxGetPr(prhs[IN_B]);
    const double *V = mxGetPr(prhs[IN_V]);
    const double *X = mxGetPr(prhs[IN_X]);
    checkIndexableCounts(args, IN_N, N, n);
    double largestCount = 0.0, vertexCount = 1.0;
    for (uint64_t i = 0; i < n; ++i) {
        if (N[i] > largestCount) largestCount = N[i];
        vertexCount = vertexCount * (N[i] + 1.0);
    }
    checkAtLeast(args, IN_B, K, largestCount + 1.0, "columns", "1 + the largest element of N");
    for (uint64_t i = 0; i < n; ++i) {
        checkIncreasingRow(args, IN_B, B, n, i, uint64_t(N[i]) + 1);
        // A strictly increasing row with finite ends is finite throughout.
        checkFinite(args, IN_B, B, n, i, 0);
        checkFinite(args, IN_B, B, n, i, uint64_t(N[i]));
    }
    checkAtLeast(args, IN_V, M, vertexCount, "rows", "one per grid vertex");

    double *Y = createResult(plhs, count_t(Q), count_t(P));
    // Nothing to compute for an empty result; without dimensions X may have
    // 2^31 - 1 columns at no cost to the caller, and walking them would not.
    if (Q == 0 || P == 0) return;
    const size_t rowValues = simplex::worthCopyingRows(int32_t(M), int32_t(Q), int32_t(P)) ? size_t(M * Q) : 0;
    void *scratch = mxMalloc(simplex::scratchBytes(size_t(n), size_t(K), rowValues));
    simplex::interpolate(B, N, V, L, U, X, int32_t(n), int32_t(M), int32_t(Q), int32_t(P),
                         simplex::scratchLayout(scratch, size_t(n), rowValues), Y, simplex::fastestPath());
    mxFree(scratch);
}
