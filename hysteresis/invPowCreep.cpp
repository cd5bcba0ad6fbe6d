// [U, S] = invPowCreep(N, dt, r, w, b, p, nPlay, z, y)
// Feed-forward compensation of the power-creep model: the 1-by-N inputs
// that make the model produce the outputs y, starting from the state z.
// The state after the last sample is the second result; with one result it
// is written into z instead.
#include "mex.h"
#include "symbolversions.hpp"
#include "powcreepgateway.hpp"

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    powCreepCompensatorGateway(false, nlhs, plhs, nrhs, prhs);
}
