// What the log-creep gateways share: the model's counts and time constant
// with the state length they give, and the whole gateway of the two
// compensators, invLogCreep and invLogCreepLimited, which take the same
// arguments but for the input limits of the second.
#ifndef TOOLBOX_LOGCREEPGATEWAY_HPP
#define TOOLBOX_LOGCREEPGATEWAY_HPP

#include "compensatorgateway.hpp"
#include "gateway.hpp"
#include "logcreep.hpp"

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
    enum {
        IN_N,
        IN_DT,
        IN_R,
        IN_A,
        IN_W,
        IN_C,
        IN_NDEC,
        IN_TAU,
        IN_NPLAY,
        IN_NCREEP,
        IN_STATE,
        IN_Y,
        IN_UMIN,
        IN_UMAX
    };
    static const char *const names[] = {"N",   "dt",    "r",      "a",     "w", "c",    "nDec",
                                        "tau", "nPlay", "nCreep", "state", "y", "uMin", "uMax"};
    static_assert(sizeof names / sizeof names[0] == IN_UMAX + 1, "one name per argument position");
    checkCallCounts(nlhs, nrhs, limited ? IN_UMAX + 1 : IN_Y + 1, limited ? 2 : 1, 2);
    const Arguments args = {prhs, names};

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
    const InputLimits limits = limited ? inputLimits(args, IN_UMIN, IN_UMAX) : InputLimits::none();

    double *u = createResult(plhs, 1, N);
    double *advanced = stateToAdvance(nlhs, plhs, args, IN_STATE, state);
    logcreep::compensateWithin(limits, N, dt, r, a, w, c, logcreep::creepDecades(nDec, nCreep), tau, nPlay, nCreep,
                               advanced, y, u);
}

#endif
