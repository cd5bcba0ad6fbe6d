// What the log-creep gateways share: the model's counts and time constant
// with the state length they give, and the whole gateway of the two
// compensators, invLogCreep and invLogCreepLimited, which take the same
// arguments but for the input limits of the second.
#ifndef TOOLBOX_LOGCREEPGATEWAY_HPP
#define TOOLBOX_LOGCREEPGATEWAY_HPP

#include "compensatorgateway.hpp"
#include "gateway.hpp"
#include "logcreep.hpp"
#include "signatures.hpp"

struct LogCreepCounts {
    count_t nDec;
    double tau;
    count_t nPlay, nCreep;
    count_t stateLength; // M = nPlay + nDec*nCreep
};

// Reads the arguments at the given positions, in this order (the order of
// every log-creep module's argument list), and refuses a state length that
// does not fit count_t.
inline LogCreepCounts logCreepCounts(const gateway::Arguments &args, int nDec, int tau, int nPlay, int nCreep)
{
    using namespace gateway;
    LogCreepCounts m;
    m.nDec = countArgument(args, nDec);
    m.tau = scalarArgument(args, tau);
    m.nPlay = countArgument(args, nPlay);
    m.nCreep = countArgument(args, nCreep);
    m.stateLength =
        checkedSum(checkedProduct(m.nCreep, m.nDec, "nCreep*nDec"), m.nPlay, "The state length nPlay + nDec*nCreep");
    return m;
}

// [U, S] = invLogCreep(N, dt, r, a, w, c, nDec, tau, nPlay, nCreep, state, y)
// with one or two results (with one, state is advanced in place), or
// [U, S] = invLogCreepLimited(..., state, y, uMin, uMax) with two.
inline void logCreepCompensatorGateway(bool limited, int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    using namespace gateway;
    // The limited module's positions hold the plain one's.
    namespace in = signature::invLogCreepLimited;
    const Arguments args = limited ? callArguments(nlhs, nrhs, prhs, in::kSignature)
                                   : callArguments(nlhs, nrhs, prhs, signature::invLogCreep::kSignature);

    const count_t N = countArgument(args, in::N);
    const double dt = scalarArgument(args, in::DT);
    const auto [nDec, tau, nPlay, nCreep, M] = logCreepCounts(args, in::NDEC, in::TAU, in::NPLAY, in::NCREEP);
    checkIndexable(M, "The state length nPlay + nDec*nCreep");
    const count_t weights = checkedSum(nPlay, 1, "nPlay + 1");

    // With no samples nothing is read.
    const bool samples = N >= 1;
    const double *r = arrayArgument(args, in::R, samples ? nPlay : 0, "nPlay");
    const double *a = arrayArgument(args, in::A, samples && nDec >= 1 ? nCreep : 0, "nCreep");
    const double *w = arrayArgument(args, in::W, samples ? weights : 0, "nPlay + 1");
    const double *c = arrayArgument(args, in::C, samples ? nCreep : 0, "nCreep");
    double *state = arrayArgument(args, in::STATE, samples ? M : 0, "nPlay + nDec*nCreep");
    const double *y = arrayArgument(args, in::Y, N, "N");
    const InputLimits limits = limited ? inputLimits(args, in::UMIN, in::UMAX) : InputLimits::none();

    double *u = createResult(plhs, 1, N);
    double *advanced = stateToAdvance(nlhs, plhs, args, in::STATE, state);
    logcreep::compensateWithin(limits, N, dt, r, a, w, c, logcreep::creepDecades(nDec, nCreep), tau, nPlay, nCreep,
                               advanced, y, u);
}

#endif
