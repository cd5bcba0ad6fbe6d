// Held-out errors of the linear fits over the blocks of a record
// (record.hpp), and the choice among candidates by them.
//
// Each block with samples is held out in turn and the candidate fitted on
// the others (cross-validation): the mean of its squared errors per
// held-out sample over the folds says how well it predicts, and that
// mean's standard error how surely. The candidate chosen is the one with
// the fewest parameters among those whose mean lies within one standard
// error of the best (the one-standard-error rule), so that a structure the
// record cannot tell from a simpler one is not taken. The standard error
// is that of the difference to the best, fold by fold: a part of the
// record that every candidate predicts worse than the rest (the first
// rise from rest, say) widens each one's own spread but not the
// difference.
//
// A candidate whose target is an output map's G(y) (outputmap.hpp) is
// scored in y, as the others are: a held-out sample's error in G is its
// error in y times G's slope on the segment of its y, to first order, so
// the held-out samples are kept apart by segment and each segment's
// squares divided by its slope squared. Scored in G, a map's flatter
// segments would shrink its error.
#ifndef TOOLBOX_FITTING_FOLDS_HPP
#define TOOLBOX_FITTING_FOLDS_HPP

#include "weights.hpp"

#include <math.h>
#include <vector>

namespace fitting {

// The samples a candidate is fitted on and those it is scored on, the
// latter also by the segment of an output map their output lies in (where
// the problem has a map).
struct Fold {
    RowFactor fitPart, heldOut;
    std::vector<RowFactor> segments;
};

// The factors of consecutive groups of `parts` factors, each merged.
inline std::vector<RowFactor> mergedGroups(const std::vector<RowFactor> &factors, size_t parts, int columns)
{
    std::vector<RowFactor> out(factors.size() / parts, RowFactor(columns));
    for (size_t k = 0; k < factors.size(); ++k) out[k / parts].absorb(factors[k]);
    return out;
}

// Each block with rows against all the others, every fold from the
// merges of the blocks before and after it (two merges a fold). factors
// holds `segments` factors a block, one per map segment (one without a
// map).
inline std::vector<Fold> blockFolds(const std::vector<RowFactor> &factors, int columns, size_t segments = 1)
{
    const std::vector<RowFactor> merged =
        segments > 1 ? mergedGroups(factors, segments, columns) : std::vector<RowFactor>();
    const std::vector<RowFactor> &blocks = segments > 1 ? merged : factors;
    const size_t B = blocks.size();
    std::vector<RowFactor> before(B + 1, RowFactor(columns)), after(B + 1, RowFactor(columns));
    for (size_t b = 0; b < B; ++b) {
        before[b + 1] = before[b];
        before[b + 1].absorb(blocks[b]);
    }
    for (size_t b = B; b-- > 0;) {
        after[b] = after[b + 1];
        after[b].absorb(blocks[b]);
    }
    std::vector<Fold> out;
    for (size_t b = 0; b < B; ++b) {
        if (blocks[b].rows() == 0) continue;
        RowFactor rest = before[b];
        rest.absorb(after[b + 1]);
        out.push_back({rest, blocks[b], {}});
        if (segments > 1)
            out.back().segments.assign(factors.begin() + ptrdiff_t(b * segments),
                                       factors.begin() + ptrdiff_t((b + 1) * segments));
    }
    return out;
}

// A candidate's mean squared held-out error over the folds and its
// standard error (infinite with one fold), or the status of the first
// fold whose fit gives no model (mean and spread infinite).
struct FoldScore {
    Status status;
    double mean = INFINITY, spread = INFINITY;
    std::vector<double> errors; // each fold's mean squared error
};

// The mean and standard error of the values (the error infinite for one).
inline void meanAndError(const std::vector<double> &values, double *mean, double *error)
{
    const double F = double(values.size());
    double sum = 0.0;
    for (double e : values) sum = sum + e;
    *mean = sum / F;
    *error = INFINITY;
    if (F > 1.0) {
        double deviations = 0.0;
        for (double e : values) deviations = deviations + (e - *mean) * (e - *mean);
        *error = sqrt(deviations / (F - 1.0) / F);
    }
}

// Where a candidate's target is G(y): the weights that are the map's
// slopes, from `first` on, one per segment but the middle one (whose slope
// is 1).
struct MapSlopes {
    Index first = -1; // -1: no map
    size_t middle = 0;
    double slope(const Vector &theta, size_t m) const
    {
        return m == middle ? 1.0 : theta(first + Index(m < middle ? m : m - 1));
    }
};

// A held-out part's squared error in y: in G divided by the slope squared
// (none where the error is zero, infinite on a flat segment).
inline double squaresInY(double squares, double slope)
{
    if (squares == 0.0) return 0.0;
    return slope > 0.0 ? squares / (slope * slope) : INFINITY;
}

// Folds the rows that wait in every factor of the folds, so that scores
// may then read them from several threads at once.
inline void foldWaitingRows(const std::vector<Fold> &folds)
{
    for (const Fold &f : folds) {
        f.fitPart.triangle();
        f.heldOut.triangle();
        for (const RowFactor &s : f.segments) s.triangle();
    }
}

// The score of the columns `which` of the folds' factors (the target
// last), free marking the weights without a sign constraint.
inline FoldScore foldScore(const std::vector<Fold> &folds, const std::vector<int> &which,
                           const std::vector<bool> &free = {}, const MapSlopes &map = {})
{
    FoldScore score;
    std::vector<double> errors;
    for (const Fold &f : folds) {
        const WeightFit fit = fitWeights(columnFactor(f.fitPart.triangle(), which), free, true);
        if (!fit.status.ok()) {
            score.status = fit.status;
            return score;
        }
        double squares = 0.0;
        if (map.first < 0) {
            squares = squaredResidual(columnFactor(f.heldOut.triangle(), which), fit.theta);
        } else {
            for (size_t m = 0; m < f.segments.size(); ++m) {
                if (f.segments[m].rows() == 0) continue;
                const double inG = squaredResidual(columnFactor(f.segments[m].triangle(), which), fit.theta);
                squares = squares + squaresInY(inG, map.slope(fit.theta, m));
            }
        }
        errors.push_back(squares / double(f.heldOut.rows()));
    }
    meanAndError(errors, &score.mean, &score.spread);
    score.errors = std::move(errors);
    return score;
}

struct Choice {
    int chosen = -1, best = -1; // -1: every candidate failed
    int withinError = 0;        // the candidates within one standard error of the best
};

// The mean by which a's error exceeds b's and its standard error: fold by
// fold where both have the same folds, else b's own.
inline void excessOver(const FoldScore &a, const FoldScore &b, double *excess, double *error)
{
    *excess = a.mean - b.mean;
    *error = b.spread;
    if (a.errors.size() == b.errors.size() && b.errors.size() > 1) {
        std::vector<double> differences;
        for (size_t f = 0; f < b.errors.size(); ++f) differences.push_back(a.errors[f] - b.errors[f]);
        meanAndError(differences, excess, error);
    }
}

// With simplest set, the one-standard-error rule over the scores; else the
// smallest mean. Among as many parameters, the smaller mean. Mean squares
// below kRounding (the output scaled to about unit size: an RMS of 1e-10
// of it) are rounding, not error: candidates that fit exactly are ties.
//
// twins[k] >= 0 names candidate k's twin with an output map. The choice
// is first made among the candidates that are no twin; where the chosen
// one's twin predicts better by more than the standard error of their
// difference (with simplest set), the stage needs a map, and the choice is
// made again among the twins alone (so too where no other candidate fits).
// Weighed against all candidates at once, a map's further parameters
// would pass the rule too easily: where one fold carries all of a
// difference, its mean is one standard error, however large it is.
constexpr double kRounding = 1e-20;
inline Choice choose(const std::vector<FoldScore> &scores, const std::vector<int> &parameters, bool simplest,
                     const std::vector<int> &twins = {})
{
    const size_t K = scores.size();
    std::vector<bool> isTwin(K, false);
    for (int t : twins)
        if (t >= 0) isTwin[size_t(t)] = true;
    Choice c;
    for (size_t k = 0; k < K; ++k)
        if (scores[k].status.ok() && (c.best < 0 || scores[k].mean < scores[size_t(c.best)].mean)) c.best = int(k);
    // The choice among the twins or among the others, or -1.
    const auto chooseAmong = [&](bool twinsOnly) {
        int best = -1;
        for (size_t k = 0; k < K; ++k)
            if (scores[k].status.ok() && isTwin[k] == twinsOnly &&
                (best < 0 || scores[k].mean < scores[size_t(best)].mean))
                best = int(k);
        c.chosen = best;
        c.withinError = 0;
        if (best < 0 || !simplest) return;
        for (size_t k = 0; k < K; ++k) {
            if (!scores[k].status.ok() || isTwin[k] != twinsOnly) continue;
            double excess, error;
            excessOver(scores[k], scores[size_t(best)], &excess, &error);
            if (!(excess <= error || scores[k].mean <= kRounding)) continue;
            ++c.withinError;
            const int w = parameters[k], wc = parameters[size_t(c.chosen)];
            if (w < wc || (w == wc && scores[k].mean < scores[size_t(c.chosen)].mean)) c.chosen = int(k);
        }
    };
    chooseAmong(false);
    if (c.best < 0) return c;
    const int twin = c.chosen >= 0 && size_t(c.chosen) < twins.size() ? twins[size_t(c.chosen)] : -1;
    bool better = false;
    if (twin >= 0 && scores[size_t(twin)].status.ok()) {
        double excess, error;
        excessOver(scores[size_t(twin)], scores[size_t(c.chosen)], &excess, &error);
        better = excess + (simplest ? error : 0.0) < 0.0;
    }
    if (c.chosen < 0 || better) chooseAmong(true);
    return c;
}

} // namespace fitting

#endif
