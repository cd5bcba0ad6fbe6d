// Power-creep simulator kernel against the model's worked cases and against
// a reference that keeps the operator states apart and assembles the result
// columns from the pairing rule.
#include "powcreep.hpp"
#include "bits.hpp"

#include <cmath>
#include <limits>
#include <random>

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// What x86-64 gives for 0/0; it then propagates unchanged.
const double kDefaultNaN = -kNaN;

struct Model {
    count_t nPlay;
    std::vector<double> r;
    double b, p, dt;
};

std::vector<double> simulate(const Model &m, count_t N, const std::vector<double> &x0,
                             const std::vector<double> &u)
{
    std::vector<double> out(m.nPlay * N);
    powcreep::eulerC(N, m.dt, m.r.data(), m.b, m.p, m.nPlay, x0.data(), u.data(), out.data());
    return out;
}

// Plays all operators with u[j], records them, then drifts each by the
// magnitude of its power-law step toward the input.
std::vector<double> reference(const Model &m, count_t N, const std::vector<double> &x0,
                              const std::vector<double> &u)
{
    const double step = m.dt * (m.b / (m.p - 1.0));
    std::vector<double> z(x0), out;
    for (size_t j = 0; j + 1 < N; ++j) {
        for (size_t k = 0; k < m.nPlay; ++k) {
            const double e = u[j] - z[k];
            if (e > m.r[k]) z[k] = u[j] - m.r[k];
            else if (e < -m.r[k]) z[k] = u[j] + m.r[k];
        }
        out.insert(out.end(), z.begin(), z.end());
        for (size_t k = 0; k < m.nPlay; ++k) {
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
        {"drift overshoots the input", 1, {1.0}, 1.0, 2.0, 10.0, 3, {0.0}, {0.5, 0.5, 0.5},
         {0.0, 1.5, -8.5}},
        // p = 1: every drift is infinite toward the input; each play update
        // brings the state back to a finite play output.
        {"p = 1", 2, {0.5, 0.5}, 1.0, 1.0, 0.1, 4, {0.0, 0.3}, {2.0, -1.0, 0.7, 0.0},
         {1.5, 1.5, -0.5, -0.5, 0.7 - 0.5, 0.7 - 0.5, kInf, kInf}},
        // r = 0: the state takes u[0], then the drift base is 0/0.
        {"zero threshold", 2, {0.0, 1.0}, 1.0, 2.0, 0.1, 3, {0.0, 0.0}, {3.0, 1.0, 2.0},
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
    powcreep::eulerC(1, 0.1, nullptr, 1.0, 2.0, 2, x0, nullptr, out);
    EXPECT_TRUE(sameBits({out, out + 2}, {1.0, 2.0}));
}

TEST(PowCreepKernel, NoOperatorsTakeNoSteps)
{
    // Would run for ages if the empty steps were taken one by one.
    powcreep::eulerC(std::numeric_limits<count_t>::max(), 0.1, nullptr, 1.0, 2.0, 0, nullptr,
                     nullptr, nullptr);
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

} // namespace
