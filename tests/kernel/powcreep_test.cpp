// Power-creep kernels. The simulator against the model's worked cases and a
// reference that keeps the operator states apart and assembles the result
// columns from the pairing rule; the compensator against worked cases and
// against the simulator: its inputs must reproduce the desired outputs.
#include "powcreep.hpp"
#include "bits.hpp"
#include "play_reference.hpp"

#include <cmath>
#include <limits>
#include <random>

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Model {
    count_t nPlay;
    std::vector<double> r;
    double b, p, dt;
};

std::vector<double> simulate(const Model &m, count_t N, const std::vector<double> &x0, const std::vector<double> &u)
{
    std::vector<double> out(m.nPlay * N);
    powcreep::simulateStates(N, m.dt, m.r.data(), m.b, m.p, m.nPlay, x0.data(), u.data(), out.data());
    return out;
}

// Plays all operators with u[j], records them, then drifts each by the
// magnitude of its power-law step toward the input.
std::vector<double> reference(const Model &m, count_t N, const std::vector<double> &x0, const std::vector<double> &u)
{
    const double step = m.dt * (m.b / (m.p - 1.0));
    std::vector<double> z(x0), out;
    for (count_t j = 0; j + 1 < N; ++j) {
        for (count_t k = 0; k < m.nPlay; ++k) {
            const double e = u[j] - z[k];
            if (e > m.r[k])
                z[k] = u[j] - m.r[k];
            else if (e < -m.r[k])
                z[k] = u[j] + m.r[k];
        }
        out.insert(out.end(), z.begin(), z.end());
        for (count_t k = 0; k < m.nPlay; ++k) {
            const double d = u[j] - z[k];
            const double drift = std::pow(std::fabs(d) / m.r[k], m.p) * step;
            z[k] = d >= 0 ? z[k] + drift : z[k] - drift;
        }
    }
    out.insert(out.end(), z.begin(), z.end());
    return out;
}

TEST(PowCreepKernel, WorkedCases)
{
    struct Case {
        const char *label;
        count_t nPlay;
        std::vector<double> r;
        double b, p, dt;
        count_t N;
        std::vector<double> x0, u, expected;
    } cases[] = {
        // e = r exactly leaves the operator; the drift base is then 1.
        // u[N-1] is never applied, so its NaN shows nowhere.
        {"threshold reached exactly", 1, {1.0}, 0.5, 2.0, 0.1, 2, {0.0}, {1.0, kNaN}, {0.0, 0.05}},
        // The drift of step 0 carries the state past the input to 2.5; the
        // play update of step 1 pulls it back to 1.5.
        {"drift overshoots the input", 1, {1.0}, 1.0, 2.0, 10.0, 3, {0.0}, {0.5, 0.5, 0.5}, {0.0, 1.5, -8.5}},
        // p = 1: every drift is infinite toward the input; each play update
        // brings the state back to a finite play output.
        {"p = 1",
         2,
         {0.5, 0.5},
         1.0,
         1.0,
         0.1,
         4,
         {0.0, 0.3},
         {2.0, -1.0, 0.7, 0.0},
         {1.5, 1.5, -0.5, -0.5, 0.7 - 0.5, 0.7 - 0.5, kInf, kInf}},
        // r = 0: the state takes u[0], then the drift base is 0/0.
        {"zero threshold",
         2,
         {0.0, 1.0},
         1.0,
         2.0,
         0.1,
         3,
         {0.0, 0.0},
         {3.0, 1.0, 2.0},
         {3.0, 2.0, kDefaultNaN, 2.0, kDefaultNaN, 1.9}},
        // A state equal to the input stays: d = +0 takes the adding branch,
        // which turns -0 into +0 where subtracting would keep -0.
        {"state equal to the input", 1, {1.0}, 1.0, 2.0, 0.1, 2, {-0.0}, {-0.0, 5.0}, {-0.0, 0.0}},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(sameBits(simulate({c.nPlay, c.r, c.b, c.p, c.dt}, c.N, c.x0, c.u), c.expected)) << c.label;
}

TEST(PowCreepKernel, ReadsOnlyTheInitialStateForOneSample)
{
    const double x0[] = {1.0, 2.0};
    double out[2];
    powcreep::simulateStates(1, 0.1, nullptr, 1.0, 2.0, 2, x0, nullptr, out);
    EXPECT_TRUE(sameBits({out, out + 2}, {1.0, 2.0}));
}

TEST(PowCreepKernel, NoOperatorsTakeNoSteps)
{
    // Would run for ages if the empty steps were taken one by one; with no
    // rows it reads no input (null) and writes nothing.
    std::vector<double> out(4, -7.5);
    powcreep::simulateStates(std::numeric_limits<count_t>::max(), 0.1, nullptr, 1.0, 2.0, 0, nullptr, nullptr,
                             out.data());
    EXPECT_TRUE(sameBits(out, std::vector<double>(4, -7.5)));
}

TEST(PowCreepKernel, MatchesReferenceOverGridOfSizes)
{
    std::mt19937_64 rng(20260311);
    std::uniform_real_distribution<double> value(-3.0, 3.0), positive(0.05, 1.5), exponent(0.3, 3.0);
    for (count_t nPlay : {0, 1, 5})
        for (count_t N : {1, 2, 9, 50}) {
            Model m{nPlay, {}, value(rng), exponent(rng), positive(rng) / 4};
            for (count_t k = 0; k < nPlay; ++k) m.r.push_back(positive(rng));
            std::vector<double> x0(nPlay), u(N);
            for (double &x : x0) x = value(rng);
            for (double &v : u) v = value(rng);
            SCOPED_TRACE(testing::Message() << "nPlay " << nPlay << " N " << N);
            EXPECT_TRUE(sameBits(simulate(m, N, x0, u), reference(m, N, x0, u)));
        }
}

struct Compensation {
    std::vector<double> u, z;
};

Compensation compensateAll(count_t nPlay, const std::vector<double> &r, const std::vector<double> &w, double b,
                           double p, double dt, std::vector<double> z, const std::vector<double> &y)
{
    std::vector<double> u(y.size());
    powcreep::compensateSamples(y.size(), dt, r.data(), w.data(), b, p, nPlay, z.data(), y.data(), u.data());
    return {u, z};
}

TEST(PowCreepCompensator, WorkedCases)
{
    // Hand-picked states where the pushed and the held formula round apart.
    ASSERT_NE((1.0 + -4.69) / (1.0 + 5.0), (-4.69 - -1.615) / 5.0);
    ASSERT_NE((-4.723999999999999 - 1.0) / (1.0 + 5.0), (-4.723999999999999 - 0.046) / 5.0);
    const double u53 = 3.5 / 3.0;
    struct Case {
        const char *label;
        count_t nPlay;
        std::vector<double> r, w;
        double b, p, dt;
        std::vector<double> z, y, expectedU, expectedZ;
    } cases[] = {
        // The second first guess is 2: e = 1 reaches r and counts as pushed.
        {"one operator without drift", 1, {1.0}, {1.0, 1.0}, 0.0, 2.0, 0.1, {0.0}, {3.0, 3.0}, {2.0, 2.0}, {1.0}},
        // 1 - 1e-17 is exactly 1: the non-strict update moves the state.
        {"non-strict update", 1, {1.0}, {1.0, 1.0}, 0.0, 2.0, 0.1, {1e-17}, {1.0}, {1.0}, {0.0}},
        // w[0] = 0: the first guess is +Inf, both operators are pushed up and
        // the result is (Rup + y)/Wup.
        {"zero linear gain",
         2,
         {0.5, 1.0},
         {0.0, 1.0, 2.0},
         0.0,
         2.0,
         0.1,
         {0.0, 0.0},
         {1.0},
         {u53},
         {u53 - 0.5, u53 - 1.0}},
        // No operators: y/w[0], with -0.0 turned into +0.0.
        {"no operators", 0, {}, {2.0}, 1.0, 2.0, 0.1, {}, {3.0, -0.0, 1.0}, {1.5, 0.0, 0.5}, {}},
        // First guesses exactly r above and r below the state count as
        // pushed. The result then falls one rounding short of the threshold,
        // so the update leaves the state.
        {"e = r is pushed up",
         1,
         {1.0},
         {5.0, 1.0},
         0.0,
         2.0,
         0.1,
         {-1.615},
         {-4.69},
         {(1.0 + -4.69) / (1.0 + 5.0)},
         {-1.615}},
        {"e = -r is pushed down",
         1,
         {1.0},
         {5.0, 1.0},
         0.0,
         2.0,
         0.1,
         {0.046},
         {-4.723999999999999},
         {(-4.723999999999999 - 1.0) / (1.0 + 5.0)},
         {0.046}},
        // The drift multiplies by c before dt: the other order gives
        // 0.007937999999999999.
        {"drift order", 1, {1.0}, {1.0, 1.0}, 0.6, 2.0, 0.3, {0.0}, {0.21}, {0.21}, {0.007937999999999997}},
        // The branch tests (u - z)/r, not u - z: with r = -1 the play update
        // leaves z = u + 1, the quotient is +1 and the state drifts up.
        {"negative threshold", 1, {-1.0}, {1.0, 1.0}, 1.0, 2.0, 0.5, {0.0}, {3.0}, {1.0}, {2.5}},
        {"p = 1", 1, {1.0}, {1.0, 1.0}, 1.0, 1.0, 0.1, {0.0}, {0.3}, {0.3}, {kInf}},
        // r = 0: the state takes the input, then the drift divides 0 by 0;
        // the NaN state makes every later result NaN.
        {"zero threshold", 1, {0.0}, {1.0, 1.0}, 1.0, 2.0, 0.1, {0.0}, {2.0, 5.0}, {1.0, kDefaultNaN}, {kDefaultNaN}},
        // b = 0 and p = 1 make c the NaN of 0/0; the downward branch uses it
        // with its sign bit flipped.
        {"NaN drift factor, drift up", 1, {1.0}, {1.0, 1.0}, 0.0, 1.0, 0.1, {0.0}, {0.5}, {0.5}, {kDefaultNaN}},
        {"NaN drift factor, drift down", 1, {1.0}, {1.0, 1.0}, 0.0, 1.0, 0.1, {0.0}, {-0.5}, {-0.5}, {-kDefaultNaN}},
    };
    for (const Case &c : cases) {
        const Compensation got = compensateAll(c.nPlay, c.r, c.w, c.b, c.p, c.dt, c.z, c.y);
        EXPECT_TRUE(sameBits(got.u, c.expectedU)) << c.label << ": inputs";
        EXPECT_TRUE(sameBits(got.z, c.expectedZ)) << c.label << ": state";
    }
}

// Sample by sample: classify every operator under the first guess, form the
// five sums one by one, solve, then move every operator and drift it.
Compensation referenceCompensation(count_t nPlay, const std::vector<double> &r, const std::vector<double> &w, double b,
                                   double p, double dt, std::vector<double> z, const std::vector<double> &y)
{
    std::vector<double> u;
    for (const double target : y) {
        std::vector<int> cls(nPlay, 0); // +1 pushed up, -1 pushed down
        if (nPlay > 0) {
            double S = 0.0;
            for (count_t k = 0; k < nPlay; ++k) S = S + w[k + 1] * z[k];
            const double guess = (target - S) / w[0];
            for (count_t k = 0; k < nPlay; ++k) {
                const double e = guess - z[k];
                cls[k] = e >= r[k] ? 1 : e <= -r[k] ? -1 : 0;
            }
        }
        auto sum = [&](int which, bool thresholds, bool states) {
            double total = 0.0;
            for (count_t k = 0; k < nPlay; ++k)
                if (cls[k] == which) total = total + (thresholds ? r[k] : states ? z[k] : 1.0) * w[k + 1];
            return total;
        };
        const double Rup = sum(1, true, false), Wup = sum(1, false, false), Rdown = sum(-1, true, false),
                     Wdown = sum(-1, false, false), Zhold = sum(0, false, true);
        const double v = ((Rup + (target - Zhold)) - Rdown) / (Wdown + (Wup + w[0]));
        u.push_back(v);
        for (count_t k = 0; k < nPlay; ++k) {
            const double e = v - z[k];
            if (e >= r[k])
                z[k] = v - r[k];
            else if (e <= -r[k])
                z[k] = v + r[k];
        }
        const double c = b / (p - 1.0);
        for (count_t k = 0; k < nPlay; ++k) {
            const double f = (v - z[k]) / r[k];
            const double rate = f >= 0 ? std::pow(f, p) * c : std::pow((z[k] - v) / r[k], p) * -c;
            z[k] = z[k] + rate * dt;
        }
    }
    return {u, z};
}

TEST(PowCreepCompensator, MatchesReferenceOverGridOfSizes)
{
    std::mt19937_64 rng(9876);
    std::uniform_real_distribution<double> value(-3.0, 3.0), positive(0.05, 1.5), exponent(0.3, 3.0);
    // Operators are pushed both ways in one sample only from a state spread
    // wider than the thresholds, as a fresh random state is: many trials.
    for (count_t nPlay : {0, 1, 3, 8})
        for (size_t N : {1, 5, 40})
            for (int trial = 0; trial < 10; ++trial) {
                std::vector<double> r(nPlay), w(nPlay + 1), z(nPlay), y(N);
                for (double &x : r) x = positive(rng);
                for (double &x : w) x = positive(rng);
                for (double &x : z) x = value(rng);
                for (double &x : y) x = value(rng) / 2;
                const double b = value(rng), p = exponent(rng), dt = positive(rng) / 10;
                const Compensation got = compensateAll(nPlay, r, w, b, p, dt, z, y);
                const Compensation expected = referenceCompensation(nPlay, r, w, b, p, dt, z, y);
                SCOPED_TRACE(testing::Message() << "nPlay " << nPlay << " N " << N << " trial " << trial);
                EXPECT_TRUE(sameBits(got.u, expected.u));
                EXPECT_TRUE(sameBits(got.z, expected.z));
            }
}

// With b = 0 nothing drifts, and the simulator's columns are the play
// outputs for the inputs: forming the output map from them must give back
// the desired outputs to rounding, wherever the first guess put every
// operator into the class that the computed input puts it in.
TEST(PowCreepCompensator, SimulatorReproducesTheDesiredOutputs)
{
    std::mt19937_64 rng(4242);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    size_t checked = 0, checkedWithPush = 0, samples = 0;
    for (int trial = 0; trial < 40; ++trial) {
        const count_t nPlay = 1 + rng() % 6, N = 30;
        std::vector<double> r(nPlay), w(nPlay + 1), z0(nPlay), y(N);
        for (double &x : r) x = 0.05 + unit(rng);
        for (double &x : w) x = 0.1 + unit(rng);
        for (double &x : z0) x = 2 * unit(rng) - 1;
        double level = 0.0;
        for (double &x : y) x = level += 4 * unit(rng) - 2;
        const double p = 0.5 + 2 * unit(rng), dt = 0.01;

        const Compensation c = compensateAll(nPlay, r, w, 0.0, p, dt, z0, y);
        std::vector<double> u = c.u;
        u.push_back(kNaN); // the last input of a simulation is never applied
        std::vector<double> X((N + 1) * nPlay);
        powcreep::simulateStates(N + 1, dt, r.data(), 0.0, p, nPlay, z0.data(), u.data(), X.data());

        for (count_t j = 0; j < N; ++j) {
            ++samples;
            const double *before = j == 0 ? z0.data() : &X[(j - 1) * nPlay];
            const double *after = &X[j * nPlay];
            double S = 0.0;
            for (count_t k = 0; k < nPlay; ++k) S += w[k + 1] * before[k];
            const double firstGuess = (y[j] - S) / w[0];
            bool sameClasses = true, pushed = false;
            for (count_t k = 0; k < nPlay; ++k) {
                const reference::Push cls = reference::compensatorPush(before[k], r[k], c.u[j]);
                sameClasses = sameClasses && cls == reference::compensatorPush(before[k], r[k], firstGuess);
                pushed = pushed || cls != reference::Push::none;
            }
            if (!sameClasses) continue;
            double output = w[0] * c.u[j], scale = std::fabs(output) + std::fabs(y[j]);
            for (count_t k = 0; k < nPlay; ++k) {
                output += w[k + 1] * after[k];
                scale += std::fabs(w[k + 1] * after[k]) + std::fabs(w[k + 1] * r[k]);
            }
            EXPECT_NEAR(output, y[j], 8 * (nPlay + 2) * scale * std::numeric_limits<double>::epsilon())
                << "trial " << trial << " sample " << j;
            ++checked;
            checkedWithPush += pushed;
        }
    }
    // The condition must leave most samples, many with moving operators.
    EXPECT_GT(checked, samples / 2);
    EXPECT_GT(checkedWithPush, samples / 4);
}

} // namespace
