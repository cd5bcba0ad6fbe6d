// Kernels of the log-creep model: play operators plus creep elements with a
// dead zone, grouped in decades whose rates are spaced by powers of ten.
// Plain functions over raw arrays and counts, free of any MEX type.
//
// State vector (M = nPlay + nDec*nCreep doubles): play states first, then
// creep element k of decade d at position nPlay + d*nCreep + k.
//
// The rate of a decade depends on d and tau alone, so each call forms it
// once per decade, not once per step; a caller that steps one sample at a
// time can form the rates, and the simulator's row constants, once
// (DecadeRates, simulatorRowConstants) and pass them to each step
// (Compensator, SimulatorSteps). Every row of the state is its own
// recurrence, so the rows of a step run in lanes (simd.hpp); the path is
// the fastest the processor has unless the caller names one, and every
// path gives the same bits.
#ifndef TOOLBOX_LOGCREEP_HPP
#define TOOLBOX_LOGCREEP_HPP

#include "counttype.hpp"
#include "inputlimits.hpp"
#include "play.hpp"
#include "simd.hpp"

#include <math.h>

namespace logcreep {

// Dead zone of half-width a around zero, applied to s = v - x: the model's
// max(s - a, min(s + a, 0)), its min p <= q ? p : q and its max
// p >= q ? p : q (a NaN first operand yields the second), formed with
// p < q ? p : q and p > q ? p : q, the processors' own min and max, one
// instruction each. The two agree except where p and q are zeros of
// opposite signs; the dead zone then differs in the sign of its zero
// alone, for s = -0.0 and a = +0.0, and s = v - x is -0.0 only for
// x = +0.0, where each step D*q + x and (D*g)*dt + x gives the same bits
// from either zero.
template <class V>
TOOLBOX_LANES V deadZone(const V &s, const V &a)
{
    const V p = s + a, q = V{};
    const V h = p < q ? p : q;
    const V below = s - a;
    return below > h ? below : h;
}

// pow(10, d) for d = 0 ... 22 is 10^d exactly: a double holds it, and a pow
// that errs by less than one unit in the last place must return it (the
// kernel tests check glibc's and mingw-w64's). Larger powers are rounded by
// the platform's pow.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline double powerOfTen(count_t d)
{
    return d < count_t(sizeof kExactPowersOfTen / sizeof kExactPowersOfTen[0]) ? kExactPowersOfTen[d]
                                                                               : pow(10.0, double(d));
}

// Rate of decade d: the product is formed first, then 1.0 divided by it.
inline double decadeRate(count_t d, double tau)
{
    return 1.0 / (powerOfTen(d) * tau);
}

// Decades without creep elements hold no state; looping over them changes
// no value, so gateways pass 0 then and a huge nDec cannot keep a call busy.
inline count_t creepDecades(count_t nDec, count_t nCreep)
{
    return nCreep == 0 ? 0 : nDec;
}

// Play rows of a simulator step: the states in column become the moved
// ones, which next receives too.
template <class V>
struct ForwardRows {
    static TOOLBOX_LANES void at(count_t i, double *column, double *next, const double *r, double v)
    {
        const V z = play::forwardUpdate(simd::load<V>(column + i), simd::load<V>(r + i), v);
        simd::store(column + i, z);
        simd::store(next + i, z);
    }
};

// Creep rows of a simulator step, numbered t = d*nCreep + k from the first
// creep position on: x' = D*q + x with q = g(d)*dt, threshold and factor
// of each row cached in aRow and qRow.
template <class V>
struct ForwardCreepRows {
    static TOOLBOX_LANES void at(count_t t, const double *column, double *next, const double *aRow, const double *qRow,
                                 double v)
    {
        const V x = simd::load<V>(column + t);
        simd::store(next + t, deadZone(v - x, simd::load<V>(aRow + t)) * simd::load<V>(qRow + t) + x);
    }
};

// One simulator step of the rows of a state: the play rows (forward
// update) in column and next, creep rows creepFirst ... creepFirst +
// creepRows - 1 from column into next, with the constants of each creep
// row in aRow and qRow. column and next may be the same state, stepped in
// place.
template <class V>
TOOLBOX_LANES void forwardStep(double *column, double *next, count_t playRows, const double *r, count_t creepFirst,
                               count_t creepRows, const double *aRow, const double *qRow, double v)
{
    simd::overRows<ForwardRows, V>(playRows, column, next, r, v);
    simd::overRows<ForwardCreepRows, V>(creepRows, column + creepFirst, next + creepFirst, aRow, qRow, v);
}

// The simulator caches a[k] and q = g(d)*dt for a block of up to kRowBlock
// creep rows on the stack, so that the rows of a block run as one stretch
// of lanes, across the decades; each further block steps through the
// samples on its own, every row being its own recurrence.
constexpr count_t kRowBlock = 256;

// The constants of creep rows first ... first + n - 1 (n >= 1).
inline void simulatorRowConstants(count_t first, count_t n, count_t nCreep, const double *a, double tau, double dt,
                                  double *aRow, double *qRow)
{
    count_t d = first / nCreep, k = first % nCreep;
    double q = decadeRate(d, tau) * dt;
    for (count_t t = 0; t < n; ++t) {
        aRow[t] = a[k];
        qRow[t] = q;
        if (++k == nCreep && t + 1 < n) {
            k = 0;
            q = decadeRate(++d, tau) * dt;
        }
    }
}

template <class V>
struct Simulator {
    static TOOLBOX_LANES void run(count_t N, double dt, const double *r, const double *a, count_t nDec, double tau,
                                  count_t nPlay, count_t nCreep, const double *x0, const double *u, double *out)
    {
        const count_t creepRows = nCreep * nDec, M = creepRows + nPlay;
        for (count_t p = 0; p < M; ++p) out[p] = x0[p];
        // r and a are read only when there is a step; without rows a step
        // changes nothing.
        if (N < 2 || M == 0) return;
        double aRow[kRowBlock], qRow[kRowBlock];
        // The play rows step with the first block.
        for (count_t first = 0; first == 0 || first < creepRows; first += kRowBlock) {
            const count_t n = creepRows - first < kRowBlock ? creepRows - first : kRowBlock;
            if (n != 0) simulatorRowConstants(first, n, nCreep, a, tau, dt, aRow, qRow);
            const count_t playRows = first == 0 ? nPlay : 0;
            for (count_t j = 0; j + 1 < N; ++j) {
                double *column = out + j * M;
                forwardStep<V>(column, column + M, playRows, r, nPlay + first, n, aRow, qRow, u[j]);
            }
        }
    }
};

// Simulates N samples into out (M rows, N columns, column-major; N >= 1).
// Column j pairs the play states after input u[j] with the creep states
// before step j; the last column repeats the play states of the one before.
inline void simulateStates(count_t N, double dt, const double *r, const double *a, count_t nDec, double tau,
                           count_t nPlay, count_t nCreep, const double *x0, const double *u, double *out,
                           simd::Path path = simd::fastestPath())
{
    simd::run<Simulator>(path, N, dt, r, a, nDec, tau, nPlay, nCreep, x0, u, out);
}

// The compensator, called one sample at a time too, forms only the rates
// of up to kDecadeBlock decades per call, on the stack; those of any further
// decade are formed again at every step.
constexpr count_t kDecadeBlock = 64;

// The rates g(d) of the decades: those of the first `cached` decades formed
// beforehand into g, any further one at each use.
struct DecadeRates {
    const double *g;
    count_t cached;
    double tau;

    double operator[](count_t d) const { return d < cached ? g[d] : decadeRate(d, tau); }
};

// Play rows of a compensator step, in place.
template <class V>
struct CompensatorRows {
    static TOOLBOX_LANES void at(count_t i, double *z, const double *r, double u)
    {
        simd::store(z + i, play::compensatorUpdate(simd::load<V>(z + i), simd::load<V>(r + i), u));
    }
};

// Creep rows k of a decade in a compensator step, in place:
// x' = ((D*g(d))*dt) + x.
template <class V>
struct CompensatorCreepRows {
    static TOOLBOX_LANES void at(count_t k, double *x, const double *a, double g, double u, double dt)
    {
        const V xk = simd::load<V>(x + k);
        simd::store(x + k, ((deadZone(u - xk, simd::load<V>(a + k)) * g) * dt) + xk);
    }
};

// Adds, in increasing k, S_k*c[k] to *creepSum, S_k being the sum of the
// creep states x[d,k] over the decades from +0.0 in increasing d.
template <class V>
struct CreepSum {
    static TOOLBOX_LANES void at(count_t k, const double *x, const double *c, count_t nDec, count_t nCreep,
                                 double *creepSum)
    {
        V decadeSum = V{};
        for (count_t d = 0; d < nDec; ++d) decadeSum = decadeSum + simd::load<V>(x + d * nCreep + k);
        const V terms = decadeSum * simd::load<V>(c + k);
        for (int l = 0; l < simd::kWidth<V>; ++l) *creepSum = *creepSum + simd::lane(terms, l);
    }
};

// The n steps of a state in place driven by u[0] ... u[n-1], with the
// constants of all creep rows prepared (simulatorRowConstants from row 0).
// When states is given, column j of it (M rows) receives what column j of
// simulateStates holds: the state the model output for u[j] is formed from, the
// play states after u[j] and the creep states before the step. When y is
// given, y[j] receives that output, (w[0]*u[j] + P) + C, P summing
// w[i+1]*z[i] over the play states and C the creep sum of the compensator
// (CreepSum), each from +0.0 in increasing index.
template <class V>
struct SimulatorSteps {
    static TOOLBOX_LANES void run(count_t n, const double *u, double *state, double *states, double *y, const double *w,
                                  const double *c, count_t nDec, count_t nPlay, count_t nCreep, const double *r,
                                  const double *aRow, const double *qRow)
    {
        const count_t creepRows = nDec * nCreep, M = nPlay + creepRows;
        for (count_t j = 0; j < n; ++j) {
            const double v = u[j];
            double creepSum = 0.0;
            if (y) simd::overRows<CreepSum, V>(nCreep, state + nPlay, c, nDec, nCreep, &creepSum);
            double *column = state;
            if (states) {
                column = states + j * M;
                for (count_t p = 0; p < M; ++p) column[p] = state[p];
            }
            forwardStep<V>(column, state, nPlay, r, nPlay, creepRows, aRow, qRow, v);
            if (y) {
                double playSum = 0.0;
                for (count_t i = 0; i < nPlay; ++i) playSum = playSum + w[i + 1] * state[i];
                y[j] = (w[0] * v + playSum) + creepSum;
            }
        }
    }
};

template <class V>
struct Compensator {
    static TOOLBOX_LANES void run(count_t N, double dt, const double *r, const double *a, const double *w,
                                  const double *c, count_t nDec, DecadeRates g, count_t nPlay, count_t nCreep,
                                  double *state, const double *y, double *out, InputLimits limits)
    {
        double *x = state + nPlay;
        // The classes guessed from the sample before (none for one sample).
        play::PushGuess guess;
        play::PushGuess *const guessed = N > 1 ? &guess : nullptr;
        if (guessed) guessed->start(nPlay);
        for (count_t i = 0; i < N; ++i) {
            // The input that makes the model output y[i] from the present
            // state: the first guess assumes no play operator moves, the
            // operators are classified against it (non-strict), and the
            // output map is solved for those classes.
            const double target = y[i];
            double playSum = 0.0;
            for (count_t k = 0; k < nPlay; ++k) playSum = playSum + w[k + 1] * state[k];
            double creepSum = 0.0;
            simd::overRows<CreepSum, V>(nCreep, x, c, nDec, nCreep, &creepSum);
            const double u0 = ((target - playSum) - creepSum) / w[0];
            const play::PushSums s = play::pushSums<V>(r, w, state, nPlay, u0, guessed);
            const double u =
                limits.apply((((s.rUp + (target - s.zHold)) - s.rDown) - creepSum) / (s.wDown + (s.wUp + w[0])));
            out[i] = u;

            // One step of the model driven by u.
            simd::overRows<CompensatorRows, V>(nPlay, state, r, u);
            for (count_t d = 0; d < nDec; ++d)
                simd::overRows<CompensatorCreepRows, V>(nCreep, x + d * nCreep, a, g[d], u, dt);
        }
    }
};

// Compensates the N desired outputs y into out, sample by sample, within
// the input limits, leaving in state the state after the last sample: each
// input is clamped (a NaN one becomes the safe input) before it is stored
// into out and drives the step, so that state follows the inputs returned.
// The state length must stay below 2^31.
inline void compensateWithin(const InputLimits &limits, count_t N, double dt, const double *r, const double *a,
                             const double *w, const double *c, count_t nDec, double tau, count_t nPlay, count_t nCreep,
                             double *state, const double *y, double *out, simd::Path path = simd::fastestPath())
{
    // Without samples nothing is read.
    if (N == 0) return;
    double g[kDecadeBlock];
    const count_t cached = nDec < kDecadeBlock ? nDec : kDecadeBlock;
    for (count_t d = 0; d < cached; ++d) g[d] = decadeRate(d, tau);
    simd::run<Compensator>(path, N, dt, r, a, w, c, nDec, DecadeRates{g, cached, tau}, nPlay, nCreep, state, y, out,
                           limits);
}

// The same without limits.
inline void compensateSamples(count_t N, double dt, const double *r, const double *a, const double *w, const double *c,
                              count_t nDec, double tau, count_t nPlay, count_t nCreep, double *state, const double *y,
                              double *out, simd::Path path = simd::fastestPath())
{
    compensateWithin(InputLimits::none(), N, dt, r, a, w, c, nDec, tau, nPlay, nCreep, state, y, out, path);
}

} // namespace logcreep

#endif
