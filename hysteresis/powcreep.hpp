// Kernels of the power-creep model: a bank of play operators that all see
// the same input, whose states drift toward that input by one explicit
// Euler step of a power law, dz/dt = c*sgn(u - z)*(|u - z|/r)^p with the
// drift factor c = b/(p - 1). Plain functions over raw arrays and counts,
// free of any MEX type.
//
// State vector: nPlay doubles, position k holding the state of operator k,
// which is both its play output and the quantity that drifts.
#ifndef TOOLBOX_POWCREEP_HPP
#define TOOLBOX_POWCREEP_HPP

#include "counttype.hpp"
#include "libmpow.hpp"
#include "play.hpp"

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

} // namespace powcreep

#endif
