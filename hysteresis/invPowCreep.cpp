// [U, S] = invPowCreep(N, dt, r, w, b, p, nPlay, z, y)
// Feed-forward compensation of the power-creep model: the 1-by-N inputs
// that make the model produce the outputs y, starting from the state z.
// The state after the last sample is the second result; with one result it
// is written into z instead.
#include "mex.h"
#include "gateway.hpp"
#include "powcreep.hpp"

namespace {
enum { IN_N, IN_DT, IN_R, IN_W, IN_B, IN_P, IN_NPLAY, IN_Z, IN_Y, IN_COUNT };
const char *const kNames[] = {"N", "dt", "r", "w", "b", "p", "nPlay", "z", "y"};
} // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    using namespace gateway;
    const Arguments args = exactCall<IN_COUNT, 2>(nlhs, nrhs, prhs, kNames);

    const count_t N = countArgument(args, IN_N);
    const double dt = scalarArgument(args, IN_DT);
    const double b = scalarArgument(args, IN_B);
    const double p = scalarArgument(args, IN_P);
    const count_t nPlay = countArgument(args, IN_NPLAY);
    checkIndexableCount(args, IN_NPLAY, nPlay);

    // Without samples nothing is read, and the state stays as it is.
    const bool samples = N >= 1;
    const double *r = arrayArgument(args, IN_R, samples ? nPlay : 0, "nPlay");
    const double *w = arrayArgument(args, IN_W, samples ? checkedSum(nPlay, 1, "nPlay + 1") : 0, "nPlay + 1");
    double *z = arrayArgument(args, IN_Z, samples ? nPlay : 0, "nPlay");
    const double *y = arrayArgument(args, IN_Y, N, "N");

    double *out = createResult(plhs, 1, N);
    double *advanced = stateToAdvance(nlhs, plhs, args, IN_Z, z);
    powcreep::compensateSamples(N, dt, r, w, b, p, nPlay, advanced, y, out);
}
