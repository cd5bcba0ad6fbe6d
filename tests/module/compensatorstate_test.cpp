// The compensators' state, shared by both: with two results the new state
// is a fresh array of the state argument's shape and the argument stays as
// it was; with one result the argument is advanced in place. Either way,
// passing the state on continues the sequence to the bit.
#include "bits.hpp"
#include "moduletest.hpp"

#include <random>

using mexhost::Array;
using mexhost::doubles;
using mexhost::scalar;

namespace {

class CompensatorState : public ::testing::TestWithParam<ModuleDescription> {
protected:
    const ModuleDescription &module() const { return GetParam(); }

    // The example with the state as a column and the desired outputs y:
    // both compensators take the sample count first and y last.
    std::vector<Array> callFor(const std::vector<double> &y) const
    {
        std::vector<Array> args = module().example();
        const std::vector<double> state = mexhost::values(args[module().state].get());
        args[module().state] = doubles(state.size(), 1, state);
        args.front() = scalar(double(y.size()));
        args.back() = doubles(y);
        return args;
    }

    static std::vector<double> randomOutputs(size_t n)
    {
        std::mt19937_64 rng(n);
        std::uniform_real_distribution<double> value(-2.0, 2.0);
        std::vector<double> y(n);
        for (double &v : y) v = value(rng);
        return y;
    }
};

TEST_P(CompensatorState, TwoResultsReturnTheNewStateAndLeaveTheArgument)
{
    const std::vector<double> y = randomOutputs(9);
    const std::vector<Array> inPlace = callFor(y);
    const mexhost::Outcome one = callModule(module().name, inPlace, 1);
    ASSERT_FALSE(one.raised) << one.message;

    const std::vector<Array> args = callFor(y);
    const std::vector<std::vector<uint64_t>> before = argumentBits(mexhost::view(args));
    const mexhost::Outcome two = callModule(module().name, args, 2);
    ASSERT_FALSE(two.raised) << two.message;
    ASSERT_EQ(two.results.size(), 2u);
    ASSERT_NE(two.results[1], nullptr);
    EXPECT_TRUE(sameBits(mexhost::values(two.results[0].get()), mexhost::values(one.results[0].get())));
    const mxArray *state = two.results[1].get(), *argument = args[module().state].get();
    EXPECT_EQ(mxGetM(state), mxGetM(argument));
    EXPECT_EQ(mxGetN(state), mxGetN(argument));
    EXPECT_TRUE(sameBits(mexhost::values(state), mexhost::values(inPlace[module().state].get())));
    EXPECT_EQ(argumentBits(mexhost::view(args)), before) << "an argument changed";
}

TEST_P(CompensatorState, TwoResultCallsPassingTheStateOnEqualOneCall)
{
    const std::vector<double> y = randomOutputs(12);
    const mexhost::Outcome whole = callModule(module().name, callFor(y), 2);
    ASSERT_FALSE(whole.raised) << whole.message;
    for (size_t split : {0, 1, 5, 12}) {
        const mexhost::Outcome first = callModule(module().name, callFor({y.begin(), y.begin() + split}), 2);
        ASSERT_FALSE(first.raised) << first.message;
        std::vector<Array> rest = callFor({y.begin() + split, y.end()});
        std::vector<const mxArray *> argv = mexhost::view(rest);
        argv[module().state] = first.results[1].get();
        const mexhost::Outcome second = loadedModule(module().name).call(2, argv);
        ASSERT_FALSE(second.raised) << second.message;
        std::vector<double> u = mexhost::values(first.results[0].get());
        const std::vector<double> tail = mexhost::values(second.results[0].get());
        u.insert(u.end(), tail.begin(), tail.end());
        EXPECT_TRUE(sameBits(u, mexhost::values(whole.results[0].get()))) << "split at " << split;
        EXPECT_TRUE(sameBits(mexhost::values(second.results[1].get()), mexhost::values(whole.results[1].get())))
            << "split at " << split;
    }
}

// The compensators that also update the state in place.
std::vector<ModuleDescription> compensators()
{
    std::vector<ModuleDescription> found;
    for (const ModuleDescription &m : moduleDescriptions())
        if (m.state >= 0 && m.minResults == 1) found.push_back(m);
    return found;
}

INSTANTIATE_TEST_SUITE_P(EveryCompensator, CompensatorState, ::testing::ValuesIn(compensators()),
                         [](const testing::TestParamInfo<ModuleDescription> &info) { return info.param.name; });

} // namespace
