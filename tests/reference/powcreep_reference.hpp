// The power-creep kernels as the model states them, step by step and
// sample by sample: the reference that the tests compare the toolbox's
// kernels with, bit for bit.
//
// State vector: nPlay doubles, position k holding the state of operator k.
#ifndef TOOLBOX_TESTS_POWCREEP_REFERENCE_HPP
#define TOOLBOX_TESTS_POWCREEP_REFERENCE_HPP

#include "counttype.hpp"
#include "play_reference.hpp"

#include <math.h>
#include <stdint.h>

namespace reference {
namespace powcreep {

// Column j of out is both record and working state: the play update rewrites it in place, then its
// drifted values start column j + 1. The last column is therefore drifted but not played, and
// u[N-1] is never read.
inline void simulateStates(count_t N, double dt, const double *r, double b, double p, count_t nPlay, const double *x0,
                           const double *u, double *out)
{
    const double c = b / (p - 1.0);
    for (count_t k = 0; k < nPlay; ++k) out[k] = x0[k];
    if (nPlay == 0) return;
    const double step = dt * c;
    for (count_t j = 0; j + 1 < N; ++j) {
        const double v = u[j];
        double *column = out + j * nPlay;
        double *next = column + nPlay;
        for (count_t k = 0; k < nPlay; ++k) {
            // With r = 1, z = 0, v = 0.5 and step = 10, p = 2, the drift is 0.25 * 10 and next
            // becomes 2.5.
            const double z = forwardUpdate(column[k], r[k], v);
            const double d = v - z;
            // Each branch gives pow a non-negative base, since a negative one with a fractional p
            // yields NaN.
            if (d >= 0)
                next[k] = pow(d / r[k], p) * step + z;
            else
                next[k] = z - pow((z - v) / r[k], p) * step;
        }
    }
}

// Inverts in one pass: u0 assumes no operator moves, and its push classes fix the linear equation
// solved for the output. With w = {1, 1}, r = 1, z = 0, y = 3: u0 = 3 pushes up, giving (1 + 3) /
// 2 = 2.
inline void compensate(const double *r, const double *w, count_t nPlay, const double *z, double *out, double y)
{
    PushSums s;
    if (nPlay != 0) {
        double S = 0.0;
        for (count_t k = 0; k < nPlay; ++k) S = S + w[k + 1] * z[k];
        const double u0 = (y - S) / w[0];
        s = pushSums(r, w, z, nPlay, u0);
    }
    *out = ((s.rUp + (y - s.zHold)) - s.rDown) / (s.wDown + (s.wUp + w[0]));
}

inline void updateState(double *z, const double *u, double dt, count_t nPlay, double b, double p, const double *r)
{
    const double c = b / (p - 1.0);
    const int32_t n = int32_t(nPlay);
    for (int32_t k = 0; k < n; ++k) compensatorUpdate(z[k], r[k], *u);
    for (int32_t k = 0; k < n; ++k) {
        const double f = (*u - z[k]) / r[k];
        // Multiplies by c here and dt afterwards; simulateStates forms dt * c first, which can
        // round differently.
        const double g = f >= 0 ? pow(f, p) * c : pow((z[k] - *u) / r[k], p) * -c;
        z[k] = g * dt + z[k];
    }
}

inline void compensateSamples(count_t N, double dt, const double *r, const double *w, double b, double p, count_t nPlay,
                              double *z, const double *y, double *out)
{
    for (count_t i = 0; i < N; ++i) {
        // Must precede updateState, which needs out[i] as its input and overwrites the z read
        // here.
        compensate(r, w, nPlay, z, out + i, y[i]);
        updateState(z, out + i, dt, nPlay, b, p, r);
    }
}

} // namespace powcreep
} // namespace reference

#endif
