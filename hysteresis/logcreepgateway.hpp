// What both log-creep gateways derive from their counts.
#ifndef TOOLBOX_LOGCREEPGATEWAY_HPP
#define TOOLBOX_LOGCREEPGATEWAY_HPP

#include "gateway.hpp"

// The state length M = nPlay + nDec*nCreep, which sizes the simulator's
// result and the compensator's state; refused when it does not fit count_t.
inline count_t logCreepStateLength(count_t nPlay, count_t nDec, count_t nCreep)
{
    using namespace gateway;
    return checkedSum(checkedProduct(nCreep, nDec, "nCreep*nDec"), nPlay, "The state length nPlay + nDec*nCreep");
}

#endif
