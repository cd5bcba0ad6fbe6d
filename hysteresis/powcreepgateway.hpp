// The whole gateway of the two power-creep compensators, invPowCreep and
// invPowCreepLimited, which take the same arguments but for the input
// limits of the second.
#ifndef TOOLBOX_POWCREEPGATEWAY_HPP
#define TOOLBOX_POWCREEPGATEWAY_HPP

#include "compensatorgateway.hpp"
#include "gateway.hpp"
#include "powcreep.hpp"

// [U, S] = invPowCreep(N, dt, r, w, b, p, nPlay, z, y) with one or two
// results (with one, z is advanced in place), or
// [U, S] = invPowCreepLimited(..., z, y, uMin, uMax) with two.
inline void powCreepCompensatorGateway(bool limited, int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    using namespace gateway;
    enum { IN_N, IN_DT, IN_R, IN_W, IN_B, IN_P, IN_NPLAY, IN_Z, IN_Y, IN_UMIN, IN_UMAX };
    static const char *const names[] = {"N", "dt", "r", "w", "b", "p", "nPlay", "z", "y", "uMin", "uMax"};
    static_assert(sizeof names / sizeof names[0] == IN_UMAX + 1, "one name per argument position");
    checkCallCounts(nlhs, nrhs, limited ? IN_UMAX + 1 : IN_Y + 1, limited ? 2 : 1, 2);
    const Arguments args = {prhs, names};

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
    const InputLimits limits = limited ? inputLimits(args, IN_UMIN, IN_UMAX) : InputLimits::none();

    double *out = createResult(plhs, 1, N);
    double *advanced = stateToAdvance(nlhs, plhs, args, IN_Z, z);
    powcreep::compensateWithin(limits, N, dt, r, w, b, p, nPlay, advanced, y, out);
}

#endif
