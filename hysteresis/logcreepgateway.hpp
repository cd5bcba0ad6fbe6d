// What both log-creep gateways read alike: the model's counts and time
// constant, and the state length they give.
#ifndef TOOLBOX_LOGCREEPGATEWAY_HPP
#define TOOLBOX_LOGCREEPGATEWAY_HPP

#include "gateway.hpp"

struct LogCreepCounts {
    count_t nDec;
    double tau;
    count_t nPlay, nCreep;
    count_t stateLength; // M = nPlay + nDec*nCreep
};

// Reads the arguments at the given positions, in this order (the order of
// both modules' argument lists), and refuses a state length that does not
// fit count_t.
inline LogCreepCounts logCreepCounts(const gateway::Arguments &args, int nDec, int tau, int nPlay, int nCreep)
{
    using namespace gateway;
    LogCreepCounts m;
    m.nDec = countArgument(args, nDec);
    m.tau = scalarArgument(args, tau);
    m.nPlay = countArgument(args, nPlay);
    m.nCreep = countArgument(args, nCreep);
    m.stateLength = checkedSum(checkedProduct(m.nCreep, m.nDec, "nCreep*nDec"), m.nPlay,
                               "The state length nPlay + nDec*nCreep");
    return m;
}

#endif
