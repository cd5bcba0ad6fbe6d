// [U, S] = invPowCreepLimited(N, dt, r, w, b, p, nPlay, z, y, uMin, uMax)
// Feed-forward compensation of the power-creep model within an actuator's
// input range: invPowCreep's inputs, each clamped to [uMin, uMax] (a NaN one
// replaced by the safe input, 0 clamped into the range), and the state S
// advanced with the inputs returned. The state argument is never changed.
#include "mex.h"
#include "symbolversions.hpp"
#include "powcreepgateway.hpp"

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    powCreepCompensatorGateway(true, nlhs, plhs, nrhs, prhs);
}
