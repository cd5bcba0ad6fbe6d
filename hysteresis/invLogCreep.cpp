// [U, S] = invLogCreep(N, dt, r, a, w, c, nDec, tau, nPlay, nCreep, state, y)
// Feed-forward compensation of the log-creep model: the 1-by-N inputs that
// make the model output y from its present state. The new state is the
// second result; with one result the state argument is advanced in place,
// so a later call continues from it either way.
#include "mex.h"
#include "symbolversions.hpp"
#include "logcreepgateway.hpp"

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    logCreepCompensatorGateway(false, nlhs, plhs, nrhs, prhs);
}
