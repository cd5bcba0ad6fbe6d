// What the compensators' gateways share beyond the gateway frame: the two
// input limits of the modules that compensate within an actuator's range.
#ifndef TOOLBOX_COMPENSATORGATEWAY_HPP
#define TOOLBOX_COMPENSATORGATEWAY_HPP

#include "gateway.hpp"
#include "inputlimits.hpp"

namespace gateway {

// The limits from two scalar arguments: neither NaN, the lower not above
// the upper; either may be infinite.
inline InputLimits inputLimits(const Arguments &args, int lower, int upper)
{
    const double low = scalarArgument(args, lower), high = scalarArgument(args, upper);
    if (low != low) raise(kValueId, "Argument %d (%s) must be a number; got nan.", lower + 1, args.names[lower]);
    if (high != high) raise(kValueId, "Argument %d (%s) must be a number; got nan.", upper + 1, args.names[upper]);
    if (!(low <= high))
        raise(kValueId, "Argument %d (%s) must not exceed argument %d (%s); got %.17g and %.17g.", lower + 1,
              args.names[lower], upper + 1, args.names[upper], low, high);
    return InputLimits::within(low, high);
}

} // namespace gateway

#endif
