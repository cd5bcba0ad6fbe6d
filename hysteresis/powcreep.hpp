// Kernels of the power-creep model: a bank of play operators that all see
// the same input, whose states drift toward that input by one explicit
// Euler step of a power law, dz/dt = c*sgn(u - z)*(|u - z|/r)^p with the
// drift factor c = b/(p - 1). Plain functions over raw arrays and counts,
// free of any MEX type.
//
// State vector: nPlay doubles, position k holding the state of operator k,
// which is both its play output and the quantity that drifts. The model
// output for an input u is w[0]*u + sum over k of w[k+1]*z[k], formed from
// the states after the play update with u and before the drift.
#ifndef TOOLBOX_POWCREEP_HPP
#define TOOLBOX_POWCREEP_HPP

#include "counttype.hpp"
#include "libmpow.hpp"
#include "play.hpp"

#include <stdint.h>

namespace powcreep {

// Simulates N samples into out (nPlay rows, N columns, column-major;
// N >= 1). Column j holds the play outputs for u[j] (j <= N-2); the last
// column holds the states drifted by step N-2, so u[N-1] is never read.
inline void eulerC(count_t N, double dt, const double *r, double b, double p, count_t nPlay,
                   const double *x0, const double *u, double *out)
{
    const double c = b / (p - 1.0);
    for (count_t k = 0; k < nPlay; ++k) out[k] = x0[k];
    // Without operators the steps change nothing; skipping them keeps a
    // huge N from spinning through empty iterations.
    if (nPlay == 0) return;
    const double step = dt * c;
    for (count_t j = 0; j + 1 < N; ++j) {
        const double v = u[j];
        double *column = out + j * nPlay;
        double *next = column + nPlay;
        for (count_t k = 0; k < nPlay; ++k) {
            const double z = play::forwardUpdate(column[k], r[k], v);
            const double d = v - z;
            if (d >= 0)
                next[k] = pow(d / r[k], p) * step + z;
            else
                next[k] = z - pow((z - v) / r[k], p) * step;
        }
    }
}

// Writes to *out the input that gives the output y from the states z, in
// one pass: the first guess (the input if no operator moved) fixes which
// operators are pushed up, pushed down or held; with the classes fixed the
// output is affine in the input, and the result solves it for y.
inline void compensate(const double *r, const double *w, count_t nPlay, const double *z, double *out,
                       double y)
{
    double Rup = 0.0, Wup = 0.0, Rdown = 0.0, Wdown = 0.0, Zhold = 0.0;
    if (nPlay != 0) {
        double S = 0.0;
        for (count_t k = 0; k < nPlay; ++k) S += w[k + 1] * z[k];
        const double u0 = (y - S) / w[0];
        for (count_t k = 0; k < nPlay; ++k) {
            switch (play::compensatorPush(z[k], r[k], u0)) {
            case play::Push::up:
                Rup += r[k] * w[k + 1];
                Wup += w[k + 1];
                break;
            case play::Push::down:
                Rdown += r[k] * w[k + 1];
                Wdown += w[k + 1];
                break;
            case play::Push::none:
                Zhold += z[k] * w[k + 1];
                break;
            }
        }
    }
    *out = ((Rup + (y - Zhold)) - Rdown) / (Wdown + (Wup + w[0]));
}

// Advances the states z in place by one sample with the input *u: every
// play update first, then every drift. *u is read at each use. Operators
// are indexed with a signed 32-bit integer: nPlay must fit int32_t.
inline void updateState(double *z, const double *u, double dt, count_t nPlay, double b, double p,
                        const double *r)
{
    const double c = b / (p - 1.0);
    const int32_t n = int32_t(nPlay);
    for (int32_t k = 0; k < n; ++k) play::compensatorUpdate(z[k], r[k], *u);
    for (int32_t k = 0; k < n; ++k) {
        const double f = (*u - z[k]) / r[k];
        const double g = f >= 0 ? pow(f, p) * c : pow((z[k] - *u) / r[k], p) * -c;
        z[k] = g * dt + z[k];
    }
}

// Compensates the N desired outputs y into out, sample by sample, leaving
// in z the state after the last sample.
inline void compensateSamples(count_t N, double dt, const double *r, const double *w, double b, double p,
                              count_t nPlay, double *z, const double *y, double *out)
{
    for (count_t i = 0; i < N; ++i) {
        compensate(r, w, nPlay, z, out + i, y[i]);
        updateState(z, out + i, dt, nPlay, b, p, r);
    }
}

} // namespace powcreep

#endif
