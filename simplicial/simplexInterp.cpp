// Y = simplexInterp(B, N, V, L, U, X)
// Evaluates a vector-valued function, affine on each simplex of the Kuhn
// split of a rectangular grid, at the columns of X: column p of the Q-by-P
// result holds the Q outputs at point p, or 1e99 where the point lies outside
// the bounds L, U or outside the grid. Arguments after the sixth are ignored.
#include "mex.h"
#include "gateway.hpp"
#include "gridarguments.hpp"
#include "signatures.hpp"
#include "simplex.hpp"
#include "symbolversions.hpp"

namespace in = signature::simplexInterp;

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    using namespace gateway;
    const Arguments args = callArguments(nlhs, nrhs, prhs, in::kSignature);
    for (int i = 0; i < in::COUNT; ++i) checkRealFullDouble(args, i);
    const gridarguments::Grid g = gridarguments::checkedGrid(args, {in::B, in::N, in::V, in::L, in::U, in::X});

    double *Y = createResult(plhs, count_t(g.Q), count_t(g.P));
    // Nothing to compute for an empty result; without dimensions X may have
    // 2^31 - 1 columns at no cost to the caller, and walking them would not.
    if (g.Q == 0 || g.P == 0) return;
    const int32_t M = int32_t(g.M), Q = int32_t(g.Q), P = int32_t(g.P);
    const size_t rowValues = simplex::worthCopyingRows(M, Q, P) ? size_t(g.M * g.Q) : 0;
    const int32_t parts = parallel::partsFor(P, simplex::kPointsPerPart);
    void *scratch = mxMalloc(simplex::scratchBytes(size_t(g.n), size_t(g.K), rowValues, parts));
    simplex::interpolate(g.B, g.N, g.V, g.L, g.U, g.X, int32_t(g.n), M, Q, P,
                         simplex::scratchLayout(scratch, size_t(g.n), rowValues, parts), Y, simplex::fastestPath());
    mxFree(scratch);
}
