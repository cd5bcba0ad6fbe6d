// The gateway contract every module shares, run over one description of
// each module: call counts, count arguments, array classes and lengths,
// each refused with its identifier and exact message, before anything is
// created, and with every argument left as it was.
#include "bits.hpp"
#include "callcounts.hpp"
#include "moduletest.hpp"

#include <cmath>
#include <limits>

using mexhost::Array;
using mexhost::doubles;
using mexhost::scalar;

namespace {

// Runs each test once per entry of moduleDescriptions() and builds the expected messages from that
// entry. The tests of single arguments start from the module's valid example, spoil one position
// and pass the list to the fixture's expectRefused. The call count test passes its own pointer
// lists, since it varies how many arguments arrive. The refusals mean something only if the
// unspoiled example is accepted, which the first test checks.
class GatewayContract : public ::testing::TestWithParam<ModuleDescription> {
protected:
    const ModuleDescription &module() const { return GetParam(); }

    std::string argument(int position) const
    {
        // Positions count from 0 and messages from 1: position 6 of invPowCreep reads "Argument 7
        // (nPlay)".
        return "Argument " + std::to_string(position + 1) + " (" + module().names[position] + ")";
    }

    // The leading :: reaches the free function, which this member's name hides. Modules that need
    // two results are asked for two, so their result count is not an error in itself.
    void expectRefused(const std::vector<Array> &args, const std::string &id, const std::string &message) const
    {
        ::expectRefused(module().name, mexhost::view(args), module().minResults, id, message);
    }
};

TEST_P(GatewayContract, OneNamePerArgumentAndAValidExample)
{
    ASSERT_EQ(module().names.size(), size_t(module().inputs));
    const std::vector<Array> args = module().example();
    ASSERT_EQ(args.size(), size_t(module().inputs));
    const mexhost::Outcome o = callModule(module().name, args, module().minResults);
    ASSERT_FALSE(o.raised) << o.message;
    ASSERT_NE(o.results[0], nullptr);
    // Bit patterns are compared because == on doubles never matches a NaN and treats both zeros as
    // equal.
    for (double v : mexhost::values(o.results[0].get())) EXPECT_NE(bitsOf(v), MXHOST_UNWRITTEN_BITS);
}

TEST_P(GatewayContract, CallCountsAreCheckedInputsFirst)
{
    const std::vector<Array> args = module().example();
    // These modules set a lower bound on inputs, so just too few are tried: 0 and 5 for
    // simplexInterp's six.
    if (!module().exactCallCounts) {
        for (int nrhs : {0, module().inputs - 1}) {
            std::vector<const mxArray *> argv = mexhost::view(args);
            argv.resize(size_t(nrhs));
            ::expectRefused(module().name, argv, 1, "MyToolbox:sim:nrhs",
                            "At least " + std::to_string(module().inputs) + " inputs required; got " +
                                std::to_string(nrhs) + ".");
        }
        return;
    }
    const std::string outputs = module().minResults == 1
                                    ? std::string("Error! 1 Output required.")
                                    : "Error! " + std::to_string(module().minResults) + " Outputs required.";
    for (const CallCounts &c : wrongCallCounts(module().inputs, module().minResults, module().maxResults)) {
        std::vector<const mxArray *> argv = mexhost::view(args);
        // Cuts the list, or pads it with the first argument so that surplus entries still point to
        // an array.
        argv.resize(size_t(c.nrhs), args[0].get());
        // Where both counts are wrong, the message about inputs is the one expected.
        SCOPED_TRACE(testing::Message() << "nrhs " << c.nrhs << " nlhs " << c.nlhs);
        ::expectRefused(module().name, argv, c.nlhs, "MyToolbox:sim:nrhs",
                        c.nrhs != module().inputs ? "Error! " + std::to_string(module().inputs) + " Input required."
                                                  : outputs);
    }
}

TEST_P(GatewayContract, BadCountsAreRefused)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Large values are printed with 17 significant digits: 2^64 reads 1.8446744073709552e+19.
    const struct {
        double value;
        const char *got;
    } bad[] = {
        {std::nan(""), "nan"},
        {-1.0, "-1"},
        {-1e300, "-1.0000000000000001e+300"},
        {inf, "inf"},
        {-inf, "-inf"},
        {18446744073709551616.0, "1.8446744073709552e+19"},
        {kBeyondCountRange, kBeyondCountRangeText},
    };
    for (int position : module().counts)
        for (const auto &b : bad) {
            // A fresh example per case keeps the other arguments valid, so the refusal belongs to
            // this position.
            std::vector<Array> args = module().example();
            args[position] = scalar(b.value);
            SCOPED_TRACE(argument(position) + " = " + b.got);
            expectRefused(args, "MyToolbox:arg:count",
                          argument(position) + " must be a finite count from 0 to " + kMaxCountText + "; got " + b.got +
                              ".");
        }
}

TEST_P(GatewayContract, ArraysMustBeRealFullDouble)
{
    for (int position : module().arrays)
        for (const BadArrayKind &kind : kBadArrayKinds) {
            std::vector<Array> args = module().example();
            args[position] = badArray(kind);
            SCOPED_TRACE(argument(position) + " " + kind.label);
            expectRefused(args, "MyToolbox:arg:type",
                          argument(position) + " must be a real, full double array; it " + kind.problem + ".");
        }
}

TEST_P(GatewayContract, ShortArraysAreRefused)
{
    for (const LengthRule &rule : module().lengths) {
        std::vector<Array> args = module().example();
        // One element short: w of invPowCreep needs 2 and gets 1. A rule that needs 1 gives an
        // empty array, and needed must never be 0.
        args[rule.position] = doubles(std::vector<double>(rule.needed - 1, 0.0));
        SCOPED_TRACE(argument(rule.position));
        expectRefused(args, "MyToolbox:arg:length",
                      argument(rule.position) + " must hold at least " + std::to_string(rule.needed) + " elements (" +
                          rule.meaning + "); it holds " + std::to_string(rule.needed - 1) + ".");
    }
}

#ifndef _WIN32
// Windows modules export mexFunction alone (checked by their PE contract).
TEST_P(GatewayContract, ReportsItsApiVersion)
{
    using Query = void (*)(uint32_t *, uint32_t *);
    auto query = reinterpret_cast<Query>(loadedModule(module().name).symbol("mexfilerequiredapiversion"));
    ASSERT_NE(query, nullptr);
    // Both start away from the expected values, so reading 0 for api shows that the query wrote
    // it.
    uint32_t release = 1, api = 1;
    query(&release, &api);
    EXPECT_EQ(release, 131450u);
    EXPECT_EQ(api, 0u);
}
#endif

// Module names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(EveryModule, GatewayContract, ::testing::ValuesIn(moduleDescriptions()),
                         [](const testing::TestParamInfo<ModuleDescription> &info) { return info.param.name; });

} // namespace
