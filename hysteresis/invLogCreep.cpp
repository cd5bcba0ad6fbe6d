// [U, S] = invLogCreep(N, dt, r, a, w, c, nDec, tau, nPlay, nCreep, state, y)
// Feed-forward compensation of the log-creep model: the 1-by-N inputs that
// make the model output y from its present state. The new state is the
// second result; with one result the state argument is advanced in place,
// so a later call continues from it either way.
#include "mex.h"
#include "gateway.hpp"
#include "logcreep.hpp"
#include "logcreepgateway.hpp"

namespace {
enum { IN_N, IN_DT, IN_R, IN_A, IN_W, IN_C, IN_NDEC, IN_TAU, IN_NPLAY, IN_NCREEP, IN_STATE, IN_Y, IN_COUNT };
const char *const kNames[] = {"N",   "dt",    "r",      "a",     "w",     "c",
                                      "nDec", "tau", "nPlay", "nCreep", "state", "y"};
} // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    using namespace gateway;
    const Arguments args = exactCall<IN_COUNT, 2>(nlhs, nrhs, prhs, kNames);

    const count_t N = countArgument(args, IN_N);
    const double dt = scalarArgument(args, IN_DT);
    const auto [nDec, tau, nPlay, nCreep, M] = logCreepCounts(args, IN_NDEC, IN_TAU, IN_NPLAY, IN_NCREEP);
    checkIndexable(M, "The state length nPlay + nDec*nCreep");
    const count_t weights = checkedSum(nPlay, 1, "nPlay + 1");

    // With no samples nothing is read.
    const bool samples = N >= 1;
    const double *r = arrayArgument(args, IN_R, samples ? nPlay : 0, "nPlay");
    const double *a = arrayArgument(args, IN_A, samples && nDec >= 1 ? nCreep : 0, "nCreep");
    const double *w = arrayArgument(args, IN_W, samples ? weights : 0, "nPlay + 1");
    const double *c = arrayArgument(args, IN_C, samples ? nCreep : 0, "nCreep");
    double *state = arrayArgument(args, IN_STATE, samples ? M : 0, "nPlay + nDec*nCreep");
    const double *y = arrayArgument(args, IN_Y, N, "N");

    double *u = createResult(plhs, 1, N);
    double *advanced = stateToAdvance(nlhs, plhs, args, IN_STATE, state);
    logcreep::compensateSamples(N, dt, r, a, w, c, logcreep::creepDecades(nDec, nCreep), tau, nPlay, nCreep,
                                advanced, y, u);
}
