// The output map (its inverse against its forward map over grids of
// outputs, flat segments included), held-out errors of map candidates
// scored in y (against the first-order error of each held-out sample,
// computed sample by sample), and the choice between candidates and their
// twins with a map.
#include "folds.hpp"
#include "outputmap.hpp"

#include <gtest/gtest.h>

#include <random>

namespace {

using fitting::FoldScore;
using fitting::Index;
using fitting::OutputMap;
using fitting::RowFactor;
using fitting::Vector;

TEST(OutputMap, InverseUndoesForwardOnEverySegment)
{
    const std::vector<double> knots{-1.0, 0.5, 2.0, 4.0};
    const std::vector<std::vector<double>> slopeSets{
        {1.0, 1.0, 1.0, 1.0, 1.0}, {0.3, 2.0, 1.0, 0.7, 4.0}, {0.0, 1.5, 1.0, 0.0, 2.0}, {2.0, 0.1, 1.0, 3.0, 0.0}};
    for (const std::vector<double> &slopes : slopeSets) {
        const OutputMap map{knots, slopes};
        for (double y = -3.0; y <= 6.0; y += 0.0625) {
            const size_t m = OutputMap::segment(knots, y);
            for (size_t s = 0; s < map.segments(); ++s) {
                const double psi = OutputMap::ramp(knots, s, y);
                // Only y's own segment is partly covered; those below full, above empty.
                if (s < m && s > 0) EXPECT_EQ(psi, knots[s] - knots[s - 1]);
                if (s > m && s < knots.size()) EXPECT_EQ(psi, 0.0);
            }
            const double g = map.forward(y), back = map.inverse(g);
            EXPECT_NEAR(map.forward(back), g, 1e-12) << "y " << y;
            // y is G's only preimage unless G is flat on its segment or ends
            // a flat segment there.
            const bool unique = slopes[m] > 0.0 && !(m > 0 && y == knots[m - 1] && slopes[m - 1] == 0.0);
            if (unique) EXPECT_NEAR(back, y, 1e-12) << "y " << y;
        }
    }
}

// A map candidate's held-out error: that of each held-out sample in G,
// divided by G's slope on its segment, summed and averaged.
TEST(FoldScore, ScoresMapCandidatesInY)
{
    const std::vector<double> knots{-0.5, 0.0, 0.6};
    const size_t middle = OutputMap::middle(knots.size()), segments = knots.size() + 1;
    const OutputMap truth{knots, {0.5, 1.3, 1.0, 2.5}};
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> h(-1.5, 2.0);
    std::normal_distribution<double> noise(0.0, 0.01);
    // Columns: the model's regressor and 1, the ramps but the middle one
    // negated, the middle ramp as target.
    const int columns = 2 + int(segments);
    const auto row = [&](double y, double x) {
        std::vector<double> r{x, 1.0};
        for (size_t m = 0; m < segments; ++m)
            if (m != middle) r.push_back(-OutputMap::ramp(knots, m, y));
        r.push_back(OutputMap::ramp(knots, middle, y));
        return r;
    };
    fitting::Fold fold{RowFactor(columns), RowFactor(columns), std::vector<RowFactor>(segments, RowFactor(columns))};
    std::vector<std::pair<double, double>> heldOut; // (y, x)
    for (int i = 0; i < 600; ++i) {
        const double x = h(rng), y = truth.inverse(0.8 * x + 0.1) + noise(rng);
        std::vector<double> r = row(y, x);
        if (i % 3 == 0) {
            fold.heldOut.add(r.data());
            fold.segments[OutputMap::segment(knots, y)].add(r.data());
            heldOut.push_back({y, x});
        } else {
            fold.fitPart.add(r.data());
        }
    }
    std::vector<int> which(static_cast<size_t>(columns));
    for (int k = 0; k < columns; ++k) which[size_t(k)] = k;
    const std::vector<bool> free{false, true, false, false, false};
    const fitting::MapSlopes slopes{2, middle};
    const FoldScore score = fitting::foldScore({fold}, which, free, slopes);
    const Vector theta = fitting::fitWeights(fitting::columnFactor(fold.fitPart.triangle(), which), free, true).theta;
    double squares = 0.0;
    for (const auto &[y, x] : heldOut) {
        const std::vector<double> r = row(y, x);
        double model = 0.0;
        for (Index k = 0; k < theta.size(); ++k) model = model + theta(k) * r[size_t(k)];
        const double e = (r.back() - model) / slopes.slope(theta, OutputMap::segment(knots, y));
        squares = squares + e * e;
    }
    ASSERT_EQ(score.errors.size(), 1u);
    EXPECT_NEAR(score.errors[0], squares / double(heldOut.size()), 1e-9 * squares / double(heldOut.size()));
    // Scored in G, the same fit would differ: the slopes are far from 1.
    const FoldScore inG = fitting::foldScore({fold}, which, free);
    EXPECT_GT(fabs(inG.errors[0] / score.errors[0] - 1.0), 0.1);
}

FoldScore folds(std::vector<double> errors)
{
    FoldScore s;
    fitting::meanAndError(errors, &s.mean, &s.spread);
    s.errors = std::move(errors);
    return s;
}

// Candidates 0 (5 parameters) and 1 (12), their twins with a map 2 and 3
// (9 and 16 parameters); each fold's error scattered by 5 %.
TEST(Choose, TakesAMapOnlyWhereTheTwinIsClearlyBetter)
{
    const std::vector<double> base{1.0, 1.1, 0.9, 1.0, 1.2, 1.0, 0.8, 1.1, 1.0, 0.9};
    std::mt19937 rng(3);
    std::normal_distribution<double> scatter(0.0, 0.05);
    const auto times = [&](double f, double firstFold = 1.0) {
        std::vector<double> e = base;
        for (double &v : e) v = v * f * (1.0 + scatter(rng));
        e[0] = e[0] * firstFold;
        return folds(e);
    };
    const std::vector<int> parameters{5, 12, 9, 16}, twins{2, 3, -1, -1};
    struct Case {
        const char *what;
        std::vector<FoldScore> scores;
        int chosen, best;
    } cases[] = {
        {"maps no better: the simplest", {times(1.0), times(0.99), times(0.98), times(0.9)}, 0, 3},
        {"a map better on one fold only: none", {times(1.0), times(1.0), times(1.03, 0.01), times(1.0)}, 0, 2},
        {"the twin clearly better: the simplest map", {times(1.0), times(0.99), times(0.2), times(0.198)}, 2, 3},
        {"the larger map clearly better than the smaller", {times(1.0), times(0.99), times(0.5), times(0.2)}, 3, 3},
        // Weighed with the others at once, candidate 2 would pass the
        // one-standard-error rule, its difference all in one fold.
        {"a map with fewer parameters but far worse on one fold: none",
         {times(1.0), times(0.5), times(0.5, 20.0), times(0.6)},
         1,
         1},
    };
    for (const Case &c : cases) {
        const fitting::Choice choice = fitting::choose(c.scores, parameters, true, twins);
        EXPECT_EQ(choice.chosen, c.chosen) << c.what;
        EXPECT_EQ(choice.best, c.best) << c.what;
    }
}

} // namespace
