// The whole gateway of the two power-creep compensators, invPowCreep and
// invPowCreepLimited, which take the same arguments but for the input
// limits of the second.
#ifndef TOOLBOX_POWCREEPGATEWAY_HPP
#define TOOLBOX_POWCREEPGATEWAY_HPP

#include "compensatorgateway.hpp"
#include "gateway.hpp"
#include "powcreep.hpp"
#include "signatures.hpp"

// [U, S] = invPowCreep(N, dt, r, w, b, p, nPlay, z, y) with one or two
// results (with one, z is advanced in place), or
// [U, S] = invPowCreepLimited(..., z, y, uMin, uMax) with two.
inline void powCreepCompensatorGateway(bool limited, int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    using namespace gateway;
    // The limited module's positions hold the plain one's.
    namespace in = signature::invPowCreepLimited;
    const Arguments args = limited ? callArguments(nlhs, nrhs, prhs, in::kSignature)
                                   : callArguments(nlhs, nrhs, prhs, signature::invPowCreep::kSignature);

    const count_t N = countArgument(args, in::N);
    const double dt = scalarArgument(args, in::DT);
    const double b = scalarArgument(args, in::B);
    const double p = scalarArgument(args, in::P);
    const count_t nPlay = countArgument(args, in::NPLAY);
    checkIndexableCount(args, in::NPLAY, nPlay);

    // Without samples nothing is read, and the state stays as it is.
    const bool samples = N >= 1;
    const double *r = arrayArgument(args, in::R, samples ? nPlay : 0, "nPlay");
    const double *w = arrayArgument(args, in::W, samples ? checkedSum(nPlay, 1, "nPlay + 1") : 0, "nPlay + 1");
    double *z = arrayArgument(args, in::Z, samples ? nPlay : 0, "nPlay");
    const double *y = arrayArgument(args, in::Y, N, "N");
    const InputLimits limits = limited ? inputLimits(args, in::UMIN, in::UMAX) : InputLimits::none();

    double *out = createResult(plhs, 1, N);
    double *advanced = stateToAdvance(nlhs, plhs, args, in::Z, z);
    powcreep::compensateWithin(limits, N, dt, r, w, b, p, nPlay, advanced, y, out);
}

#endif
