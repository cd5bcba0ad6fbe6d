// Shared pieces of the module tests: where the built modules are and the
// argument kinds every gateway must refuse.
#ifndef TOOLBOX_TESTS_MODULETEST_HPP
#define TOOLBOX_TESTS_MODULETEST_HPP

#include "host.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

inline std::string modulePath(const std::string &name)
{
    return std::string(TOOLBOX_MODULE_DIR) + "/" + name + TOOLBOX_MODULE_SUFFIX;
}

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

#endif
