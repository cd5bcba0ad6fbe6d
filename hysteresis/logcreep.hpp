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

} // namespace logcreep

#endif
