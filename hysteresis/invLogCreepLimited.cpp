// [U, S] = invLogCreepLimited(N, dt, r, a, w, c, nDec, tau, nPlay, nCreep, state, y, uMin, uMax)
// Feed-forward compensation of the log-creep model within an actuator's
// input range: invLogCreep's inputs, each clamped to [uMin, uMax] (a NaN one
// replaced by the safe input, 0 clamped into the range), and the state S
// advanced with the inputs returned. The state argument is never changed.
#include "mex.h"
#include "symbolversions.hpp"
#include "logcreepgateway.hpp"

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    logCreepCompensatorGateway(true, nlhs, plhs, nrhs, prhs);
}
