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
//
// The platform's pow takes most of the time: one call per operator and
// step, whose bits are part of the result. So that little stands between
// those calls, each step takes the operators in blocks of three passes:
// the play updates and the bases of the powers in lanes (simd.hpp), each
// branch of the model turned into a choice per lane; then pow on each
// base; then the drifts in lanes. The path is the fastest the processor
// has unless the caller names one; every path gives the same bits. The
// kernels call pow by that name, so that a test can compile them with
// another pow.
#ifndef TOOLBOX_POWCREEP_HPP
#define TOOLBOX_POWCREEP_HPP

#include "counttype.hpp"
#include "inputlimits.hpp"
#include "play.hpp"
#include "simd.hpp"

#include <math.h>

namespace powcreep {

// Operators per block, whose bases and powers wait on the stack. Larger
// blocks leave the calls of pow closer together; 32 did best among 4 to 64
// with 50 operators.
constexpr count_t kBlock = 32;

inline count_t blockLength(count_t first, count_t n)
{
    return n - first < kBlock ? n - first : kBlock;
}

// The power of each base of a block.
inline void powers(const double *base, count_t n, double p, double *power)
{
    for (count_t k = 0; k < n; ++k) power[k] = pow(base[k], p);
}

// Simulator, first pass: the play update (strict) in place in column, and
// the base of the drift's power: d/r with d = v - z' when d >= 0, else
// (z' - v)/r; the numerator is chosen before the one division.
template <class V>
struct ForwardBases {
    static TOOLBOX_LANES void at(count_t k, double *column, const double *r, double v, double *base)
    {
        const V threshold = simd::load<V>(r + k);
        const V z = play::forwardUpdate(simd::load<V>(column + k), threshold, v);
        simd::store(column + k, z);
        const V d = v - z;
        simd::store(base + k, (d >= 0.0 ? d : z - v) / threshold);
    }
};

// Simulator, last pass: pow*(dt*c) + z' when d >= 0, else
// z' - pow*(dt*c), into the next column.
template <class V>
struct ForwardDrifts {
    static TOOLBOX_LANES void at(count_t k, const double *column, double *next, const double *power, double v,
                                 double step)
    {
        const V z = simd::load<V>(column + k), drift = simd::load<V>(power + k) * step;
        simd::store(next + k, v - z >= 0.0 ? drift + z : z - drift);
    }
};

// One simulator step driven by v, step being dt*c: the play updates in
// column, the drifted states into next (which may be column: in place).
// When playSum is given, the terms w[k+1]*z' of the moved states z' are
// added to it in increasing k, as the model output sums them.
template <class V>
TOOLBOX_LANES void forwardStep(double *column, double *next, const double *r, count_t nPlay, double v, double p,
                               double step, const double *w, double *playSum)
{
    double base[kBlock], power[kBlock];
    for (count_t first = 0; first < nPlay; first += kBlock) {
        const count_t n = blockLength(first, nPlay);
        simd::overRows<ForwardBases, V>(n, column + first, r + first, v, base);
        if (playSum)
            for (count_t k = first; k < first + n; ++k) *playSum = *playSum + w[k + 1] * column[k];
        powers(base, n, p, power);
        simd::overRows<ForwardDrifts, V>(n, column + first, next + first, power, v, step);
    }
}

template <class V>
struct Simulator {
    static TOOLBOX_LANES void run(count_t N, double dt, const double *r, double b, double p, count_t nPlay,
                                  const double *x0, const double *u, double *out)
    {
        const double c = b / (p - 1.0);
        for (count_t k = 0; k < nPlay; ++k) out[k] = x0[k];
        // Without operators the steps change nothing; skipping them keeps a
        // huge N from spinning through empty iterations.
        if (nPlay == 0) return;
        const double step = dt * c;
        for (count_t j = 0; j + 1 < N; ++j) {
            double *column = out + j * nPlay;
            forwardStep<V>(column, column + nPlay, r, nPlay, u[j], p, step, nullptr, nullptr);
        }
    }
};

// The n steps of the states z in place driven by u[0] ... u[n-1], step
// being dt*c. When states is given, column j of it (nPlay rows) receives
// what column j of simulateStates holds: the play outputs for u[j]. When y is given,
// y[j] receives the model output for u[j], w[0]*u[j] + P, P summing
// w[k+1]*z' over those outputs from +0.0 in increasing k.
template <class V>
struct SimulatorSteps {
    static TOOLBOX_LANES void run(count_t n, const double *u, double *z, double *states, double *y, const double *w,
                                  count_t nPlay, const double *r, double p, double step)
    {
        for (count_t j = 0; j < n; ++j) {
            const double v = u[j];
            double *column = z;
            if (states) {
                column = states + j * nPlay;
                for (count_t k = 0; k < nPlay; ++k) column[k] = z[k];
            }
            double playSum = 0.0;
            forwardStep<V>(column, z, r, nPlay, v, p, step, w, y ? &playSum : nullptr);
            if (y) y[j] = w[0] * v + playSum;
        }
    }
};

// Simulates N samples into out (nPlay rows, N columns, column-major;
// N >= 1). Column j holds the play outputs for u[j] (j <= N-2); the last
// column holds the states drifted by step N-2, so u[N-1] is never read.
inline void simulateStates(count_t N, double dt, const double *r, double b, double p, count_t nPlay, const double *x0,
                           const double *u, double *out, simd::Path path = simd::fastestPath())
{
    simd::run<Simulator>(path, N, dt, r, b, p, nPlay, x0, u, out);
}

// Compensator, first pass: the play update (non-strict) in place in z, the
// base of the drift's power and its factor: f = (u - z')/r and c when
// f >= 0, else (z' - u)/r and -c (f < 0 or NaN). For f < 0, (z' - u)/r is
// -f to the bit (a - b is -(b - a) and (-a)/r is -(a/r) when rounding to
// nearest); a NaN f leaves a NaN base, which compensatorDrifts replaces.
template <class V>
struct CompensatorBases {
    static TOOLBOX_LANES void at(count_t k, double *z, const double *r, double u, const double *cLanes, double *base,
                                 double *factor)
    {
        const V threshold = simd::load<V>(r + k);
        const V moved = play::compensatorUpdate(simd::load<V>(z + k), threshold, u);
        simd::store(z + k, moved);
        const V f = (u - moved) / threshold, drift = simd::load<V>(cLanes);
        simd::store(base + k, f >= 0.0 ? f : -f);
        simd::store(factor + k, f >= 0.0 ? drift : -drift);
    }
};

// Compensator, last pass, one operator after another as the powers come,
// so that the play sum's additions wait on nothing but the pow calls: the
// power of each base (a NaN base comes from a NaN quotient f, for which the
// base is (z' - u)/r as the model forms it, whose NaN may carry another
// sign or payload than -f), then z' becomes ((pow*(+-c))*dt) + z', and its
// term w[k+1]*z joins the play sum of the next sample.
inline void compensatorDrifts(double *z, const double *r, const double *w, count_t n, const double *base,
                              const double *factor, double u, double p, double dt, double *playSum)
{
    for (count_t k = 0; k < n; ++k) {
        const double power = base[k] == base[k] ? pow(base[k], p) : pow((z[k] - u) / r[k], p);
        z[k] = ((power * factor[k]) * dt) + z[k];
        *playSum = *playSum + w[k] * z[k];
    }
}

// The play sum of the states z: w[k+1]*z[k] from +0.0 in increasing k.
inline double playSum(const double *w, const double *z, count_t nPlay)
{
    double sum = 0.0;
    for (count_t k = 0; k < nPlay; ++k) sum = sum + w[k + 1] * z[k];
    return sum;
}

// The samples of the compensator, c being the drift factor and *sum the
// play sum of z, which it leaves as that of the state after the last
// sample.
template <class V>
struct Compensator {
    static TOOLBOX_LANES void run(count_t N, double dt, const double *r, const double *w, double c, double p,
                                  count_t nPlay, double *z, const double *y, double *out, InputLimits limits,
                                  double *sum)
    {
        // c in every lane, as the first pass loads it.
        const double cLanes[4] = {c, c, c, c};
        double playSum = *sum;
        double base[kBlock], factor[kBlock];
        for (count_t i = 0; i < N; ++i) {
            const double target = y[i];
            play::PushSums s;
            if (nPlay != 0) s = play::pushSums<V>(r, w, z, nPlay, (target - playSum) / w[0]);
            const double u = limits.apply(((s.rUp + (target - s.zHold)) - s.rDown) / (s.wDown + (s.wUp + w[0])));
            out[i] = u;
            playSum = 0.0;
            for (count_t first = 0; first < nPlay; first += kBlock) {
                const count_t n = blockLength(first, nPlay);
                simd::overRows<CompensatorBases, V>(n, z + first, r + first, u, cLanes, base, factor);
                compensatorDrifts(z + first, r + first, w + 1 + first, n, base, factor, u, p, dt, &playSum);
            }
        }
        *sum = playSum;
    }
};

// Compensates the N desired outputs y into out, sample by sample, leaving
// in z the state after the last sample. For each sample: the input that
// gives the output y[i] from the states z, in one pass (the first guess,
// the input if no operator moved, fixes which operators are pushed up,
// pushed down or held; with the classes fixed the output is affine in the
// input, and the result solves it for y[i]); then every operator's play
// update (non-strict) and drift. The drift factor depends on b and p alone
// and is formed once; each operator's update uses only its own state and
// the input, so each block of operators drifts right after its play
// updates, and the play sum of the next sample is formed as the drifted
// states come. Within the input limits, each input is clamped (a NaN one
// becomes the safe input) before it is stored into out and drives the step,
// so that z follows the inputs returned. nPlay must fit int32_t.
inline void compensateWithin(const InputLimits &limits, count_t N, double dt, const double *r, const double *w,
                             double b, double p, count_t nPlay, double *z, const double *y, double *out,
                             simd::Path path = simd::fastestPath())
{
    // Without samples nothing is read.
    if (N == 0) return;
    double sum = playSum(w, z, nPlay);
    simd::run<Compensator>(path, N, dt, r, w, b / (p - 1.0), p, nPlay, z, y, out, limits, &sum);
}

// The same without limits.
inline void compensateSamples(count_t N, double dt, const double *r, const double *w, double b, double p, count_t nPlay,
                              double *z, const double *y, double *out, simd::Path path = simd::fastestPath())
{
    compensateWithin(InputLimits::none(), N, dt, r, w, b, p, nPlay, z, y, out, path);
}

} // namespace powcreep

#endif
