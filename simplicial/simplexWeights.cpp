// [G, W] = simplexWeights(B, N, L, U, X)
// The simplex of each point of X that simplexInterp evaluates on the grid
// B, N within the bounds L, U: column p of the (n + 1)-by-P results holds
// point p's vertex numbers (1-based) and barycentric weights, in the order
// of the evaluation's sums; a point out of domain has vertex numbers 0 and
// weights NaN. Arguments after the fifth are ignored, and W is created only
// when asked for.
#include "mex.h"
#include "gateway.hpp"
#include "gridarguments.hpp"
#include "signatures.hpp"
#include "simplex.hpp"
#include "symbolversions.hpp"

namespace in = signature::simplexWeights;

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    using namespace gateway;
    const Arguments args = callArguments(nlhs, nrhs, prhs, in::kSignature);
    for (int i = 0; i < in::COUNT; ++i) checkRealFullDouble(args, i);
    const gridarguments::Grid g = gridarguments::checkedGrid(args, {in::B, in::N, -1, in::L, in::U, in::X});

    const count_t rows = count_t(g.n + 1), P = count_t(g.P);
    double *G = createResult(plhs, rows, P);
    double *W = nlhs >= 2 ? createResult(plhs, rows, P, 1) : nullptr;
    const int32_t parts = parallel::partsFor(int64_t(g.P), simplex::kPointsPerPart);
    void *scratch = mxMalloc(simplex::scratchBytes(size_t(g.n), size_t(g.K), 0, parts));
    simplex::vertexWeights(g.B, g.N, g.L, g.U, g.X, int32_t(g.n), int32_t(g.P),
                           simplex::scratchLayout(scratch, size_t(g.n), 0, parts), G, W, simplex::fastestPath());
    mxFree(scratch);
}
