// A static monotone map after a hysteresis model, for stages whose output
// saturates or differs up and down: the measured output y and the model's
// output g are related by g = G(y), G piecewise linear in y with knots
// k_1 < ... < k_K and a slope s_m >= 0 on each segment m = 0 ... K (the
// segments below k_1, between the knots and above k_K). G(y) = sum over m
// of s_m*psi_m(y) with psi_m the ramp of segment m (the part of y - k_1
// that lies in it), so G is linear in the slopes and fits with the model's
// weights. The middle segment's slope is 1, which keeps the scale the
// model's. The compensators invert the model for G(yd); the stage's output
// is G^-1 of the model's.
#ifndef TOOLBOX_FITTING_OUTPUTMAP_HPP
#define TOOLBOX_FITTING_OUTPUTMAP_HPP

#include <algorithm>
#include <stddef.h>
#include <vector>

namespace fitting {

struct OutputMap {
    std::vector<double> knots;  // increasing
    std::vector<double> slopes; // knots.size() + 1, each >= 0

    size_t segments() const { return knots.size() + 1; }
    // The segment whose slope is 1.
    static size_t middle(size_t knots) { return knots / 2; }

    // The segment y lies in.
    static size_t segment(const std::vector<double> &knots, double y)
    {
        return size_t(std::upper_bound(knots.begin(), knots.end(), y) - knots.begin());
    }

    // psi_m(y).
    static double ramp(const std::vector<double> &knots, size_t m, double y)
    {
        const size_t K = knots.size();
        if (m == 0) return y < knots[0] ? y - knots[0] : 0.0;
        if (m == K) return y > knots[K - 1] ? y - knots[K - 1] : 0.0;
        const double d = y - knots[m - 1], width = knots[m] - knots[m - 1];
        return d <= 0.0 ? 0.0 : d >= width ? width : d;
    }

    // G(y), summed over the segments in order from +0.
    double forward(double y) const
    {
        double g = 0.0;
        for (size_t m = 0; m < segments(); ++m) g = g + slopes[m] * ramp(knots, m, y);
        return g;
    }

    // The y with G(y) = g: G takes at each knot the sum of the segments
    // below it and is linear between; on a flat segment, its lower end
    // (its upper end below the first knot).
    double inverse(double g) const
    {
        const size_t K = knots.size();
        if (g < 0.0) return slopes[0] > 0.0 ? knots[0] + g / slopes[0] : knots[0];
        double below = 0.0; // G at knots[m - 1]
        for (size_t m = 1; m < K; ++m) {
            const double above = below + slopes[m] * (knots[m] - knots[m - 1]);
            if (g <= above) return slopes[m] > 0.0 ? knots[m - 1] + (g - below) / slopes[m] : knots[m - 1];
            below = above;
        }
        return slopes[K] > 0.0 ? knots[K - 1] + (g - below) / slopes[K] : knots[K - 1];
    }
};

// K knots at the quantiles m/(K + 1) of the n values y, or none where they
// would not increase strictly (an output that hardly moves).
inline std::vector<double> quantileKnots(const double *y, size_t n, int K)
{
    std::vector<double> sorted(y, y + n), knots;
    if (n == 0 || K <= 0) return knots;
    std::sort(sorted.begin(), sorted.end());
    for (int m = 1; m <= K; ++m) {
        const double v = sorted[size_t(double(m) / double(K + 1) * double(n - 1))];
        if (!knots.empty() && !(v > knots.back())) return {};
        knots.push_back(v);
    }
    return knots;
}

} // namespace fitting

#endif
