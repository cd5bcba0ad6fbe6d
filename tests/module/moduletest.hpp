// Shared pieces of the module tests: where the built modules are, the
// argument kinds every gateway must refuse, and the checks every gateway
// shares.
#ifndef TOOLBOX_TESTS_MODULETEST_HPP
#define TOOLBOX_TESTS_MODULETEST_HPP

#include "counttype.hpp"
#include "host.hpp"
#include "modulepath.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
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

inline mexhost::Outcome callModule(const std::string &name, const std::vector<mexhost::Array> &args,
                                   int nlhs = 1)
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

inline void expectError(const mexhost::Outcome &o, const std::string &id, const std::string &message)
{
    ASSERT_TRUE(o.raised) << "no error raised";
    EXPECT_EQ(o.identifier, id);
    EXPECT_EQ(o.message, message);
    EXPECT_EQ(o.results[0], nullptr);
}

struct BadArrayKind {
    const char *label;
    mxhostClass cls;
    mxComplexity complexity;
    bool sparse;
};

// Each is a 1-by-8 array, long enough for any length the tests need.
inline const BadArrayKind kBadArrayKinds[] = {
    {"single", MXHOST_SINGLE, mxREAL, false},
    {"int32", MXHOST_INT32, mxREAL, false},
    {"complex", MXHOST_DOUBLE, mxCOMPLEX, false},
    {"sparse", MXHOST_DOUBLE, mxREAL, true},
};

inline mexhost::Array badArray(const BadArrayKind &kind)
{
    return mexhost::makeArray(kind.cls, kind.complexity, kind.sparse, 1, 8);
}

// A call with one argument too few or too many, none at all, or asking for
// no result or two fails with the input-count message whenever the argument
// count is wrong. args is a valid call.
inline void expectCallCountsChecked(const mexhost::Module &module, const std::vector<mexhost::Array> &args,
                                    const std::string &inputMessage)
{
    const int required = int(args.size());
    const std::string outputMessage = "Error! 1 Output required.";
    struct Case { int nrhs, nlhs; const std::string &message; } cases[] = {
        {required - 1, 1, inputMessage}, {required + 1, 1, inputMessage}, {0, 1, inputMessage},
        {required, 0, outputMessage},    {required, 2, outputMessage},    {required - 1, 0, inputMessage},
    };
    for (const Case &c : cases) {
        std::vector<const mxArray *> argv = mexhost::view(args);
        argv.resize(c.nrhs, args[0].get());
        SCOPED_TRACE(testing::Message() << "nrhs " << c.nrhs << " nlhs " << c.nlhs);
        expectError(module.call(c.nlhs, argv), "MyToolbox:sim:nrhs", c.message);
    }
}

// Every bad array kind at each of the positions (0-based) of a valid call is
// refused with the type error naming that argument.
inline void expectArrayKindsRefused(const mexhost::Module &module, const std::vector<mexhost::Array> &valid,
                                    std::initializer_list<int> positions)
{
    const char *problems[] = {"is not of class double", "is not of class double", "is complex", "is sparse"};
    static_assert(std::size(problems) == std::size(kBadArrayKinds), "one problem per kind");
    for (size_t kind = 0; kind < std::size(kBadArrayKinds); ++kind)
        for (int position : positions) {
            std::vector<const mxArray *> argv = mexhost::view(valid);
            const mexhost::Array bad = badArray(kBadArrayKinds[kind]);
            argv[position] = bad.get();
            SCOPED_TRACE(testing::Message() << kBadArrayKinds[kind].label << " at " << position + 1);
            const mexhost::Outcome o = module.call(1, argv);
            ASSERT_TRUE(o.raised);
            EXPECT_EQ(o.identifier, "MyToolbox:arg:type");
            EXPECT_NE(o.message.find("Argument " + std::to_string(position + 1) + " ("), std::string::npos);
            EXPECT_NE(o.message.find(std::string("must be a real, full double array; it ") + problems[kind]),
                      std::string::npos)
                << o.message;
        }
}

#endif
