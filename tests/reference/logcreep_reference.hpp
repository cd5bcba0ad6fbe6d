// The log-creep kernels as the model states them, step by step and sample
// by sample, pow called once per decade and step: the reference that the
// tests compare the toolbox's kernels with, bit for bit.
//
// State vector (M = nPlay + nDec*nCreep doubles): play states first, then
// creep element k of decade d at position nPlay + d*nCreep + k.
#ifndef TOOLBOX_TESTS_LOGCREEP_REFERENCE_HPP
#define TOOLBOX_TESTS_LOGCREEP_REFERENCE_HPP

#include "counttype.hpp"
#include "play_reference.hpp"

#include <math.h>
#include <stdint.h>

namespace reference {
namespace logcreep {

// p if p <= q, else q: a NaN first operand yields q, a NaN second yields NaN.
inline double min(double p, double q)
{
    return p <= q ? p : q;
}
inline double max(double p, double q)
{
    return p >= q ? p : q;
}

// Dead zone of half-width a around zero, applied to s = v - x.
inline double deadZone(double s, double a)
{
    const double h = min(s + a, 0.0);
    return max(s - a, h);
}

// Rate of decade d: the product is formed first, then 1.0 divided by it.
inline double decadeRate(double d, double tau)
{
    return 1.0 / (pow(10.0, d) * tau);
}

inline void simulateStates(count_t N, double dt, const double *r, const double *a, count_t nDec, double tau,
                           count_t nPlay, count_t nCreep, const double *x0, const double *u, double *out)
{
    const count_t M = nCreep * nDec + nPlay;
    for (count_t p = 0; p < M; ++p) out[p] = x0[p];
    for (count_t j = 0; j + 1 < N; ++j) {
        const double v = u[j];
        double *column = out + j * M;
        double *next = column + M;
        for (count_t i = 0; i < nPlay; ++i) next[i] = forwardUpdate(column[i], r[i], v);
        for (count_t d = 0; d < nDec; ++d) {
            const double g = decadeRate(double(d), tau);
            if (nCreep >= 1) {
                const double q = g * dt;
                const count_t first = nPlay + d * nCreep;
                for (count_t k = 0; k < nCreep; ++k) {
                    const double x = column[first + k];
                    next[first + k] = deadZone(v - x, a[k]) * q + x;
                }
            }
        }
    }
}

inline void compensate(const double *r, const double *w, const double *c, count_t nPlay, count_t nCreep, count_t nDec,
                       const double *state, double *out, double y)
{
    double playSum = 0.0;
    for (count_t i = 0; i < nPlay; ++i) playSum = playSum + w[i + 1] * state[i];
    double creepSum = 0.0;
    for (count_t k = 0; k < nCreep; ++k) {
        double decadeSum = 0.0;
        for (count_t d = 0; d < nDec; ++d) decadeSum = decadeSum + state[nPlay + d * nCreep + k];
        creepSum = creepSum + decadeSum * c[k];
    }
    const double u0 = ((y - playSum) - creepSum) / w[0];
    const PushSums s = pushSums(r, w, state, nPlay, u0);
    *out = (((s.rUp + (y - s.zHold)) - s.rDown) - creepSum) / (s.wDown + (s.wUp + w[0]));
}

inline void updateState(double *state, const double *u, double dt, count_t nPlay, count_t nCreep, double nDec,
                        double tau, const double *r, const double *a)
{
    for (count_t i = 0; i < nPlay; ++i) compensatorUpdate(state[i], r[i], *u);
    for (int32_t d = 0; double(d) < nDec; ++d) {
        const double g = decadeRate(double(d), tau);
        for (count_t k = 0; k < nCreep; ++k) {
            const int32_t p = int32_t(nPlay) + d * int32_t(nCreep) + int32_t(k);
            const double x = state[p];
            state[p] = ((deadZone(*u - x, a[k]) * g) * dt) + x;
        }
    }
}

inline void compensateSamples(count_t N, double dt, const double *r, const double *a, const double *w, const double *c,
                              count_t nDec, double tau, count_t nPlay, count_t nCreep, double *state, const double *y,
                              double *out)
{
    for (count_t i = 0; i < N; ++i) {
        compensate(r, w, c, nPlay, nCreep, nDec, state, out + i, y[i]);
        updateState(state, out + i, dt, nPlay, nCreep, double(nDec), tau, r, a);
    }
}

} // namespace logcreep
} // namespace reference

#endif
