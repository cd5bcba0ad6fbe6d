// Shared pieces of the module tests: where the built modules are and the
// argument kinds every gateway must refuse.
#ifndef TOOLBOX_TESTS_MODULETEST_HPP
#define TOOLBOX_TESTS_MODULETEST_HPP

#include "host.hpp"

#include <string>

inline std::string modulePath(const std::string &name)
{
    return std::string(TOOLBOX_MODULE_DIR) + "/" + name + TOOLBOX_MODULE_SUFFIX;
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
