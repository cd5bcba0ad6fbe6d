// The play operator as the model states it, step by step: the reference
// that the tests compare the toolbox's kernels with.
#ifndef TOOLBOX_TESTS_PLAY_REFERENCE_HPP
#define TOOLBOX_TESTS_PLAY_REFERENCE_HPP

#include "counttype.hpp"

namespace reference {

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

// Compensator comparisons: non-strict, so e = +-r counts as pushed.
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

// The five sums of the one-pass inversion: each operator classified
// against the first guess u0, each sum accumulated from +0.0 in
// increasing index over its class.
struct PushSums {
    double rUp = 0.0, wUp = 0.0, rDown = 0.0, wDown = 0.0, zHold = 0.0;
};

inline PushSums pushSums(const double *r, const double *w, const double *z, count_t nPlay, double u0)
{
    PushSums s;
    for (count_t i = 0; i < nPlay; ++i) {
        switch (compensatorPush(z[i], r[i], u0)) {
        case Push::up:
            s.rUp = s.rUp + r[i] * w[i + 1];
            s.wUp = s.wUp + w[i + 1];
            break;
        case Push::down:
            s.rDown = s.rDown + r[i] * w[i + 1];
            s.wDown = s.wDown + w[i + 1];
            break;
        case Push::none: s.zHold = s.zHold + z[i] * w[i + 1]; break;
        }
    }
    return s;
}

} // namespace reference

#endif
