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

enum class Push { up, down, none };

// Compensator comparisons: non-strict, so e = +-r counts as pushed. The
// one-pass inversion classifies with them, and the update moves by them.
inline Push compensatorPush(double z, double r, double u)
{
    const double e = u - z;
    if (e >= r) return Push::up;
    if (e <= -r) return Push::down;
    return Push::none;
}

// Compensator variant, in place.
inline void compensatorUpdate(double &z, double r, double u)
{
    switch (compensatorPush(z, r, u)) {
    case Push::up: z = u - r; break;
    case Push::down: z = u + r; break;
    case Push::none: break;
    }
}

} // namespace play

#endif
