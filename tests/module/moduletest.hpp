// Shared pieces of the module tests: the loaded modules, argument helpers,
// the argument kinds every gateway must refuse, and one description of each
// module that the shared gateway-contract suite runs over.
#ifndef TOOLBOX_TESTS_MODULETEST_HPP
#define TOOLBOX_TESTS_MODULETEST_HPP

#include "counttype.hpp"
#include "host.hpp"
#include "modulepath.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The count range of the platform: 0 to kMaxCount. Messages print its end;
// kBeyondCountRange is the first count argument past it, kTopOfCountRange
// the largest double that still truncates into it.
constexpr count_t kMaxCount = std::numeric_limits<count_t>::max();
const std::string kMaxCountText = std::to_string(kMaxCount);
constexpr double kBeyondCountRange = double(kMaxCount) + 1.0;
const double kTopOfCountRange = std::nextafter(kBeyondCountRange, 0.0);
#ifdef _WIN32
constexpr const char *kBeyondCountRangeText = "2147483648";
#else
constexpr const char *kBeyondCountRangeText = "1.8446744073709552e+19";
#endif

// Each module is loaded once per test program.
inline const mexhost::Module &loadedModule(const std::string &name)
{
    static std::map<std::string, std::unique_ptr<mexhost::Module>> modules;
    std::unique_ptr<mexhost::Module> &m = modules[name];
    if (!m) m = std::make_unique<mexhost::Module>(modulePath(name));
    return *m;
}

inline mexhost::Outcome callModule(const std::string &name, const std::vector<mexhost::Array> &args, int nlhs = 1)
{
    return loadedModule(name).call(nlhs, mexhost::view(args));
}

// Arguments from plain vectors, each a row of doubles.
inline std::vector<mexhost::Array> rows(const std::vector<std::vector<double>> &values)
{
    std::vector<mexhost::Array> args;
    for (const std::vector<double> &v : values) args.push_back(mexhost::doubles(v));
    return args;
}

// Fresh copies of arguments, so that a call cannot change the originals.
inline std::vector<mexhost::Array> copies(const std::vector<mexhost::Array> &args)
{
    std::vector<mexhost::Array> fresh;
    for (const mexhost::Array &a : args)
        fresh.push_back(mexhost::doubles(mxGetM(a.get()), mxGetN(a.get()), mexhost::values(a.get())));
    return fresh;
}

inline void expectError(const mexhost::Outcome &o, const std::string &id, const std::string &message)
{
    ASSERT_TRUE(o.raised) << "no error raised";
    EXPECT_EQ(o.identifier, id);
    EXPECT_EQ(o.message, message);
    EXPECT_EQ(o.results[0], nullptr);
    EXPECT_EQ(o.mallocs, 0u) << "scratch obtained before the error";
}

// The bits of every real, full double argument, to see that none changed.
inline std::vector<std::vector<uint64_t>> argumentBits(const std::vector<const mxArray *> &argv)
{
    std::vector<std::vector<uint64_t>> bits;
    for (const mxArray *a : argv) {
        bits.emplace_back();
        if (!mxIsDouble(a) || mxIsComplex(a) || mxIsSparse(a)) continue;
        bits.back().resize(mxGetNumberOfElements(a));
        if (!bits.back().empty()) std::memcpy(bits.back().data(), mxGetPr(a), bits.back().size() * sizeof(uint64_t));
    }
    return bits;
}

// The call fails with this error and leaves every argument as it was.
inline void expectRefused(const std::string &module, const std::vector<const mxArray *> &argv, int nlhs,
                          const std::string &id, const std::string &message)
{
    const std::vector<std::vector<uint64_t>> before = argumentBits(argv);
    expectError(loadedModule(module).call(nlhs, argv), id, message);
    EXPECT_EQ(argumentBits(argv), before) << "an argument changed";
}

inline void expectRefused(const std::string &module, const std::vector<mexhost::Array> &args, const std::string &id,
                          const std::string &message)
{
    expectRefused(module, mexhost::view(args), 1, id, message);
}

struct BadArrayKind {
    const char *label;
    mxhostClass cls;
    mxComplexity complexity;
    bool sparse;
    const char *problem; // as the type message states it
};

// Each is a 1-by-8 array, long enough for any length the tests need.
inline const BadArrayKind kBadArrayKinds[] = {
    {"single", MXHOST_SINGLE, mxREAL, false, "is not of class double"},
    {"int32", MXHOST_INT32, mxREAL, false, "is not of class double"},
    {"complex", MXHOST_DOUBLE, mxCOMPLEX, false, "is complex"},
    {"sparse", MXHOST_DOUBLE, mxREAL, true, "is sparse"},
};

inline mexhost::Array badArray(const BadArrayKind &kind)
{
    return mexhost::makeArray(kind.cls, kind.complexity, kind.sparse, 1, 8);
}

// An array argument whose element count the gateway checks: the example
// call needs `needed` elements there, for the reason `meaning`.
struct LengthRule {
    int position; // 0-based
    size_t needed;
    const char *meaning;
};

// What the gateway-contract suite knows of a module.
struct ModuleDescription {
    const char *name;
    // Hysteresis modules take exactly this many arguments and give from
    // minResults to maxResults results; the simplicial modules read this
    // many and ignore further ones.
    int inputs;
    bool exactCallCounts;
    int minResults, maxResults;
    std::vector<const char *> names;          // one per argument position
    std::vector<mexhost::Array> (*example)(); // a valid call
    std::vector<int> counts;                  // positions of count arguments
    std::vector<int> arrays;                  // positions of array arguments
    std::vector<LengthRule> lengths;          // element counts the example needs
    int state;                                // the compensators' state argument, else -1
};

// Parameterised tests name a description by its module.
inline void PrintTo(const ModuleDescription &m, std::ostream *os)
{
    *os << m.name;
}

// The description of every module, in the order they are built.
const std::vector<ModuleDescription> &moduleDescriptions();
const ModuleDescription &describe(const std::string &name);

// Fixture of one module's own tests: its example call, calls of it, and
// calls that must fail leaving every argument as it was.
template <const char *Module>
class ModuleTest : public ::testing::Test {
protected:
    static std::vector<mexhost::Array> example() { return describe(Module).example(); }

    static mexhost::Outcome call(const std::vector<mexhost::Array> &args, int nlhs = 1)
    {
        return callModule(Module, args, nlhs);
    }

    static mexhost::Outcome call(const std::vector<const mxArray *> &argv, int nlhs = 1)
    {
        return loadedModule(Module).call(nlhs, argv);
    }

    static void expectRefused(const std::vector<mexhost::Array> &args, const std::string &id,
                              const std::string &message)
    {
        ::expectRefused(Module, args, id, message);
    }
};

#endif
