// Held-out errors of the linear fits over the blocks of a record
// (record.hpp), and the choice among candidates by them.
//
// Each block with samples is held out in turn and the candidate fitted on
// the others (cross-validation): the mean of its squared errors per
// held-out sample over the folds says how well it predicts, and that
// mean's standard error how surely. The candidate chosen is the one with
// the fewest parameters among those whose mean lies within one standard
// error of the best (the one-standard-error rule), so that a structure the
// record cannot tell from a simpler one is not taken.
#ifndef TOOLBOX_FITTING_FOLDS_HPP
#define TOOLBOX_FITTING_FOLDS_HPP

#include "weights.hpp"

#include <math.h>
#include <vector>

namespace fitting {

// The samples a candidate is fitted on and those it is scored on.
struct Fold {
    RowFactor fitPart, heldOut;
};

// Each block with rows against all the others, every fold from the
// merges of the blocks before and after it (two merges a fold).
inline std::vector<Fold> blockFolds(const std::vector<RowFactor> &blocks, int columns)
{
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
        out.push_back({rest, blocks[b]});
    }
    return out;
}

// A candidate's mean squared held-out error over the folds and its
// standard error (infinite with one fold), or the status of the first
// fold whose fit gives no model (mean and spread infinite).
struct FoldScore {
    Status status;
    double mean = INFINITY, spread = INFINITY;
};

// The score of the columns `which` of the folds' factors (y last).
inline FoldScore foldScore(const std::vector<Fold> &folds, const std::vector<int> &which)
{
    FoldScore score;
    std::vector<double> errors;
    for (const Fold &f : folds) {
        const WeightFit fit = fitWeights(columnFactor(f.fitPart.triangle(), which), {}, true);
        if (!fit.status.ok()) {
            score.status = fit.status;
            return score;
        }
        const double squares = squaredResidual(columnFactor(f.heldOut.triangle(), which), fit.theta);
        errors.push_back(squares / double(f.heldOut.rows()));
    }
    const double F = double(errors.size());
    double sum = 0.0;
    for (double e : errors) sum = sum + e;
    score.mean = sum / F;
    if (F > 1.0) {
        double deviations = 0.0;
        for (double e : errors) deviations = deviations + (e - score.mean) * (e - score.mean);
        score.spread = sqrt(deviations / (F - 1.0) / F);
    }
    return score;
}

struct Choice {
    int chosen = -1, best = -1; // -1: every candidate failed
    int withinError = 0;        // the candidates within one standard error of the best
};

// With simplest set, the one-standard-error rule over the scores; else the
// smallest mean. Among as many parameters, the smaller mean.
inline Choice choose(const std::vector<FoldScore> &scores, const std::vector<int> &parameters, bool simplest)
{
    Choice c;
    for (size_t k = 0; k < scores.size(); ++k)
        if (scores[k].status.ok() && (c.best < 0 || scores[k].mean < scores[size_t(c.best)].mean)) c.best = int(k);
    c.chosen = c.best;
    if (c.best < 0 || !simplest) return c;
    const double limit = scores[size_t(c.best)].mean + scores[size_t(c.best)].spread;
    for (size_t k = 0; k < scores.size(); ++k) {
        if (!(scores[k].status.ok() && scores[k].mean <= limit)) continue;
        ++c.withinError;
        const int w = parameters[k], wc = parameters[size_t(c.chosen)];
        if (w < wc || (w == wc && scores[k].mean < scores[size_t(c.chosen)].mean)) c.chosen = int(k);
    }
    return c;
}

} // namespace fitting

#endif
