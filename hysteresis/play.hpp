// The play operator (backlash) updates shared by the hysteresis modules.
// -r is r with its sign bit flipped; a comparison with NaN is false, so a
// NaN input, state or threshold leaves the operator where it is.
#ifndef TOOLBOX_PLAY_HPP
#define TOOLBOX_PLAY_HPP

namespace play {

// Simulator variant: strict comparisons, so e = +-r leaves the operator
// unmoved. A moved state is written back into z; returns the new state.
inline double forwardUpdate(double &z, double r, double v)
{
    const double e = v - z;
    if (e > r)
        z = v - r;
    else if (e < -r)
        z = v + r;
    return z;
}

// Compensator variant: non-strict comparisons, in place.
inline void compensatorUpdate(double &z, double r, double u)
{
    const double e = u - z;
    if (e >= r)
        z = u - r;
    else if (e <= -r)
        z = u + r;
}

} // namespace play

#endif
