// Kernels of the log-creep model: play operators plus creep elements with a
// dead zone, grouped in decades whose rates are spaced by powers of ten.
// Plain functions over raw arrays and counts, free of any MEX type.
//
// State vector (M = nPlay + nDec*nCreep doubles): play states first, then
// creep element k of decade d at position nPlay + d*nCreep + k.
#ifndef TOOLBOX_LOGCREEP_HPP
#define TOOLBOX_LOGCREEP_HPP

#include "counttype.hpp"
#include "libmpow.hpp"
#include "play.hpp"

#include <stdint.h>

namespace logcreep {

// p if p <= q, else q: a NaN first operand yields q, a NaN second yields NaN.
inline double min(double p, double q) { return p <= q ? p : q; }
inline double max(double p, double q) { return p >= q ? p : q; }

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

// Decades without creep elements hold no state; looping over them changes
// no value, so gateways pass 0 then and a huge nDec cannot keep a call busy.
inline count_t creepDecades(count_t nDec, count_t nCreep) { return nCreep == 0 ? 0 : nDec; }

// Simulates N samples into out (M rows, N columns, column-major; N >= 1).
// Column j pairs the play states after input u[j] with the creep states
// before step j; the last column repeats the play states of the one before.
inline void eulerC(count_t N, double dt, const double *r, const double *a, count_t nDec,
                   double tau, count_t nPlay, count_t nCreep, const double *x0,
                   const double *u, double *out)
{
    const count_t M = nCreep * nDec + nPlay;
    for (count_t p = 0; p < M; ++p) out[p] = x0[p];
    for (count_t j = 0; j + 1 < N; ++j) {
        const double v = u[j];
        double *column = out + j * M;
        double *next = column + M;
        for (count_t i = 0; i < nPlay; ++i) next[i] = play::forwardUpdate(column[i], r[i], v);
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

// The input that makes the model output y from the present state: the
// first guess assumes no play operator moves, classifies each operator
// against it (non-strict), and solves the output map for those classes.
inline void compensate(const double *r, const double *w, const double *c, count_t nPlay,
                       count_t nCreep, count_t nDec, const double *state, double *out, double y)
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

    double rUp = 0.0, wUp = 0.0, rDown = 0.0, wDown = 0.0, zHold = 0.0;
    for (count_t i = 0; i < nPlay; ++i) {
        switch (play::compensatorPush(state[i], r[i], u0)) {
        case play::Push::up:
            rUp = rUp + r[i] * w[i + 1];
            wUp = wUp + w[i + 1];
            break;
        case play::Push::down:
            rDown = rDown + r[i] * w[i + 1];
            wDown = wDown + w[i + 1];
            break;
        case play::Push::none:
            zHold = zHold + state[i] * w[i + 1];
            break;
        }
    }
    *out = (((rUp + (y - zHold)) - rDown) - creepSum) / (wDown + (wUp + w[0]));
}

// Advances the state in place by one sample driven by *u: play operators
// (non-strict), then one Euler step of every creep element, multiplied as
// (D*g)*dt. Positions are signed 32-bit, so the state length must fit.
inline void updateState(double *state, const double *u, double dt, count_t nPlay, count_t nCreep,
                        double nDec, double tau, const double *r, const double *a)
{
    for (count_t i = 0; i < nPlay; ++i) play::compensatorUpdate(state[i], r[i], *u);
    for (int32_t d = 0; double(d) < nDec; ++d) {
        const double g = decadeRate(double(d), tau);
        for (count_t k = 0; k < nCreep; ++k) {
            const int32_t p = int32_t(nPlay) + d * int32_t(nCreep) + int32_t(k);
            const double x = state[p];
            state[p] = ((deadZone(*u - x, a[k]) * g) * dt) + x;
        }
    }
}

// Compensates the N desired outputs y into out, sample by sample, leaving
// in state the state after the last sample.
inline void compensateSamples(count_t N, double dt, const double *r, const double *a, const double *w,
                              const double *c, count_t nDec, double tau, count_t nPlay, count_t nCreep,
                              double *state, const double *y, double *out)
{
    for (count_t i = 0; i < N; ++i) {
        compensate(r, w, c, nPlay, nCreep, nDec, state, out + i, y[i]);
        updateState(state, out + i, dt, nPlay, nCreep, double(nDec), tau, r, a);
    }
}

} // namespace logcreep

#endif
