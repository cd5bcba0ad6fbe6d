// The compensators within input limits through the host, for both models:
// limits never reached give the compensator's bits; active limits clamp
// every input, and simulating the inputs returned from the same initial
// state reproduces the state returned; a NaN input becomes the safe input;
// bad limits are refused; the state argument never changes.
#include "bits.hpp"
#include "moduletest.hpp"
#include "signatures.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

using mexhost::Array;
using mexhost::doubles;
using mexhost::scalar;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct LimitedModule {
    const char *name, *compensator, *simulator;
    // The simulator's arguments for N samples driven by u from the state
    // x0, taken from the compensator's arguments.
    std::vector<Array> (*simulation)(const std::vector<Array> &compensation, double N, const std::vector<double> &x0,
                                     const std::vector<double> &u);
    int N, y, uMin, uMax; // the positions of these arguments
};

std::vector<double> valuesOf(const std::vector<Array> &args, int i)
{
    return mexhost::values(args[i].get());
}

namespace simLog = signature::simLogCreep;
namespace invLog = signature::invLogCreepLimited;
namespace simPow = signature::simPowCreep;
namespace invPow = signature::invPowCreepLimited;

std::vector<Array> logCreepSimulation(const std::vector<Array> &c, double N, const std::vector<double> &x0,
                                      const std::vector<double> &u)
{
    std::vector<std::vector<double>> s(simLog::COUNT);
    s[simLog::N] = {N};
    s[simLog::DT] = valuesOf(c, invLog::DT);
    s[simLog::R] = valuesOf(c, invLog::R);
    s[simLog::A] = valuesOf(c, invLog::A);
    s[simLog::NDEC] = valuesOf(c, invLog::NDEC);
    s[simLog::TAU] = valuesOf(c, invLog::TAU);
    s[simLog::NPLAY] = valuesOf(c, invLog::NPLAY);
    s[simLog::NCREEP] = valuesOf(c, invLog::NCREEP);
    s[simLog::X0] = x0;
    s[simLog::U] = u;
    return rows(s);
}

std::vector<Array> powCreepSimulation(const std::vector<Array> &c, double N, const std::vector<double> &x0,
                                      const std::vector<double> &u)
{
    std::vector<std::vector<double>> s(simPow::COUNT);
    s[simPow::N] = {N};
    s[simPow::DT] = valuesOf(c, invPow::DT);
    s[simPow::R] = valuesOf(c, invPow::R);
    s[simPow::B] = valuesOf(c, invPow::B);
    s[simPow::P] = valuesOf(c, invPow::P);
    s[simPow::NPLAY] = valuesOf(c, invPow::NPLAY);
    s[simPow::X0] = x0;
    s[simPow::U] = u;
    return rows(s);
}

void PrintTo(const LimitedModule &m, std::ostream *os)
{
    *os << m.name;
}

const LimitedModule kModules[] = {
    {"invLogCreepLimited", "invLogCreep", "simLogCreep", logCreepSimulation, invLog::N, invLog::Y, invLog::UMIN,
     invLog::UMAX},
    {"invPowCreepLimited", "invPowCreep", "simPowCreep", powCreepSimulation, invPow::N, invPow::Y, invPow::UMIN,
     invPow::UMAX},
};

class CompensationWithinLimits : public ::testing::TestWithParam<LimitedModule> {
protected:
    const LimitedModule &module() const { return GetParam(); }
    const ModuleDescription &description() const { return describe(module().name); }
    int state() const { return description().state; }

    // The compensator's example with a desired output that sweeps 0 to 4
    // and back, then the limits.
    std::vector<Array> call(double lower, double upper, std::vector<double> y = {}) const
    {
        if (y.empty())
            for (int j = 0; j <= 40; ++j) y.push_back(4.0 - std::fabs(j - 20) / 5.0);
        std::vector<Array> args = description().example();
        args[module().N] = scalar(double(y.size()));
        args[module().y] = doubles(y);
        args[module().uMin] = scalar(lower);
        args[module().uMax] = scalar(upper);
        return args;
    }

    // The compensator's call with the same arguments but the limits.
    static std::vector<Array> unlimited(const std::vector<Array> &limited)
    {
        std::vector<Array> args = copies(limited);
        args.resize(args.size() - 2);
        return args;
    }
};

TEST_P(CompensationWithinLimits, LimitsNeverReachedGiveTheCompensatorsBits)
{
    const std::vector<Array> args = call(-1e3, 1e3);
    const std::vector<std::vector<uint64_t>> before = argumentBits(mexhost::view(args));
    const mexhost::Outcome limited = callModule(module().name, args, 2);
    const mexhost::Outcome free = callModule(module().compensator, unlimited(args), 2);
    ASSERT_FALSE(limited.raised || free.raised) << limited.message << free.message;
    EXPECT_TRUE(sameBits(mexhost::values(limited.results[0].get()), mexhost::values(free.results[0].get())));
    EXPECT_TRUE(sameBits(mexhost::values(limited.results[1].get()), mexhost::values(free.results[1].get())));
    EXPECT_EQ(argumentBits(mexhost::view(args)), before) << "an argument changed";
}

TEST_P(CompensationWithinLimits, TheStateFollowsTheClampedInputs)
{
    const double lower = 0.5, upper = 2.5;
    const std::vector<Array> args = call(lower, upper);
    const std::vector<std::vector<uint64_t>> before = argumentBits(mexhost::view(args));
    const mexhost::Outcome o = callModule(module().name, args, 2);
    ASSERT_FALSE(o.raised) << o.message;
    EXPECT_EQ(argumentBits(mexhost::view(args)), before) << "an argument changed";
    const std::vector<double> u = mexhost::values(o.results[0].get()), S = mexhost::values(o.results[1].get());
    size_t atLimits = 0;
    for (double v : u) {
        EXPECT_TRUE(v >= lower && v <= upper) << v;
        atLimits += v == lower || v == upper;
    }
    EXPECT_GT(atLimits, u.size() / 4) << "the limits are not active";

    // Column N + 1 of a simulation driven by u holds the state after u; the
    // simulator rounds its creep steps in another order and leaves an input
    // exactly a threshold away unmoved, hence the tolerance.
    std::vector<double> input = u;
    input.push_back(0.0);
    const mexhost::Outcome sim =
        callModule(module().simulator, module().simulation(args, double(u.size() + 1), valuesOf(args, state()), input));
    ASSERT_FALSE(sim.raised) << sim.message;
    const std::vector<double> X = mexhost::values(sim.results[0].get());
    ASSERT_EQ(X.size() % (u.size() + 1), 0u);
    const std::vector<double> last(X.end() - long(S.size()), X.end());
    for (size_t k = 0; k < S.size(); ++k) EXPECT_NEAR(last[k], S[k], 1e-12) << "state " << k;
}

TEST_P(CompensationWithinLimits, NaNInputsBecomeTheSafeInput)
{
    // A NaN desired output gives a NaN input: 0 is applied where the range
    // holds it, else the limit nearest to 0.
    const struct {
        double lower, upper, safe;
    } ranges[] = {{-1.0, 1.0, 0.0}, {0.25, 1.0, 0.25}, {-2.0, -1.0, -1.0}};
    for (const auto &range : ranges) {
        const mexhost::Outcome o = callModule(module().name, call(range.lower, range.upper, {1.0, kNaN, 1.0}), 2);
        ASSERT_FALSE(o.raised) << o.message;
        EXPECT_TRUE(sameBits({mexhost::values(o.results[0].get())[1]}, {range.safe}));
    }
}

TEST_P(CompensationWithinLimits, BadLimitsAreRefused)
{
    const int lower = module().uMin, upper = module().uMax;
    const std::string low = "Argument " + std::to_string(lower + 1) + " (uMin)",
                      high = "Argument " + std::to_string(upper + 1) + " (uMax)";
    const struct {
        double lower, upper;
        std::string message;
    } cases[] = {
        {kNaN, 1.0, low + " must be a number; got nan."},
        {0.0, kNaN, high + " must be a number; got nan."},
        {2.0, 1.0, low + " must not exceed argument " + std::to_string(upper + 1) + " (uMax); got 2 and 1."},
    };
    for (const auto &c : cases)
        expectRefused(module().name, mexhost::view(call(c.lower, c.upper)), 2, "MyToolbox:arg:value", c.message);
}

INSTANTIATE_TEST_SUITE_P(BothModels, CompensationWithinLimits, ::testing::ValuesIn(kModules),
                         [](const testing::TestParamInfo<LimitedModule> &info) { return info.param.name; });

} // namespace
