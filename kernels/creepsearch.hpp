// What fitCreep adds to the log-creep fit: the structures it searches, and
// what it judges a record and a model by.
//
// The structures are subsets of one set of play thresholds and one set of
// creep dead zones, so that one simulation of the record serves them all
// (logcreepfit.hpp): thresholds j*S/n below half the input's range R for n
// of 4, 8 or 16 operators spread over S = R/2 or S = R/4 (all of them
// multiples of R/64; none from R/2 up, since such an operator moves only
// while the input first rises: a constant after it, which the output
// offset takes), dead zones {0} or {0, z} with z one of R/16, R/8 and R/4,
// two time constants half a decade apart, and each with its default
// decades and one fewer. Every candidate fits an output offset (the
// sensor's zero): scored as a further term like the map, it would be
// taken too rarely, since on the fold that holds out the first rise the
// largest thresholds are nearly collinear with it.
//
// Each structure is tried with its play operators starting at rest and
// from above (logcreepfit.hpp): a record need not start at rest, and a
// stage whose loops close at the bottom of its range starts from above
// after every return there. Each is tried without and with an output map (on knots at the
// output's quantiles; its held-out error is scored in y), the map taken
// only where it predicts clearly better (folds.hpp). A
// drift of the output is searched only where asked: on a record not much
// longer than the slowest creep, a drift in time stands in for that creep
// and predicts held-out parts as well, but a compensator without the
// creep tracks worse.
#ifndef TOOLBOX_FITTING_CREEPSEARCH_HPP
#define TOOLBOX_FITTING_CREEPSEARCH_HPP

#include "logcreepfit.hpp"
#include "parallel.hpp"
#include "powcreepfit.hpp"
#include "record.hpp"

#include <algorithm>
#include <math.h>
#include <memory>
#include <vector>

namespace fitting {

// The candidates' common thresholds and dead zones, and the candidates;
// and the thresholds of the power-creep candidate (indices into r): the
// most operators spread over R/2, or those given.
struct LogCreepStructures {
    std::vector<double> r, a;
    std::vector<LogCreepCandidate> candidates;
    std::vector<int> powPlays;
};

// What the search varies; an empty list takes the defaults. Given
// thresholds or dead zones (rGiven, aGiven; possibly none) are the only set
// of their kind.
struct LogCreepSearch {
    double range = 0.0, dt = 0.0, duration = 0.0;
    bool rGiven = false, aGiven = false;
    std::vector<double> r, a, tau;
    std::vector<int> nPlay, nDec;
    std::vector<int> map, drift; // map: 0 without, 1 with; drift: degrees
    bool mapPossible = true;     // false where the output gives no knots
};

// The knots of the search's output maps.
constexpr int kMapKnots = 4;

// Sets of values as indices into their union, which is sorted: each set
// keeps its own order.
inline std::vector<std::vector<int>> asIndices(const std::vector<std::vector<double>> &sets, std::vector<double> &all)
{
    for (const std::vector<double> &set : sets) all.insert(all.end(), set.begin(), set.end());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    std::vector<std::vector<int>> out;
    for (const std::vector<double> &set : sets) {
        out.emplace_back();
        for (double v : set) out.back().push_back(int(std::lower_bound(all.begin(), all.end(), v) - all.begin()));
    }
    return out;
}

// A given set as the union itself, in its own order.
inline std::vector<std::vector<int>> givenSet(const std::vector<double> &set, std::vector<double> &all)
{
    all = set;
    std::vector<int> indices;
    for (size_t i = 0; i < set.size(); ++i) indices.push_back(int(i));
    return {indices};
}

inline LogCreepStructures logCreepStructures(const LogCreepSearch &s)
{
    LogCreepStructures out;
    std::vector<std::vector<int>> plays, zones;
    if (s.rGiven) {
        plays = givenSet(s.r, out.r);
        out.powPlays = plays[0];
    } else {
        std::vector<std::vector<double>> sets;
        size_t most = 0;
        for (int n : s.nPlay.empty() ? std::vector<int>{4, 8, 16} : s.nPlay)
            for (double spread : {0.5, 0.25}) {
                if (spread == 0.5 && (sets.empty() || size_t(n) > sets[most].size())) most = sets.size();
                sets.emplace_back();
                for (int j = 1; j <= n && double(j) * spread / double(n) < 0.5; ++j)
                    sets.back().push_back(double(j) * spread / double(n) * s.range);
            }
        plays = asIndices(sets, out.r);
        out.powPlays = plays[most];
    }
    if (s.aGiven) {
        zones = givenSet(s.a, out.a);
    } else {
        std::vector<std::vector<double>> sets{{0.0}};
        for (double share : {1.0 / 16.0, 1.0 / 8.0, 1.0 / 4.0}) sets.push_back({0.0, share * s.range});
        zones = asIndices(sets, out.a);
    }
    const std::vector<double> taus = s.tau.empty() ? std::vector<double>{10.0 * s.dt, 10.0 * sqrt(10.0) * s.dt} : s.tau;
    std::vector<int> maps;
    for (int map : s.map.empty() ? std::vector<int>{0, 1} : s.map)
        if (s.mapPossible || map == 0) maps.push_back(map);
    if (maps.empty()) maps.push_back(0);
    const std::vector<int> drifts = s.drift.empty() ? std::vector<int>{0} : s.drift;
    for (double tau : taus) {
        std::vector<int> decades = s.nDec;
        if (decades.empty()) {
            const int d = defaultDecades(s.duration, tau);
            decades.push_back(d);
            if (d > 1) decades.push_back(d - 1);
        }
        for (int nDec : decades)
            for (const std::vector<int> &p : plays)
                for (const std::vector<int> &z : zones)
                    for (int map : maps)
                        for (int drift : drifts)
                            for (bool fromAbove : {false, true})
                                out.candidates.push_back({tau, nDec, p, z, true, drift, map != 0, fromAbove});
    }
    return out;
}

// The noise of a record's output, estimated from the record itself: the
// second differences of a smooth signal sampled finely are far below its
// noise, and those of white noise of deviation sigma have deviation
// sigma*sqrt(6); the median of their magnitudes, robust to the few
// samples where the output turns sharply, divided by 0.6745 (the median
// magnitude of a unit normal) gives that deviation.
inline double noiseLevel(const double *y, size_t first, size_t N)
{
    if (N < first + 3) return NAN;
    std::vector<double> d;
    d.reserve(N - first - 2);
    for (size_t j = first + 1; j + 1 < N; ++j) d.push_back(fabs((y[j + 1] - y[j]) - (y[j] - y[j - 1])));
    const size_t mid = d.size() / 2;
    std::nth_element(d.begin(), d.begin() + long(mid), d.end());
    double median = d[mid];
    if (d.size() % 2 == 0) {
        const double below = *std::max_element(d.begin(), d.begin() + long(mid));
        median = (below + median) / 2.0;
    }
    return median / 0.6744897501960817 / sqrt(6.0);
}

// How often the input turns back by at least `swing` after moving that far
// the other way: the reversals that show a hysteresis loop.
inline size_t reversals(const double *u, size_t N, double swing)
{
    size_t count = 0;
    int direction = 0; // of the last move of at least swing
    double low = N ? u[0] : 0.0, high = low;
    for (size_t j = 1; j < N; ++j) {
        low = u[j] < low ? u[j] : low;
        high = u[j] > high ? u[j] : high;
        if (direction <= 0 && u[j] - low >= swing) {
            count += direction < 0;
            direction = 1;
            high = u[j];
        } else if (direction >= 0 && high - u[j] >= swing) {
            count += direction > 0;
            direction = -1;
            low = u[j];
        }
    }
    return count;
}

// fitCreep's whole search: the power-creep fits (b and p searched on
// every sample used, the weights then scored on the blocks at them) side
// by side with the log-creep fit's pass over the record; then the
// log-creep fit scores its candidates on the same blocks and chooses among
// them and the power-creep ones together. A power-creep candidate counts b
// and p among its parameters.
class CreepSearch : public Job {
public:
    // How long the fits run side by side before the search returns to its
    // host's clock.
    static constexpr double kSliceSeconds = 0.02;

    CreepSearch(LogCreepProblem log, std::vector<PowCreepProblem> pows)
    {
        for (PowCreepProblem &p : pows) {
            p.crossValidate = true;
            pows_.emplace_back(new PowCreepFit(std::move(p)));
        }
        // Each power-creep fit's place among the rivals, set once it ends.
        log.rivals.assign(pows_.size(), Rival{});
        logFit_.reset(new LogCreepFit(std::move(log)));
    }

    double progress() const override
    {
        double done = logFit_->progress();
        for (const std::unique_ptr<PowCreepFit> &f : pows_) done += f->done() ? 1.0 : f->progress();
        return done / (double(pows_.size()) + 1.0);
    }
    const LogCreepFit &logFit() const { return *logFit_; }
    const PowCreepFit &powFit(size_t i) const { return *pows_[i]; }
    size_t powFits() const { return pows_.size(); }

protected:
    bool step() override
    {
        if (passed_) return logFit_->advance(0.0);
        // Each fit on a thread of its own where the machine and the cap
        // allow as many, else one after the other: each is its own work.
        const double deadline = monotonicSeconds() + kSliceSeconds;
        const int32_t fits = int32_t(pows_.size()) + 1;
        bool logPassed = false;
        const auto fit = [&](int32_t k) {
            PowCreepFit *pow = k < fits - 1 ? pows_[size_t(k)].get() : nullptr;
            if (!pow)
                logPassed = logFit_->advancePass(deadline);
            else if (!pow->done())
                pow->advance(deadline);
        };
        if (parallel::partsFor(fits, 1) == fits)
            parallel::runParts(fits, fit);
        else
            for (int32_t k = 0; k < fits; ++k) fit(k);
        passed_ = logPassed;
        for (const std::unique_ptr<PowCreepFit> &f : pows_) passed_ = passed_ && f->done();
        if (passed_)
            for (size_t i = 0; i < pows_.size(); ++i) {
                const PowCreepResult &r = pows_[i]->result();
                FoldScore score = r.score;
                if (!r.status.ok()) score = {r.status, INFINITY, INFINITY, {}};
                logFit_->setRival(i, {score, int(r.weights.theta.size()) + 2});
            }
        return false;
    }

private:
    std::vector<std::unique_ptr<PowCreepFit>> pows_;
    std::unique_ptr<LogCreepFit> logFit_;
    bool passed_ = false; // every power-creep fit done and the log-creep pass over
};

} // namespace fitting

#endif
