// Log-creep compensator kernels: the worked cases, continuation across
// calls, and inversion of the simulator wherever the first guess already
// classifies every play operator as the result does.
#include "logcreep.hpp"
#include "bits.hpp"

#include <cmath>
#include <limits>
#include <random>

namespace {

// Exercises compensateSamples, which turns desired outputs y into inputs u and advances the
// operator states in place. The calls go through compensateAll, which takes a Model and a state
// that the caller keeps from one call to the next. Fixed cases compare inputs and final states to
// the bit; seeded random models then check that a split run equals a whole one, and compare y with
// outputs rebuilt from the simulator's states.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// w has nPlay + 1 entries: w[0] weighs the input itself and w[i + 1] operator i. c has one weight
// per creep operator, shared by its decades. A state holds the play operators first, then the
// creep states decade by decade, with operator k of decade d at nPlay + d * nCreep + k.
struct Model {
    count_t nPlay, nDec, nCreep;
    double dt, tau;
    std::vector<double> r, a, w, c;
    count_t stateLength() const { return nPlay + nDec * nCreep; }
};

// state is overwritten with the state after the last sample, so a caller that needs the starting
// state must copy it first.
std::vector<double> compensateAll(const Model &m, std::vector<double> &state, const std::vector<double> &y)
{
    std::vector<double> u(y.size());
    logcreep::compensateSamples(y.size(), m.dt, m.r.data(), m.a.data(), m.w.data(), m.c.data(), m.nDec, m.tau, m.nPlay,
                                m.nCreep, state.data(), y.data(), u.data());
    return u;
}

Model randomModel(std::mt19937_64 &rng)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Members of a braced list are initialised from left to right, so the draws keep a fixed
    // order. Each count may be 0, which also yields models without plays, without creep or with no
    // state at all.
    Model m{count_t(rng() % 5),
            count_t(rng() % 4),
            count_t(rng() % 3),
            0.01 + 0.1 * unit(rng),
            0.5 + unit(rng),
            {},
            {},
            {},
            {}};
    // At least 0.5, so that dividing by w[0] for the first guess stays finite.
    m.w.push_back(0.5 + unit(rng));
    for (count_t i = 0; i < m.nPlay; ++i) {
        // Operator i draws from its own band, 0.2 * i to 0.2 * (i + 1), so the thresholds come out
        // in ascending order.
        m.r.push_back(0.2 * (i + unit(rng)));
        m.w.push_back(0.1 + unit(rng));
    }
    for (count_t k = 0; k < m.nCreep; ++k) {
        m.a.push_back(0.05 * unit(rng));
        m.c.push_back(0.1 + 0.5 * unit(rng));
    }
    return m;
}

struct WorkedCase {
    const char *name;
    Model model;
    std::vector<double> state, y, u, finalState;
};

TEST(LogCreepCompensator, WorkedCases)
{
    // For y = 3 from z = 0 the first guess is 3, which pushes the operator up to z = u - 1.
    // Solving u + (u - 1) = 3 gives u = 2 and z = 1.
    const Model onePlay{1, 0, 0, 0.1, 1.0, {1.0}, {}, {1.0, 1.0}, {}};
    // With w[0] = 0 the first guess is y / 0: infinity for y = 3, but NaN for y = 0, where no
    // threshold comparison holds and nothing moves.
    const Model zeroGain{2, 0, 0, 0.1, 1.0, {1.0, 0.5}, {}, {0.0, 1.0, 2.0}, {}};
    // The creep states start at 0 and so add nothing to the first output: u = 0.3. The first
    // decade then moves by 0.3 * 0.1 = 0.03 and the second, ten times slower, by 0.003.
    const Model creepOnly{0, 2, 1, 0.1, 1.0, {}, {0.0}, {1.0}, {1.0}};
    const Model nothing{0, 0, 0, 0.1, 1.0, {}, {}, {2.0}, {}};
    const Model mixed{1, 1, 1, 0.1, 1.0, {0.5}, {0.1}, {1.0, 1.0}, {1.0}};
    // Both operators pushed up: (u - 1) + 2 * (u - 0.5) = 3, so 3u = 5.
    const double u53 = 5.0 / 3.0;
    const WorkedCase cases[] = {
        // The second sample's first guess is 2: u0 - z = 1 = r, pushed up.
        {"one operator, then again from its state", onePlay, {0.0}, {3.0, 3.0}, {2.0, 2.0}, {1.0}},
        {"difference rounding onto the threshold moves", onePlay, {1e-17}, {1.0}, {1.0}, {0.0}},
        {"zero gain, infinite first guess pushes all up", zeroGain, {0, 0}, {3.0}, {u53}, {u53 - 1.0, u53 - 0.5}},
        {"zero gain, NaN first guess holds all", zeroGain, {0, 0}, {0.0}, {kDefaultNaN}, {0, 0}},
        {"creep multiplied as (D*g)*dt", creepOnly, {0, 0}, {0.3}, {0.3}, {0.3 * 0.1, 0.003}},
        {"no state: y / w0 with -0 turned +0", nothing, {}, {-0.0, 3.0}, {0.0, 1.5}, {}},
        {"NaN desired output moves nothing", mixed, {0.25, -0.5}, {kNaN}, {kNaN}, {0.25, -0.5}},
    };
    for (const WorkedCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because the call updates it; the second check below reads what the first has
        // left there.
        std::vector<double> state = c.state;
        EXPECT_TRUE(sameBits(compensateAll(c.model, state, c.y), c.u));
        EXPECT_TRUE(sameBits(state, c.finalState));
    }
}

TEST(LogCreepCompensator, CreepStepRoundsDifferentlyFromTheSimulator)
{
    const Model m{0, 2, 1, 0.1, 1.0, {}, {0.0}, {1.0}, {1.0}};
    std::vector<double> state = {0, 0};
    const std::vector<double> u = compensateAll(m, state, {0.3});
    // Two samples of two states, stored sample by sample: the first pair is the starting state,
    // and simulated[3] is the second decade after one step. One input is enough for two samples.
    std::vector<double> simulated(4);
    logcreep::simulateStates(2, m.dt, m.r.data(), m.a.data(), m.nDec, m.tau, 0, 1, std::vector<double>{0, 0}.data(),
                             u.data(), simulated.data());
    EXPECT_TRUE(sameBits({simulated[3]}, {std::nextafter(0.003, 1.0)}));
    EXPECT_TRUE(sameBits({state[1]}, {0.003}));
}

TEST(LogCreepCompensator, TwoCallsPassingTheStateEqualOne)
{
    std::mt19937_64 rng(31);
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    for (int trial = 0; trial < 20; ++trial) {
        const Model m = randomModel(rng);
        std::vector<double> x0(m.stateLength()), y(12);
        for (double &x : x0) x = value(rng);
        for (double &v : y) v = value(rng);
        std::vector<double> whole = x0, split = x0;
        const std::vector<double> u = compensateAll(m, whole, y);
        // This call leaves split at the state after five samples, from which the next one
        // continues, so the two must run in this order.
        std::vector<double> first = compensateAll(m, split, {y.begin(), y.begin() + 5});
        const std::vector<double> second = compensateAll(m, split, {y.begin() + 5, y.end()});
        first.insert(first.end(), second.begin(), second.end());
        EXPECT_TRUE(sameBits(first, u)) << "trial " << trial;
        EXPECT_TRUE(sameBits(split, whole)) << "trial " << trial;
    }
}

// Pushed up (1), pushed down (-1) or held (0) under input v.
std::vector<int> classes(const Model &m, const std::vector<double> &state, double v)
{
    std::vector<int> k;
    for (count_t i = 0; i < m.nPlay; ++i) {
        const double e = v - state[i];
        // Both ends count as pushed, so a difference equal to the threshold moves the operator. A
        // NaN difference fails both comparisons and counts as held.
        k.push_back(e >= m.r[i] ? 1 : e <= -m.r[i] ? -1 : 0);
    }
    return k;
}

TEST(LogCreepCompensator, SimulatingTheComputedInputsGivesTheDesiredOutputs)
{
    std::mt19937_64 rng(2026);
    std::normal_distribution<double> step(0.0, 0.4);
    size_t checked = 0, samples = 0;
    for (int trial = 0; trial < 40; ++trial) {
        const Model m = randomModel(rng);
        const size_t n = 30;
        std::vector<double> x0(m.stateLength(), 0.0), y(n), state = x0, u(n);
        std::vector<bool> sameClasses(n);
        double level = 0.0;
        // y is a random walk: each entry is the running sum of the steps so far.
        for (double &v : y) v = level += step(rng);
        for (size_t j = 0; j < n; ++j) {
            // The first guess: the input that gives y[j] if no operator moves.
            double output = 0.0;
            for (count_t i = 0; i < m.nPlay; ++i) output += m.w[i + 1] * state[i];
            for (count_t k = 0; k < m.nCreep; ++k)
                for (count_t d = 0; d < m.nDec; ++d) output += m.c[k] * state[m.nPlay + d * m.nCreep + k];
            const double u0 = (y[j] - output) / m.w[0];
            // Kept because the next call overwrites state, while both classifications must start
            // from the state before the sample.
            const std::vector<double> before = state;
            // One sample per call makes the state before each sample available to the comparison;
            // the test above checks that splitting a run changes no bits.
            u[j] = compensateAll(m, state, {y[j]})[0];
            sameClasses[j] = classes(m, before, u0) == classes(m, before, u[j]);
        }

        std::vector<double> X(m.stateLength() * (n + 1));
        std::vector<double> input = u;
        input.push_back(0.0);
        logcreep::simulateStates(n + 1, m.dt, m.r.data(), m.a.data(), m.nDec, m.tau, m.nPlay, m.nCreep, x0.data(),
                                 input.data(), X.data());
        for (size_t j = 0; j < n; ++j) {
            // Counted before the skip, so the final check needs more than half of all 40 * 30 =
            // 1200 samples to have been compared, not just half of those that qualified.
            ++samples;
            if (!sameClasses[j]) continue;
            const double *column = X.data() + j * m.stateLength();
            double output = m.w[0] * u[j];
            for (count_t i = 0; i < m.nPlay; ++i) output += m.w[i + 1] * column[i];
            for (count_t k = 0; k < m.nCreep; ++k)
                for (count_t d = 0; d < m.nDec; ++d) output += m.c[k] * column[m.nPlay + d * m.nCreep + k];
            EXPECT_NEAR(output, y[j], 1e-9) << "trial " << trial << " sample " << j;
            ++checked;
        }
    }
    // The property must not hold vacuously.
    EXPECT_GT(checked, samples / 2);
}

} // namespace
