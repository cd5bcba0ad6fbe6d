// Identification of the power-creep model from a record: the weights w
// for the play thresholds r, and the creep coefficient b and exponent p,
// which enter through the drift, by a search around the weights' fit.
//
// The search runs over x1 = log10(dt*c/min(r)), the drift step of a
// dragged operator relative to the smallest threshold, and x2 = log10(p -
// 1), c = b/(p - 1), within the box that keeps the drift physical: c > 0
// (toward the input), 1.001 <= p <= 10 and 1e-9 <= dt*c/min(r) <= 0.5. For
// each point the weights follow from a least-squares fit over the states
// (weights.hpp); the misfit is the residual that fit leaves, relative to
// |y|^2. The search starts from the best of 30 points (drift steps 1e-6
// ... 0.1 times min(r), p from 1.5 to 8) or from a given b and p, and
// takes damped Gauss-Newton steps (Levenberg-Marquardt) on the misfit as a
// function of x alone (variable projection): each pass over the record
// simulates the states with their derivatives in the drift step and in p,
// carried through the Euler steps, and folds the regressors, the
// derivative of the fitted output (the derivatives weighted by the last
// accepted weights) and y into one streaming factor (factor.hpp), from
// which the step follows. A step is kept only where it lowers the misfit.
// Every pass over the record is one evaluation of the inner fit. With
// offset set, a constant output offset (of either sign) is fitted with
// the weights; it does not depend on the drift.
#ifndef TOOLBOX_FITTING_POWCREEPFIT_HPP
#define TOOLBOX_FITTING_POWCREEPFIT_HPP

#include "folds.hpp"
#include "job.hpp"
#include "memory.hpp"
#include "parallel.hpp"
#include "play.hpp"
#include "powcreep.hpp"
#include "record.hpp"
#include "weights.hpp"

#include <math.h>
#include <vector>

namespace fitting {

// The box of the search, in x1 and x2.
constexpr double kDriftLower[2] = {-9.0, -3.0};
const double kDriftUpper[2] = {log10(0.5), log10(9.0)};

struct PowCreepProblem {
    std::vector<double> u, y; // the record
    double dt;
    std::vector<double> r;  // play thresholds
    std::vector<double> x0; // initial play states
    size_t skip;
    bool search;     // search b and p (else keep the start)
    bool startGiven; // start from b, p below (else from the grid)
    double b = 0.0, p = 2.0;
    // Score the model found on the ten blocks of the record, each held out
    // in turn from a fit of the weights at its b and p (folds.hpp).
    bool crossValidate = false;
    int maxEvaluations = 200; // the search ends after this many inner fits
    bool offset = false;      // fit an output offset
};

struct PowCreepResult {
    Status status;
    WeightFit weights; // w, then the offset, in the record's units
    double offset = 0.0;
    double b = 0.0, p = 2.0;
    double startB = 0.0, startP = 2.0; // where the search started
    int evaluations = 0;               // inner fits evaluated
    bool converged = true;             // the search met its tolerance
    bool searched = false;
    bool bAtBound = false, pAtBound = false;
    FoldScore score; // with crossValidate, the output scaled by unitScale(y)
    std::vector<double> output;
    double residualRms = 0.0, residualMax = 0.0;
};

// The drift of a point of the search: b and p from x (b in the units of the
// input it simulates, smallest being min(r) in those units).
inline void driftOf(const double x[2], double smallest, double dt, double *b, double *p)
{
    *p = 1.0 + pow(10.0, x[1]);
    *b = (pow(10.0, x[0]) * (smallest / dt)) * (*p - 1.0);
}

inline void pointOf(double b, double p, double smallest, double dt, double x[2])
{
    x[0] = log10(dt * (b / (p - 1.0)) / smallest);
    x[1] = log10(p - 1.0);
}

class PowCreepFit : public Job {
public:
    static constexpr size_t kChunk = 4096;

    explicit PowCreepFit(PowCreepProblem problem) : p_(std::move(problem))
    {
        N_ = p_.u.size();
        nPlay_ = int(p_.r.size());
        su_ = unitScale(p_.u.data(), N_);
        sy_ = unitScale(p_.y.data(), N_);
        offsetColumns_ = p_.offset ? 1 : 0;
        free_.assign(size_t(nPlay_ + 1), false);
        if (p_.offset) free_.push_back(true);
        rScaled_ = scaled(p_.r, su_);
        x0Scaled_ = scaled(p_.x0, su_);
        smallest_ = INFINITY;
        for (double v : rScaled_) smallest_ = v < smallest_ ? v : smallest_;
        result_.b = result_.startB = p_.b;
        result_.p = result_.startP = p_.p;
        result_.searched = p_.search && nPlay_ > 0;
        if (!result_.searched) {
            // The weights for the drift given.
            startPass({Point(p_.b * su_, p_.p, p_.dt)}, false);
        } else if (p_.startGiven) {
            double x[2];
            pointOf(p_.b * su_, p_.p, smallest_, p_.dt, x);
            startPass({Point(x, smallest_, p_.dt)}, false);
        } else {
            std::vector<Point> grid;
            const double exponents[] = {1.5, 2.0, 3.0, 5.0, 8.0};
            for (double e : exponents)
                for (int s = -6; s <= -1; ++s) {
                    const double x[2] = {double(s), log10(e - 1.0)};
                    grid.push_back(Point(x, smallest_, p_.dt));
                }
            startPass(grid, false);
        }
    }

    // An upper bound of the bytes a fit takes: its record and output, and
    // the 30 points of the starting grid with their states and factors.
    static double bytes(double N, double nPlay)
    {
        return 8.0 * 4.0 * N + 30.0 * (factorBytes(nPlay + 4.0) + 8.0 * 3.0 * nPlay);
    }

    // Passes are counted by the points they simulate: the grid's 30 and
    // about 25 steps of the search.
    double progress() const override
    {
        if (stage_ == Stage::output) return 0.95 + 0.05 * double(outputPosition_) / double(N_);
        const double done = double(result_.evaluations) + double(points_.size()) * double(position_) / double(N_);
        return done / 55.0 < 0.95 ? done / 55.0 : 0.95;
    }
    const PowCreepResult &result() const { return result_; }
    const PowCreepProblem &problem() const { return p_; }

protected:
    bool step() override
    {
        if (stage_ == Stage::pass) {
            passChunk();
            if (position_ == N_) endPass();
            return false;
        }
        outputChunk();
        if (outputPosition_ < N_) return false;
        residuals();
        return true;
    }

private:
    enum class Stage { pass, output };

    // A point of a pass: its drift (b in the scaled units, h = dt*c), its
    // states with, when the pass is sensitive, their derivatives in h and
    // in p, and the factor of its regressors.
    struct Point {
        Point(double b, double p, double dt) : b(b), p(p), h(dt * (b / (p - 1.0))) {}
        Point(const double x[2], double smallest, double dt) : x{x[0], x[1]}
        {
            driftOf(x, smallest, dt, &b, &p);
            h = dt * (b / (p - 1.0));
        }
        double x[2] = {0.0, 0.0};
        double b, p, h;
        std::vector<double> z, dh, dp;
        RowFactor factor;
    };

    void startPass(std::vector<Point> points, bool sensitive)
    {
        sensitive_ = sensitive;
        const int columns = 1 + nPlay_ + offsetColumns_ + (sensitive ? 2 : 0) + 1;
        for (Point &q : points) {
            q.z = x0Scaled_;
            q.dh.assign(size_t(nPlay_), 0.0);
            q.dp.assign(size_t(nPlay_), 0.0);
            q.factor = RowFactor(columns);
        }
        points_ = std::move(points);
        // A row for each part of the points that may run side by side.
        rows_.assign(size_t(parallel::partsFor(int64_t(points_.size()), 1)), std::vector<double>(size_t(columns)));
        position_ = 0;
        stage_ = Stage::pass;
    }

    // The next samples of every point of the pass, the points (each its own
    // states and factor) in parts side by side.
    void passChunk()
    {
        const size_t n = N_ - position_ < kChunk ? N_ - position_ : kChunk;
        const int32_t parts = int32_t(rows_.size()), count = int32_t(points_.size());
        const auto part = [&](int32_t k) {
            for (int32_t i = parallel::partBegin(count, parts, k, 1); i < parallel::partBegin(count, parts, k + 1, 1);
                 ++i)
                passPoint(points_[size_t(i)], n, rows_[size_t(k)].data());
        };
        parallel::runParts(parts, part);
        position_ += n;
    }

    // The next n samples of point q, row its scratch row. The states step as
    // the simulator steps them (strict play update, then the drift), so
    // that they are its states to the bit; the derivatives of an operator
    // the input moves restart from zero, and the drift carries them with
    // its own derivative. Allocates nothing: it may run on a thread.
    void passPoint(Point &q, size_t n, double *row) const
    {
        for (size_t j = position_; j < position_ + n; ++j) {
            const double v = p_.u[j] * su_;
            double gh = 0.0, gp = 0.0;
            for (int k = 0; k < nPlay_; ++k) {
                const size_t i = size_t(k);
                const double r = rScaled_[i], z = q.z[i];
                const double moved = play::forwardUpdate<double>(z, r, v);
                const double d = v - moved;
                const double base = (d >= 0.0 ? d : moved - v) / r;
                // pow(1, p) is 1 exactly: the base of a dragged operator
                // often is.
                const double power = base == 1.0 ? 1.0 : pow(base, q.p);
                const double drift = power * q.h;
                q.z[i] = d >= 0.0 ? drift + moved : moved - drift;
                row[1 + i] = moved;
                if (sensitive_) {
                    const bool held = moved == z;
                    const double sh = held ? q.dh[i] : 0.0, sp = held ? q.dp[i] : 0.0;
                    gh = gh + lagged_[1 + i] * sh;
                    gp = gp + lagged_[1 + i] * sp;
                    const double sign = d >= 0.0 ? 1.0 : -1.0;
                    const double carry = base > 0.0 ? 1.0 - q.h * (q.p * power / base) / r : 1.0;
                    q.dh[i] = sh * carry + sign * power;
                    const double logBase = base > 0.0 && base != 1.0 ? log(base) : 0.0;
                    q.dp[i] = sp * carry + sign * q.h * power * logBase;
                }
            }
            if (j < p_.skip) continue;
            row[0] = v;
            size_t col = size_t(1 + nPlay_);
            if (p_.offset) row[col++] = 1.0;
            if (sensitive_) {
                row[col++] = gh;
                row[col++] = gp;
            }
            row[col] = p_.y[j] * sy_;
            q.factor.add(row);
        }
    }

    // The factor of a point over the regressors and y alone.
    Matrix regressorFactor(const Point &q) const
    {
        if (!sensitive_) return q.factor.triangle();
        std::vector<int> which;
        for (int i = 0; i <= nPlay_ + offsetColumns_; ++i) which.push_back(i);
        which.push_back(q.factor.columns() - 1);
        return columnFactor(q.factor.triangle(), which);
    }

    void endPass()
    {
        if (!result_.searched) return finish(regressorFactor(points_[0]));
        result_.evaluations += int(points_.size());
        if (polishing_) return endPolish();
        if (!sensitive_) {
            // The grid, or the start given: the best point starts the search.
            size_t best = 0;
            double bestMisfit = INFINITY;
            for (size_t i = 0; i < points_.size(); ++i) {
                const double f = fitWeights(regressorFactor(points_[i]), free_, false).relativeMisfit;
                if (f < bestMisfit) {
                    bestMisfit = f;
                    best = i;
                }
            }
            const Point &q = points_[best];
            result_.startB = q.b / su_;
            result_.startP = q.p;
            lagged_ = toVector(fitWeights(regressorFactor(q), free_, false).theta);
            startPass({Point(q.x, smallest_, p_.dt)}, true);
            return;
        }
        const Point &q = points_[0];
        const Matrix regressors = regressorFactor(q);
        const WeightFit fit = fitWeights(regressors, free_, false);
        if (refreshing_) {
            // The current point again, its derivatives now carried with its
            // own weights.
            refreshing_ = false;
            exact_ = true;
            gaussNewton(q, fit);
        } else if (!haveCurrent_ || fit.relativeMisfit < misfit_) {
            const bool first = !haveCurrent_;
            const double decrease = misfit_ - fit.relativeMisfit;
            const double moved = first ? INFINITY : fmax(fabs(q.x[0] - x_[0]), fabs(q.x[1] - x_[1]));
            haveCurrent_ = true;
            misfit_ = fit.relativeMisfit;
            x_[0] = q.x[0];
            x_[1] = q.x[1];
            best_ = regressors;
            // The derivatives were carried with the weights of the point
            // before; the start's come from its own.
            exact_ = first;
            lagged_ = toVector(fit.theta);
            gaussNewton(q, fit);
            damping_ = first ? 1e-3 : damping_ / 3.0;
            if (!first && (moved < 1e-10 || decrease <= 1e-15 * misfit_)) return endSearch(true);
        } else if (!exact_) {
            // A step that fails may have followed derivatives carried with
            // weights that have changed since: they are formed again at the
            // current point, and the step taken again.
            refreshing_ = true;
            return startPass({Point(x_, smallest_, p_.dt)}, true);
        } else {
            // A step along the current point's own derivatives fails: the
            // search has come within the kinks of the play updates, which
            // move with every step and which derivatives do not see.
            return endSearch(true);
        }
        if (misfit_ == 0.0) return endSearch(true);
        if (result_.evaluations >= p_.maxEvaluations) return endSearch(false);
        trial();
    }

    // The Gauss-Newton system at the current point: the derivative J of
    // the fitted output in x (the pass's derivative columns), projected off
    // the regressors whose weights are above zero (the others are held at
    // their bound) and the offset, and the residual it is to reduce, both
    // as the factor of those columns gives them.
    void gaussNewton(const Point &q, const WeightFit &fit)
    {
        std::vector<int> which;
        for (int i = 0; i <= nPlay_; ++i)
            if (fit.theta(i) > 0.0) which.push_back(i);
        if (p_.offset) which.push_back(nPlay_ + 1);
        for (int i = 1; i <= 3; ++i) which.push_back(nPlay_ + offsetColumns_ + i);
        const Matrix t = columnFactor(q.factor.triangle(), which);
        const Index f = Index(which.size()) - 3;
        // dh/dx1 = h*ln(10), dp/dx2 = (p - 1)*ln(10).
        Eigen::Matrix2d J = t.block(f, f, 2, 2);
        J.col(0) *= q.h * log(10.0);
        J.col(1) *= (q.p - 1.0) * log(10.0);
        normal_ = J.transpose() * J;
        gradient_ = J.transpose() * t.block(f, f + 2, 2, 1);
    }

    // The coordinates a step may move: not one at a bound that the
    // gradient pushes beyond it.
    bool movable(int i) const
    {
        return !((x_[i] == kDriftLower[i] && gradient_(i) < 0.0) || (x_[i] == kDriftUpper[i] && gradient_(i) > 0.0));
    }

    // A damped step from the current point, kept within the box: a
    // coordinate at a bound that the step would take beyond it stays
    // there, and the step of the other is solved for alone; one that would
    // pass a bound stops at it.
    void trial()
    {
        Eigen::Matrix2d A = normal_;
        const double largest = fmax(A(0, 0), A(1, 1));
        for (int i = 0; i < 2; ++i) A(i, i) += damping_ * fmax(A(i, i), 1e-12 * largest);
        Eigen::Vector2d delta = A.ldlt().solve(gradient_);
        for (int i = 0; i < 2; ++i) {
            const bool outward =
                (x_[i] == kDriftLower[i] && delta(i) < 0.0) || (x_[i] == kDriftUpper[i] && delta(i) > 0.0);
            if (outward) {
                const int j = 1 - i;
                delta(i) = 0.0;
                delta(j) = A(j, j) > 0.0 ? gradient_(j) / A(j, j) : 0.0;
            }
        }
        double x[2];
        for (int i = 0; i < 2; ++i) {
            const double t = x_[i] + (delta(i) == delta(i) ? delta(i) : 0.0);
            x[i] = t < kDriftLower[i] ? kDriftLower[i] : t > kDriftUpper[i] ? kDriftUpper[i] : t;
        }
        if (x[0] == x_[0] && x[1] == x_[1]) return endSearch(true);
        startPass({Point(x, smallest_, p_.dt)}, true);
    }

    // Within the kinks of the play updates the search goes on without
    // derivatives: a step of each coordinate at a time in both directions
    // (but of one held at a bound), the steps shortened fourfold while
    // none lowers the misfit by more than rounding, from 1e-5 down to
    // 1e-7.
    void endSearch(bool converged)
    {
        result_.converged = converged;
        polishing_ = true;
        polishStep_ = 1e-5;
        polish();
    }

    void polish()
    {
        std::vector<Point> points;
        for (int i = 0; i < 2; ++i)
            for (double direction : {-1.0, 1.0}) {
                // A coordinate the search holds at a bound stays there.
                if (!movable(i)) continue;
                double x[2] = {x_[0], x_[1]};
                const double t = x[i] + direction * polishStep_;
                x[i] = t < kDriftLower[i] ? kDriftLower[i] : t > kDriftUpper[i] ? kDriftUpper[i] : t;
                if (x[i] != x_[i]) points.push_back(Point(x, smallest_, p_.dt));
            }
        if (points.empty() || polishStep_ < 1e-7 || result_.evaluations >= p_.maxEvaluations) return endPolishing();
        startPass(points, false);
    }

    void endPolish()
    {
        size_t best = points_.size();
        double bestMisfit = misfit_;
        for (size_t i = 0; i < points_.size(); ++i) {
            const double f = fitWeights(points_[i].factor.triangle(), free_, false).relativeMisfit;
            if (f < bestMisfit) {
                bestMisfit = f;
                best = i;
            }
        }
        if (best < points_.size()) {
            // A step that gains no more than rounding does is taken, but
            // the next is shorter.
            if (!(misfit_ - bestMisfit > 1e-12 * misfit_)) polishStep_ /= 4.0;
            misfit_ = bestMisfit;
            x_[0] = points_[best].x[0];
            x_[1] = points_[best].x[1];
            best_ = points_[best].factor.triangle();
        } else {
            polishStep_ /= 4.0;
        }
        polish();
    }

    void endPolishing()
    {
        polishing_ = false;
        double b, p;
        driftOf(x_, smallest_, p_.dt, &b, &p);
        result_.b = b / su_;
        result_.p = p;
        for (int i = 0; i < 2; ++i) {
            const double fraction = (x_[i] - kDriftLower[i]) / (kDriftUpper[i] - kDriftLower[i]);
            (i == 0 ? result_.bAtBound : result_.pAtBound) = fraction < 1e-6 || fraction > 1.0 - 1e-6;
        }
        finish(best_);
    }

    static std::vector<double> toVector(const Vector &v) { return std::vector<double>(v.data(), v.data() + v.size()); }

    // The weights from the factor of the drift found (its states are the
    // model's, scaled), then the model's output over the record in the
    // record's own units.
    void finish(const Matrix &regressors)
    {
        points_.clear();
        result_.weights = fitWeights(regressors, free_, true);
        result_.status = result_.weights.status;
        stage_ = Stage::output;
        if (!result_.status.ok()) {
            // No model: its weights, output and residuals NaN.
            result_.weights.theta.setConstant(NAN);
            result_.weights.bound.assign(result_.weights.bound.size(), false);
            result_.output.assign(N_, NAN);
            result_.residualRms = result_.residualMax = NAN;
            outputPosition_ = N_;
            return;
        }
        // Back to the record's units: w by su/sy, the offset by 1/sy.
        for (Index j = 0; j <= Index(nPlay_); ++j) result_.weights.theta(j) = result_.weights.theta(j) * su_ / sy_;
        if (p_.offset) result_.offset = result_.weights.theta(nPlay_ + 1) = result_.weights.theta(nPlay_ + 1) / sy_;
        w_ = toVector(result_.weights.theta.head(nPlay_ + 1));
        z_ = p_.x0;
        result_.output.assign(N_, 0.0);
        outputPosition_ = 0;
        if (p_.crossValidate) {
            blocks_ = SampleBlocks(N_, p_.skip, 0.0);
            blockFactors_.assign(SampleBlocks::kBlocks, RowFactor(nPlay_ + offsetColumns_ + 2));
            states_.resize(kChunk * size_t(nPlay_));
        }
    }

    void outputChunk()
    {
        const size_t n = N_ - outputPosition_ < kChunk ? N_ - outputPosition_ : kChunk;
        if (n == 0) return;
        const double step = p_.dt * (result_.b / (result_.p - 1.0));
        double *states = p_.crossValidate ? states_.data() : nullptr;
        simd::run<powcreep::SimulatorSteps>(simd::fastestPath(), count_t(n), p_.u.data() + outputPosition_, z_.data(),
                                            states, result_.output.data() + outputPosition_, (const double *)w_.data(),
                                            count_t(nPlay_), p_.r.data(), result_.p, step);
        if (states) {
            // The model's regressors, scaled as the search scales them,
            // into the factor of their block.
            row_.resize(size_t(nPlay_ + offsetColumns_) + 2);
            for (size_t j = 0; j < n; ++j) {
                const size_t sample = outputPosition_ + j;
                if (sample < p_.skip) continue;
                row_[0] = p_.u[sample] * su_;
                for (int k = 0; k < nPlay_; ++k) row_[size_t(1 + k)] = states[j * size_t(nPlay_) + size_t(k)] * su_;
                if (p_.offset) row_[size_t(nPlay_) + 1] = 1.0;
                row_[size_t(nPlay_ + offsetColumns_) + 1] = p_.y[sample] * sy_;
                blockFactors_[size_t(blocks_.block(sample))].add(row_.data());
            }
        }
        if (p_.offset)
            for (size_t j = outputPosition_; j < outputPosition_ + n; ++j)
                result_.output[j] = result_.output[j] + result_.offset;
        outputPosition_ += n;
    }

    void residuals()
    {
        if (!result_.status.ok()) return;
        if (p_.crossValidate) {
            std::vector<int> all;
            const int columns = nPlay_ + offsetColumns_ + 2;
            for (int k = 0; k < columns; ++k) all.push_back(k);
            result_.score = foldScore(blockFolds(blockFactors_, columns), all, free_);
        }
        const Residuals r = residualsOf(p_.y, result_.output, p_.skip, sy_);
        result_.residualRms = r.rms;
        result_.residualMax = r.largest;
    }

    PowCreepProblem p_;
    size_t N_;
    int nPlay_;
    int offsetColumns_ = 0;
    std::vector<bool> free_; // the offset's weight has no sign constraint
    double su_, sy_, smallest_;
    std::vector<double> rScaled_, x0Scaled_, row_, lagged_, w_, z_, states_;
    std::vector<std::vector<double>> rows_; // a row per part of a pass
    SampleBlocks blocks_{1, 0, 0.0};
    std::vector<RowFactor> blockFactors_;
    std::vector<Point> points_;
    bool sensitive_ = false, haveCurrent_ = false, exact_ = false, refreshing_ = false, polishing_ = false;
    double x_[2] = {0.0, 0.0}, misfit_ = INFINITY, damping_ = 1e-3, polishStep_ = 0.0;
    Matrix best_;
    Eigen::Matrix2d normal_;
    Eigen::Vector2d gradient_;
    size_t position_ = 0, outputPosition_ = 0;
    Stage stage_ = Stage::pass;
    PowCreepResult result_;
};

} // namespace fitting

#endif
