// What the hysteresis fits share about a measured record: its scale, the
// samples fitted and held out, and the structure derived from it when none
// is given.
#ifndef TOOLBOX_FITTING_RECORD_HPP
#define TOOLBOX_FITTING_RECORD_HPP

#include <math.h>
#include <stddef.h>
#include <vector>

namespace fitting {

// A power of two near 1/max|v| (1 for an all-zero v): scaling a record by
// it is exact, and keeps every square and sum of the fit far from overflow
// and underflow whatever the units. The play and creep operators commute
// with such a scaling of the input and their thresholds, so a model
// fitted to scaled data is the model of the data, its weights scaled back.
inline double unitScale(const double *v, size_t n)
{
    double largest = 0.0;
    for (size_t i = 0; i < n; ++i) largest = fabs(v[i]) > largest ? fabs(v[i]) : largest;
    if (!(largest > 0.0) || !isfinite(largest)) return 1.0;
    int exponent;
    frexp(largest, &exponent);
    return ldexp(1.0, -exponent);
}

inline std::vector<double> scaled(std::vector<double> v, double factor)
{
    for (double &x : v) x = x * factor;
    return v;
}

// The RMS and the largest magnitude of y - output over the samples from
// skip on (at least one): the squares summed in the units of y scaled by
// sy, its unitScale, which scale back exactly.
struct Residuals {
    double rms, largest;
};

inline Residuals residualsOf(const std::vector<double> &y, const std::vector<double> &output, size_t skip, double sy)
{
    double squares = 0.0, largest = 0.0;
    for (size_t j = skip; j < y.size(); ++j) {
        const double e = y[j] - output[j];
        const double scaled = e * sy;
        squares = squares + scaled * scaled;
        largest = fabs(e) > largest ? fabs(e) : largest;
    }
    return {sqrt(squares / double(y.size() - skip)) / sy, largest};
}

// MATLAB's round: half away from zero.
inline double roundHalfAway(double x)
{
    return x < 0.0 ? -floor(-x + 0.5) : floor(x + 0.5);
}

// The samples a fit uses: from `skip` on. Of ten equal blocks of them,
// those held out to choose among candidates: round(10*holdout) blocks
// (at least one), spread evenly (blocks 3, 5 and 8, 1-based, for 0.3), so
// that both parts see every kind of excitation the record holds.
class SampleBlocks {
public:
    static constexpr int kBlocks = 10;

    SampleBlocks(size_t N, size_t skip, double holdout) : skip_(skip), used_(N - skip)
    {
        held_.assign(kBlocks, false);
        if (holdout > 0.0) {
            const int n = int(roundHalfAway(holdout * 10.0)) > 1 ? int(roundHalfAway(holdout * 10.0)) : 1;
            for (int k = 1; k <= n; ++k) {
                const int block = int(roundHalfAway(double(k) * 10.0 / double(n + 1)));
                if (block >= 1 && block <= kBlocks) held_[size_t(block - 1)] = true;
            }
        }
    }

    size_t skip() const { return skip_; }
    size_t used() const { return used_; }
    // The block of sample j (j >= skip), 0-based.
    int block(size_t j) const
    {
        const double b = floor(double(j - skip_) / double(used_) * 10.0);
        return b < 9.0 ? int(b) : 9;
    }
    bool held(int block) const { return held_[size_t(block)]; }
    // How many samples lie in held-out blocks (or outside them).
    size_t count(bool heldOut) const
    {
        size_t n = 0;
        for (size_t j = skip_; j < skip_ + used_; ++j) n += held(block(j)) == heldOut;
        return n;
    }

private:
    size_t skip_, used_;
    std::vector<bool> held_;
};

// The default play thresholds: the midpoints of n equal parts of [0, R/2],
// R being the input's range (none zero, since a zero threshold repeats the
// linear term, and the largest below R/2, so that a sweep over the whole
// range moves every operator).
inline std::vector<double> defaultThresholds(double range, int n)
{
    std::vector<double> r(static_cast<size_t>(n));
    for (int k = 1; k <= n; ++k) r[size_t(k - 1)] = double(2 * k - 1) / double(2 * n) * range / 2.0;
    return r;
}

// The default number of decades: every decade whose time constant
// 10^d*tau is at most the record's duration, at least one.
inline int defaultDecades(double duration, double tau)
{
    const double d = floor(log10(duration / tau) + 1e-9) + 1.0;
    return d > 1.0 ? (d < 1e9 ? int(d) : 1000000000) : 1;
}

} // namespace fitting

#endif
