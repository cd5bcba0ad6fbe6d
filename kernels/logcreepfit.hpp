// Identification of the log-creep model from a record: the weights w and
// c of each candidate structure (a subset of the play thresholds r, a
// subset of the creep dead zones a, tau and nDec), the candidate chosen by
// its output error on held-out parts of the record, and that candidate
// fitted on every sample used.
//
// Held out is either a fixed part of the record (blocks spread over it,
// record.hpp), the candidate with the smallest error chosen; or, in turn,
// each of the ten blocks, every candidate fitted on the nine others
// (cross-validation): the mean of a candidate's ten squared errors and its
// standard error then say how well it predicts and how surely, and the
// candidate chosen is the one with the fewest weights among those whose
// mean lies within one standard error of the best (the one-standard-error
// rule), so that a structure the record cannot tell from a simpler one is
// not taken.
//
// The states do not depend on the weights, so the record is simulated once
// for every distinct tau (over the most decades any candidate with it
// takes; the creep sums of fewer decades are partial sums of the same
// states) and every candidate's regressors (u, the play states, its creep
// sums) are folded, together with y, into one streaming factor per block
// of the sample partition (factor.hpp). Every candidate's fit and held-out
// error then follow from those factors alone. Input and output are scaled
// by powers of two first (record.hpp), which the model commutes with, so
// that no unit overflows or underflows a square. A last pass simulates the
// chosen model in the record's own units and forms its output exactly as
// logCreepOutput does.
#ifndef TOOLBOX_FITTING_LOGCREEPFIT_HPP
#define TOOLBOX_FITTING_LOGCREEPFIT_HPP

#include "job.hpp"
#include "folds.hpp"
#include "logcreep.hpp"
#include "memory.hpp"
#include "outputmap.hpp"
#include "parallel.hpp"
#include "play.hpp"
#include "record.hpp"
#include "weights.hpp"

#include <math.h>
#include <vector>

namespace fitting {

// A candidate's structure: its thresholds, dead zones, tau and nDec, and
// the terms beside the model it fits: an output offset (of either sign),
// a slow drift (the powers 1 ... drift of the time, scaled to [0, 1] over
// the samples used, of either sign; not part of the model) and an output
// map (outputmap.hpp) on the problem's knots. Its play operators start at
// rest (or the problem's x0), or with fromAbove at u(1) + r, the state a
// descent to the record's first input leaves (a stage whose loops close
// at the bottom of its range starts so after every return there).
struct LogCreepCandidate {
    double tau;
    int nDec;
    std::vector<int> plays, creep; // indices into the problem's r and a
    bool offset = false;
    int drift = 0;
    bool map = false;
    bool fromAbove = false;
    int hysteresisWeights() const { return 1 + int(plays.size()) + int(creep.size()); }
    // The map's free slopes: one per knot (the middle segment's is 1).
    int weights(size_t knots) const { return hysteresisWeights() + (offset ? 1 : 0) + drift + (map ? int(knots) : 0); }
};

// A candidate of another model, scored on the same blocks of the same
// record: its mean squared held-out error and that mean's standard error,
// the output scaled by unitScale(y) as every fit scales it, and its
// parameters.
struct Rival {
    FoldScore score;
    int parameters;
};

struct LogCreepProblem {
    std::vector<double> u, y; // the record
    double dt;
    std::vector<double> r, a; // play thresholds and creep dead zones
    std::vector<LogCreepCandidate> candidates;
    std::vector<double> x0;    // the initial state, or empty for at rest
    std::vector<double> knots; // of the candidates' output maps
    size_t skip;
    double holdout;     // with several candidates, the fraction held out
    bool crossValidate; // instead, each block held out in turn
    // Cross-validated: candidates of other models on the same blocks, which
    // the choice weighs with this fit's own.
    std::vector<Rival> rivals;
};

struct CandidateResult {
    double heldOutRms;      // NaN with one candidate, Inf for one whose fit failed
    double heldOutRmsError; // cross-validated: the standard error of heldOutRms, else NaN
    Status status;
    double meanSquare = INFINITY, meanSquareError = INFINITY; // the score, the output scaled by unitScale(y)
};

struct LogCreepResult {
    Status status; // of the fit returned
    int chosen = 0;
    int best = 0;        // the candidate (or candidates + rival) of the smallest held-out error
    int withinError = 0; // cross-validated: the candidates within one standard error of the best
    int rival = -1;      // the rival chosen; then no model of this fit is formed
    std::vector<CandidateResult> candidates;
    std::vector<double> r, a; // the chosen candidate's thresholds and dead zones
    WeightFit weights;        // w, c, offset, drift, the map's free slopes, in the record's units
    double offset = 0.0;
    OutputMap map;              // no knots: none
    std::vector<double> drift;  // over the record, or empty
    std::vector<double> x0;     // the chosen model's initial state (empty: no model)
    std::vector<double> output; // the fitted model's output over the record, drift included
    double residualRms = 0.0, residualMax = 0.0;
};

class LogCreepFit : public Job {
public:
    static constexpr size_t kChunk = 4096;
    // Candidates scored on one thread before another is worth starting.
    static constexpr int64_t kCandidatesPerPart = 8;

    explicit LogCreepFit(LogCreepProblem problem) : p_(std::move(problem))
    {
        N_ = p_.u.size();
        nPlay_ = int(p_.r.size());
        nCreep_ = int(p_.a.size());
        const int C = int(p_.candidates.size());
        su_ = unitScale(p_.u.data(), N_);
        sy_ = unitScale(p_.y.data(), N_);
        blocks_ = SampleBlocks(N_, p_.skip, C > 1 && !p_.crossValidate ? p_.holdout : 0.0);
        rScaled_ = scaled(p_.r, su_);
        aScaled_ = scaled(p_.a, su_);

        // One simulation per distinct tau; the first also carries the play
        // rows, which every candidate shares.
        for (int c = 0; c < C; ++c) {
            const LogCreepCandidate &k = p_.candidates[size_t(c)];
            size_t g = 0;
            while (g < groups_.size() && !(groups_[g].tau == k.tau)) ++g;
            if (g == groups_.size()) groups_.push_back({k.tau, 0, groups_.empty() ? nPlay_ : 0, {}, {}, {}, {}});
            const int decades = int(logcreep::creepDecades(count_t(k.nDec), count_t(nCreep_)));
            if (decades > groups_[g].decades) groups_[g].decades = decades;
            groupOf_.push_back(int(g));
            // Its creep sums, each a column that candidates of the same
            // tau, decades and dead zone share.
            std::vector<int> columns;
            for (int element : k.creep) {
                const CreepSum sum{int(g), decades, element};
                size_t s = 0;
                while (s < creepSums_.size() && !(creepSums_[s] == sum)) ++s;
                if (s == creepSums_.size()) creepSums_.push_back(sum);
                columns.push_back(int(s));
            }
            creepColumns_.push_back(std::move(columns));
        }
        if (groups_.empty()) groups_.push_back({1.0, 0, nPlay_, {}, {}, {}, {}});
        for (Group &g : groups_) {
            const size_t creepRows = size_t(g.decades) * size_t(nCreep_), M = size_t(g.playRows) + creepRows;
            g.state.assign(M, 0.0);
            if (!p_.x0.empty())
                for (size_t i = 0; i < M; ++i) g.state[i] = p_.x0[g.playRows ? i : size_t(nPlay_) + i] * su_;
            g.aRow.resize(creepRows);
            g.qRow.resize(creepRows);
            if (creepRows)
                logcreep::simulatorRowConstants(0, count_t(creepRows), count_t(nCreep_), aScaled_.data(), g.tau, p_.dt,
                                                g.aRow.data(), g.qRow.data());
            g.columns.resize(M * kChunk);
        }
        // The terms beside the model, after the creep sums: the offset,
        // the drift's powers, the map's ramps; y last.
        for (const LogCreepCandidate &k : p_.candidates) {
            offset_ = offset_ || k.offset;
            drift_ = k.drift > drift_ ? k.drift : drift_;
            map_ = map_ || k.map;
            fromAbove_ = fromAbove_ || k.fromAbove;
        }
        // The play operators started from above, after the creep sums.
        aboveColumn_ = 1 + nPlay_ + int(creepSums_.size());
        if (fromAbove_ && N_ > 0)
            for (int i = 0; i < nPlay_; ++i) aboveState_.push_back(p_.u[0] * su_ + rScaled_[size_t(i)]);
        extrasColumn_ = aboveColumn_ + (fromAbove_ ? nPlay_ : 0);
        columns_ = extrasColumn_ + (offset_ ? 1 : 0) + drift_ + (map_ ? int(p_.knots.size()) + 1 : 0) + 1;
        knotsScaled_ = scaled(p_.knots, sy_);
        timeSpan_ = N_ > p_.skip + 1 ? double(N_ - 1 - p_.skip) : 1.0;
        segments_ = map_ ? p_.knots.size() + 1 : 1;
        factors_.assign(SampleBlocks::kBlocks * segments_, RowFactor(columns_));
        row_.resize(size_t(columns_));
        result_.candidates.assign(size_t(C), {C > 1 || !p_.rivals.empty() ? 0.0 : NAN, NAN, {}});
        passChunks_ = (N_ + kChunk - 1) / kChunk;
    }

    // An upper bound of the bytes a fit takes: its record and output, the
    // factors of every block and map segment, those of the folds (or the
    // parts merged from them), and the simulations of up to `taus`
    // distinct time constants of at most maxDecades decades. The columns:
    // u, the plays, nCreep creep sums for each of `creepSets` pairs of tau
    // and nDec, `extras` more, and y.
    static double bytes(double N, double nPlay, double nCreep, double creepSets, double taus, double maxDecades,
                        double extras, double segments)
    {
        const double columns = 2.0 + nPlay + creepSets * nCreep + extras;
        const double states = nPlay + maxDecades * nCreep;
        const double factors = SampleBlocks::kBlocks * (2.0 * segments + 5.0) + 5.0;
        return 8.0 * 4.0 * N + factors * factorBytes(columns) + taus * 8.0 * states * (double(kChunk) + 3.0);
    }

    double progress() const override { return double(unitsDone_) / double(2 * passChunks_ + 1); }

    // The pass over the record alone, until the clock passes deadline (at
    // least one chunk) or the pass ends; returns whether it has. A search
    // whose rivals are fitted meanwhile runs it beside them, and sets them
    // (setRival) before the fit goes on to score its candidates.
    bool advancePass(double deadline)
    {
        while (position_ < N_) {
            ++unitsDone_;
            regressorChunk();
            if (monotonicSeconds() >= deadline) break;
        }
        return position_ >= N_;
    }
    void setRival(size_t i, const Rival &rival) { p_.rivals[i] = rival; }
    const LogCreepResult &result() const { return result_; }
    const LogCreepProblem &problem() const { return p_; }
    double inputScale() const { return su_; }

protected:
    bool step() override
    {
        ++unitsDone_;
        if (position_ < N_) {
            regressorChunk();
            return false;
        }
        if (!solved_) {
            solve();
            solved_ = true;
            if (!result_.status.ok() || result_.rival >= 0) return true;
            startOutput();
            return N_ == 0;
        }
        outputChunk();
        if (outputPosition_ < N_) return false;
        residuals();
        return true;
    }

private:
    struct Group {
        double tau;
        int decades;
        int playRows;
        std::vector<double> state, aRow, qRow, columns;
    };
    // A creep sum: element k of group g summed over its first decades.
    struct CreepSum {
        int group, decades, element;
        bool operator==(const CreepSum &o) const
        {
            return group == o.group && decades == o.decades && element == o.element;
        }
    };

    // The next samples through every simulation, their regressor rows into
    // the factors of their blocks.
    void regressorChunk()
    {
        const size_t n = N_ - position_ < kChunk ? N_ - position_ : kChunk;
        uScaled_.resize(n);
        for (size_t j = 0; j < n; ++j) uScaled_[j] = p_.u[position_ + j] * su_;
        for (Group &g : groups_)
            simd::run<logcreep::SimulatorSteps>(simd::fastestPath(), count_t(n), uScaled_.data(), g.state.data(),
                                                g.columns.data(), (double *)nullptr, (const double *)nullptr,
                                                (const double *)nullptr, count_t(g.decades), count_t(g.playRows),
                                                count_t(nCreep_), rScaled_.data(), g.aRow.data(), g.qRow.data());
        const size_t M0 = groups_[0].state.size();
        for (size_t j = 0; j < n; ++j) {
            const size_t sample = position_ + j;
            // The play operators from above step as the simulator steps its own.
            for (size_t i = 0; i < aboveState_.size(); ++i)
                aboveState_[i] = play::forwardUpdate(aboveState_[i], rScaled_[i], uScaled_[j]);
            if (sample < p_.skip) continue;
            size_t col = 0;
            row_[col++] = uScaled_[j];
            for (int i = 0; i < nPlay_; ++i) row_[col++] = groups_[0].columns[j * M0 + size_t(i)];
            for (const CreepSum &s : creepSums_) {
                const Group &g = groups_[size_t(s.group)];
                const double *creep = &g.columns[j * g.state.size() + size_t(g.playRows)];
                double sum = 0.0;
                for (int d = 0; d < s.decades; ++d) sum = sum + creep[size_t(d) * size_t(nCreep_) + size_t(s.element)];
                row_[col++] = sum;
            }
            for (double z : aboveState_) row_[col++] = z;
            if (offset_) row_[col++] = 1.0;
            double power = 1.0;
            for (int d = 0; d < drift_; ++d) row_[col++] = power = power * time(sample);
            const double y = p_.y[sample] * sy_;
            if (map_)
                for (size_t m = 0; m <= knotsScaled_.size(); ++m) {
                    const double psi = OutputMap::ramp(knotsScaled_, m, y);
                    row_[col++] = m == OutputMap::middle(knotsScaled_.size()) ? psi : -psi;
                }
            row_[col] = y;
            const size_t segment = map_ ? OutputMap::segment(knotsScaled_, y) : 0;
            factors_[size_t(blocks_.block(sample)) * segments_ + segment].add(row_.data());
        }
        position_ += n;
    }

    // Sample j's time, scaled to [0, 1] over the samples used.
    double time(size_t j) const { return (double(j) - double(p_.skip)) / timeSpan_; }

    // The columns of candidate c in the factors, its target last: y, or
    // with a map the middle segment's ramp (the other ramps are stored
    // negated, so that with nonnegative slopes G(y) = model).
    std::vector<int> candidateColumns(int c) const
    {
        const LogCreepCandidate &k = p_.candidates[size_t(c)];
        std::vector<int> which{0};
        for (int i : k.plays) which.push_back((k.fromAbove ? aboveColumn_ : 1) + i);
        for (int s : creepColumns_[size_t(c)]) which.push_back(1 + nPlay_ + s);
        int column = extrasColumn_;
        if (offset_) {
            if (k.offset) which.push_back(column);
            ++column;
        }
        for (int d = 0; d < k.drift; ++d) which.push_back(column + d);
        column += drift_;
        if (k.map) {
            const int middle = int(OutputMap::middle(p_.knots.size()));
            for (int m = 0; m <= int(p_.knots.size()); ++m)
                if (m != middle) which.push_back(column + m);
            which.push_back(column + middle);
        } else {
            which.push_back(columns_ - 1);
        }
        return which;
    }

    // The columns of candidate c without a sign constraint: the offset and
    // the drift.
    std::vector<bool> freeColumns(int c) const
    {
        const LogCreepCandidate &k = p_.candidates[size_t(c)];
        std::vector<bool> free(size_t(k.hysteresisWeights()), false);
        free.insert(free.end(), size_t((k.offset ? 1 : 0) + k.drift), true);
        return free;
    }

    // 0: outside the held-out blocks, 1: held out, 2: all; of one map
    // segment, or of all with segment -1.
    RowFactor merged(int part, int segment = -1) const
    {
        RowFactor f(columns_);
        for (size_t k = 0; k < factors_.size(); ++k)
            if ((part == 2 || int(blocks_.held(int(k / segments_))) == part) &&
                (segment < 0 || int(k % segments_) == segment))
                f.absorb(factors_[k]);
        return f;
    }

    // The parts each candidate is fitted on and scored on: the samples
    // outside the held-out blocks and those in them, or with
    // cross-validation each block with samples against all the others.
    std::vector<Fold> parts() const
    {
        if (p_.crossValidate) return blockFolds(factors_, columns_, segments_);
        Fold f{merged(0), merged(1), {}};
        if (segments_ > 1)
            for (size_t m = 0; m < segments_; ++m) f.segments.push_back(merged(1, int(m)));
        return {f};
    }

    // Each candidate's twin with an output map (folds.hpp): the same
    // structure and terms with a map; or -1.
    std::vector<int> mapTwins() const
    {
        const std::vector<LogCreepCandidate> &k = p_.candidates;
        std::vector<int> out(k.size(), -1);
        for (size_t c = 0; c < k.size(); ++c)
            for (size_t t = 0; t < k.size() && !k[c].map; ++t)
                if (k[t].map && k[t].offset == k[c].offset && k[t].tau == k[c].tau && k[t].nDec == k[c].nDec &&
                    k[t].plays == k[c].plays && k[t].creep == k[c].creep && k[t].drift == k[c].drift &&
                    k[t].fromAbove == k[c].fromAbove)
                    out[c] = int(t);
        return out;
    }

    // Where candidate c fits a map: its slopes among its weights.
    MapSlopes mapSlopes(int c) const
    {
        const LogCreepCandidate &k = p_.candidates[size_t(c)];
        if (!k.map) return {};
        return {Index(k.hysteresisWeights() + (k.offset ? 1 : 0) + k.drift), OutputMap::middle(p_.knots.size())};
    }

    void solve()
    {
        const int C = int(p_.candidates.size());
        int chosen = 0;
        if (C > 1 || !p_.rivals.empty()) {
            const std::vector<Fold> folds = parts();
            // Every candidate's score, the candidates in parts side by side
            // (each score its own), then the rivals'.
            std::vector<FoldScore> scores(static_cast<size_t>(C));
            const int32_t parts = parallel::partsFor(C, kCandidatesPerPart);
            foldWaitingRows(folds);
            const auto score = [&](int32_t k) {
                for (int32_t c = parallel::partBegin(C, parts, k, 1); c < parallel::partBegin(C, parts, k + 1, 1); ++c)
                    scores[size_t(c)] = foldScore(folds, candidateColumns(c), freeColumns(c), mapSlopes(c));
            };
            parallel::runParts(parts, score);
            std::vector<int> parameters;
            int firstFailure = -1;
            for (int c = 0; c < C; ++c) {
                const FoldScore &s = scores[size_t(c)];
                parameters.push_back(p_.candidates[size_t(c)].weights(p_.knots.size()));
                CandidateResult &k = result_.candidates[size_t(c)];
                k.status = s.status;
                k.meanSquare = s.mean;
                k.meanSquareError = s.spread;
                if (!k.status.ok()) {
                    k.heldOutRms = INFINITY;
                    if (firstFailure < 0) firstFailure = c;
                    continue;
                }
                k.heldOutRms = sqrt(s.mean) / sy_;
                // The RMS's standard error from the mean's, to first order.
                if (p_.crossValidate) k.heldOutRmsError = s.spread / (2.0 * sqrt(s.mean)) / sy_;
            }
            for (const Rival &r : p_.rivals) {
                scores.push_back(r.score);
                parameters.push_back(r.parameters);
            }
            const Choice choice = fitting::choose(scores, parameters, p_.crossValidate, mapTwins());
            if (choice.best < 0 && C == 0) { // the rivals alone, all failed: the first gives the reason
                result_.rival = 0;
                result_.chosen = -1;
                return;
            }
            if (choice.best < 0) {
                choose(firstFailure);
                return noModel(result_.candidates[size_t(firstFailure)].status);
            }
            result_.best = choice.best;
            result_.withinError = choice.withinError;
            chosen = choice.chosen;
            if (chosen >= C) {
                result_.rival = chosen - C;
                result_.chosen = -1;
                return;
            }
        }
        choose(chosen);
        WeightFit fit =
            fitWeights(columnFactor(merged(2).triangle(), candidateColumns(chosen)), freeColumns(chosen), true);
        if (!fit.status.ok()) return noModel(fit.status);
        result_.status = fit.status;
        // Back to the record's units: the hysteresis weights by su/sy, the
        // offset and drift by 1/sy; the map's slopes have none.
        const LogCreepCandidate &k = p_.candidates[size_t(chosen)];
        const Index H = k.hysteresisWeights(), extras = H + (k.offset ? 1 : 0) + k.drift;
        for (Index j = 0; j < H; ++j) fit.theta(j) = fit.theta(j) * su_ / sy_;
        for (Index j = H; j < extras; ++j) fit.theta(j) = fit.theta(j) / sy_;
        if (k.offset) result_.offset = fit.theta(H);
        if (k.map) {
            result_.map.knots = p_.knots;
            const size_t middle = OutputMap::middle(p_.knots.size());
            for (size_t m = 0, j = size_t(extras); m <= p_.knots.size(); ++m)
                result_.map.slopes.push_back(m == middle ? 1.0 : fit.theta(Index(j++)));
        }
        result_.weights = std::move(fit);
    }

    void choose(int c)
    {
        result_.chosen = c;
        const LogCreepCandidate &k = p_.candidates[size_t(c)];
        for (int i : k.plays) result_.r.push_back(p_.r[size_t(i)]);
        for (int i : k.creep) result_.a.push_back(p_.a[size_t(i)]);
    }

    // A fit that gives no model: its weights, output and residuals NaN.
    void noModel(const Status &why)
    {
        result_.status = why;
        const Index K = p_.candidates[size_t(result_.chosen)].weights(p_.knots.size());
        result_.weights.theta = Vector::Constant(K, NAN);
        result_.weights.bound.assign(size_t(K), false);
        result_.output.assign(N_, NAN);
        result_.residualRms = result_.residualMax = NAN;
    }

    // The chosen model in the record's units, from the initial state.
    void startOutput()
    {
        const LogCreepCandidate &k = p_.candidates[size_t(result_.chosen)];
        const size_t nPlay = result_.r.size(), nCreep = result_.a.size();
        decades_ = int(logcreep::creepDecades(count_t(k.nDec), count_t(nCreep)));
        const size_t creepRows = size_t(decades_) * nCreep;
        state_.assign(nPlay + creepRows, 0.0);
        if (!p_.x0.empty()) state_.assign(p_.x0.begin(), p_.x0.begin() + long(state_.size()));
        if (k.fromAbove && N_ > 0)
            for (size_t i = 0; i < nPlay; ++i) state_[i] = p_.u[0] + result_.r[i];
        result_.x0 = state_;
        aRow_.resize(creepRows);
        qRow_.resize(creepRows);
        if (creepRows)
            logcreep::simulatorRowConstants(0, count_t(creepRows), count_t(nCreep), result_.a.data(), k.tau, p_.dt,
                                            aRow_.data(), qRow_.data());
        const Vector &theta = result_.weights.theta;
        w_.assign(theta.data(), theta.data() + nPlay + 1);
        c_.assign(theta.data() + nPlay + 1, theta.data() + k.hysteresisWeights());
        driftWeights_.assign(theta.data() + k.hysteresisWeights() + (k.offset ? 1 : 0),
                             theta.data() + k.hysteresisWeights() + (k.offset ? 1 : 0) + k.drift);
        if (k.drift) result_.drift.assign(N_, 0.0);
        result_.output.assign(N_, 0.0);
    }

    void outputChunk()
    {
        const size_t n = N_ - outputPosition_ < kChunk ? N_ - outputPosition_ : kChunk;
        simd::run<logcreep::SimulatorSteps>(simd::fastestPath(), count_t(n), p_.u.data() + outputPosition_,
                                            state_.data(), (double *)nullptr, result_.output.data() + outputPosition_,
                                            (const double *)w_.data(), (const double *)c_.data(), count_t(decades_),
                                            count_t(result_.r.size()), count_t(result_.a.size()), result_.r.data(),
                                            aRow_.data(), qRow_.data());
        // The model's output (the map's inverse of the hysteresis model's
        // plus the offset), with the drift beside the hysteresis model.
        const bool map = !result_.map.knots.empty();
        for (size_t j = outputPosition_; j < outputPosition_ + n; ++j) {
            double g = result_.output[j] + result_.offset;
            if (!driftWeights_.empty()) {
                double drift = 0.0, power = 1.0;
                for (double weight : driftWeights_) drift = drift + weight * (power = power * time(j));
                result_.drift[j] = drift;
                g = g + drift;
            }
            result_.output[j] = map ? result_.map.inverse(g) : g;
        }
        outputPosition_ += n;
    }

    void residuals()
    {
        const Residuals r = residualsOf(p_.y, result_.output, p_.skip, sy_);
        result_.residualRms = r.rms;
        result_.residualMax = r.largest;
    }

    LogCreepProblem p_;
    size_t N_;
    int nPlay_, nCreep_, columns_, extrasColumn_ = 0, drift_ = 0;
    bool offset_ = false, map_ = false, fromAbove_ = false;
    int aboveColumn_ = 0;
    std::vector<double> aboveState_; // scaled
    double timeSpan_ = 1.0;
    double su_, sy_;
    SampleBlocks blocks_{1, 0, 0.0};
    std::vector<double> rScaled_, aScaled_, knotsScaled_, uScaled_, row_;
    std::vector<Group> groups_;
    std::vector<int> groupOf_;
    std::vector<CreepSum> creepSums_;
    std::vector<std::vector<int>> creepColumns_; // per candidate, indices into creepSums_
    std::vector<RowFactor> factors_;             // per block, per map segment
    size_t segments_ = 1;
    size_t position_ = 0, outputPosition_ = 0, passChunks_ = 0, unitsDone_ = 0;
    bool solved_ = false;
    int decades_ = 0;
    std::vector<double> state_, aRow_, qRow_, w_, c_, driftWeights_;
    LogCreepResult result_;
};

} // namespace fitting

#endif
