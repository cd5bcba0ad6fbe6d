// Argument kinds beyond real double arrays, over every module: what a
// scalar or count argument may be, result sizes no host can hold, and the
// cases the fuzzers (fuzz/) found.
#include "bits.hpp"
#include "moduletest.hpp"

#include <algorithm>

using mexhost::Array;
using mexhost::doubles;
using mexhost::scalar;

namespace {

// The scalar and count arguments of a module: every position that is not
// an array.
std::vector<int> scalarPositions(const ModuleDescription &m)
{
    std::vector<int> positions;
    for (int p = 0; p < m.inputs; ++p)
        if (std::find(m.arrays.begin(), m.arrays.end(), p) == m.arrays.end()) positions.push_back(p);
    return positions;
}

std::vector<ModuleDescription> modulesWithScalars()
{
    std::vector<ModuleDescription> modules;
    for (const ModuleDescription &m : moduleDescriptions())
        if (!scalarPositions(m).empty()) modules.push_back(m);
    return modules;
}

Array arrayOf(mxhostClass cls, mxComplexity complexity, bool sparse, size_t m, size_t n,
              const std::vector<double> &values = {})
{
    Array a = mexhost::makeArray(cls, complexity, sparse, m, n);
    for (size_t i = 0; i < values.size(); ++i) mxhostSetElement(a.get(), i, values[i], 0.0);
    return a;
}

// Every argument's values and the results' after a call, to compare two
// calls bit for bit.
struct Effect {
    std::vector<std::vector<double>> arguments;
    std::vector<std::vector<double>> results;
};

Effect effectOf(const ModuleDescription &module, const std::vector<const mxArray *> &argv,
                const std::vector<Array> &doubleArgs)
{
    const mexhost::Outcome o = loadedModule(module.name).call(module.minResults, argv);
    EXPECT_FALSE(o.raised) << o.message;
    Effect e;
    for (const Array &a : doubleArgs) e.arguments.push_back(mexhost::values(a.get()));
    if (!o.raised)
        for (const Array &r : o.results) e.results.push_back(mexhost::values(r.get()));
    return e;
}

void expectSameEffect(const Effect &actual, const Effect &expected)
{
    ASSERT_EQ(actual.results.size(), expected.results.size());
    for (size_t i = 0; i < actual.results.size(); ++i)
        EXPECT_TRUE(sameBits(actual.results[i], expected.results[i])) << "result " << i + 1;
    ASSERT_EQ(actual.arguments.size(), expected.arguments.size());
    for (size_t i = 0; i < actual.arguments.size(); ++i)
        EXPECT_TRUE(sameBits(actual.arguments[i], expected.arguments[i])) << "argument " << i + 1 << " after the call";
}

class ScalarArguments : public ::testing::TestWithParam<ModuleDescription> {
protected:
    const ModuleDescription &module() const { return GetParam(); }

    std::string argument(int position) const
    {
        return "Argument " + std::to_string(position + 1) + " (" + module().names[position] + ")";
    }
};

// What has no real first element to read; MATLAB defines no value for an
// empty argument, and Octave refuses to convert the others.
TEST_P(ScalarArguments, WithoutARealFirstElementAreRefused)
{
    const struct {
        const char *label;
        mxhostClass cls;
        mxComplexity complexity;
        bool sparse;
        size_t m, n;
        const char *problem;
    } kinds[] = {
        {"[]", MXHOST_DOUBLE, mxREAL, false, 0, 0, "is empty"},
        {"zeros(1, 0)", MXHOST_DOUBLE, mxREAL, false, 1, 0, "is empty"},
        {"int32([])", MXHOST_INT32, mxREAL, false, 0, 0, "is empty"},
        {"true(0, 3)", MXHOST_LOGICAL, mxREAL, false, 0, 3, "is empty"},
        {"''", MXHOST_CHAR, mxREAL, false, 0, 0, "is empty"},
        {"complex([])", MXHOST_DOUBLE, mxCOMPLEX, false, 0, 0, "is complex"},
        {"complex(1, 0)", MXHOST_DOUBLE, mxCOMPLEX, false, 1, 1, "is complex"},
        {"complex(int8(1), 0)", MXHOST_INT8, mxCOMPLEX, false, 1, 1, "is complex"},
        {"sparse(1)", MXHOST_DOUBLE, mxREAL, true, 1, 1, "is sparse"},
        {"sparse(true)", MXHOST_LOGICAL, mxREAL, true, 1, 1, "is sparse"},
        {"{}", MXHOST_CELL, mxREAL, false, 0, 0, "is not numeric or logical"},
        {"{1}", MXHOST_CELL, mxREAL, false, 1, 1, "is not numeric or logical"},
        {"struct()", MXHOST_STRUCT, mxREAL, false, 1, 1, "is not numeric or logical"},
        {"@sin", MXHOST_FUNCTION_HANDLE, mxREAL, false, 1, 1, "is not numeric or logical"},
    };
    for (int position : scalarPositions(module()))
        for (const auto &kind : kinds) {
            std::vector<Array> args = module().example();
            args[position] = arrayOf(kind.cls, kind.complexity, kind.sparse, kind.m, kind.n);
            SCOPED_TRACE(argument(position) + " = " + kind.label);
            expectRefused(module().name, mexhost::view(args), module().minResults, "MyToolbox:arg:type",
                          argument(position) + " must be a real, non-empty numeric or logical value; it " +
                              kind.problem + ".");
        }
}

const struct {
    mxhostClass cls;
    const char *name;
} kRealClasses[] = {
    {MXHOST_DOUBLE, "double"}, {MXHOST_SINGLE, "single"}, {MXHOST_INT8, "int8"},       {MXHOST_UINT8, "uint8"},
    {MXHOST_INT16, "int16"},   {MXHOST_UINT16, "uint16"}, {MXHOST_INT32, "int32"},     {MXHOST_UINT32, "uint32"},
    {MXHOST_INT64, "int64"},   {MXHOST_UINT64, "uint64"}, {MXHOST_LOGICAL, "logical"}, {MXHOST_CHAR, "char"},
};

// Every class that holds the example's value exactly gives the same call as
// the double: logical as 0 or 1, char as its code, integers and single as
// their value; of a longer array the first element counts.
TEST_P(ScalarArguments, OfAnyRealClassReadTheirFirstElement)
{
    const std::vector<Array> reference = module().example();
    const Effect expected = effectOf(module(), mexhost::view(reference), reference);
    for (int position : scalarPositions(module())) {
        const double value = mxGetScalar(module().example()[position].get());
        std::vector<std::pair<std::string, Array>> kinds;
        for (const auto &c : kRealClasses) {
            Array a = arrayOf(c.cls, mxREAL, false, 1, 1, {value});
            if (bitsOf(mxGetScalar(a.get())) == bitsOf(value)) kinds.emplace_back(c.name, std::move(a));
        }
        kinds.emplace_back("[v 7 8]", doubles({value, 7, 8}));
        kinds.emplace_back("[v NaN; -1 Inf]", doubles(2, 2, {value, -1, NAN, INFINITY}));
        for (const auto &kind : kinds) {
            std::vector<Array> args = module().example();
            std::vector<const mxArray *> argv = mexhost::view(args);
            argv[position] = kind.second.get();
            SCOPED_TRACE(argument(position) + " of " + kind.first);
            expectSameEffect(effectOf(module(), argv, args), expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryModule, ScalarArguments, ::testing::ValuesIn(modulesWithScalars()),
                         [](const testing::TestParamInfo<ModuleDescription> &info) { return info.param.name; });

// What the fuzzers found, one case each.

// With no dimensions X costs nothing however many columns it has; an empty
// result must not make the module walk them (it took 12 s for 2^31 - 1
// points with no outputs). Nothing is computed, so no scratch is taken.
TEST(FuzzFindings, AnEmptyResultComputesNothing)
{
    const size_t points = 2147483647;
    std::vector<Array> args;
    args.push_back(doubles(0, 1, {}));                                           // B
    args.push_back(doubles(0, 1, {}));                                           // N
    args.push_back(doubles(3, 0, {}));                                           // V: no outputs
    args.push_back(doubles({0}));                                                // L
    args.push_back(doubles({0}));                                                // U
    args.push_back(mexhost::makeArray(MXHOST_DOUBLE, mxREAL, false, 0, points)); // X
    const mexhost::Outcome o = callModule("simplexInterp", args);
    ASSERT_FALSE(o.raised) << o.message;
    EXPECT_EQ(mxGetM(o.results[0].get()), 0u);
    EXPECT_EQ(mxGetN(o.results[0].get()), points);
    EXPECT_EQ(o.mallocs, 0u);
}

#ifndef _WIN32
// A result dimension beyond 2^48 - 1, MATLAB's largest array, is refused
// even when the result would be empty; 2^48 - 1 itself passes. Windows
// counts end at 2^31 - 1.
TEST(ResultSize, DimensionsNoHostCanHoldAreRefused)
{
    const double limit = 281474976710655.0, twoTo63 = 9223372036854775808.0;
    const struct {
        const char *module;
        std::vector<std::vector<double>> args;
        const char *size; // the message's R-by-C, or nullptr when accepted
    } cases[] = {
        {"simPowCreep", {{twoTo63}, {1}, {}, {1}, {2}, {0}, {}, {}}, "0-by-9223372036854775808"},
        {"simPowCreep", {{limit + 1}, {1}, {}, {1}, {2}, {0}, {}, {}}, "0-by-281474976710656"},
        {"simPowCreep", {{limit}, {1}, {}, {1}, {2}, {0}, {}, {}}, nullptr},
        {"simLogCreep", {{0}, {1}, {}, {}, {0}, {1}, {twoTo63}, {0}, {}, {}}, "9223372036854775808-by-0"},
        {"simLogCreep", {{0}, {1}, {}, {}, {1 << 24}, {1}, {0}, {1 << 24}, {}, {}}, "281474976710656-by-0"},
        {"simLogCreep", {{0}, {1}, {}, {}, {1}, {1}, {limit - 1}, {1}, {}, {}}, nullptr},
    };
    for (const auto &c : cases) {
        const std::vector<Array> args = rows(c.args);
        SCOPED_TRACE(std::string(c.module) + " " + (c.size ? c.size : "limit"));
        if (c.size) {
            expectRefused(c.module, args, "MyToolbox:arg:size",
                          std::string("The ") + c.size +
                              " result has more than 281474976710655 rows or columns, the most a MATLAB or Octave "
                              "array can have.");
        } else {
            const mexhost::Outcome o = callModule(c.module, args);
            ASSERT_FALSE(o.raised) << o.message;
            EXPECT_EQ(double(std::max(mxGetM(o.results[0].get()), mxGetN(o.results[0].get()))), limit);
        }
    }
}
#endif

} // namespace
