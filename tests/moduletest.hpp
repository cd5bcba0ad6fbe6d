// Shared pieces of the module tests: where the built modules are and the
// argument kinds every gateway must refuse.
#ifndef TOOLBOX_TESTS_MODULETEST_HPP
#define TOOLBOX_TESTS_MODULETEST_HPP

#include "counttype.hpp"
#include "host.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

// The path of a module's file; the file's name may differ from the module's
// (the power-creep modules carry a W on Windows).
inline std::string modulePath(const std::string &name)
{
    struct ModuleFile { const char *module, *file; };
    static const ModuleFile files[] = {
#include "modulefiles.inc"
    };
    for (const ModuleFile &f : files)
        if (name == f.module) return std::string(TOOLBOX_MODULE_DIR) + "/" + f.file + TOOLBOX_MODULE_SUFFIX;
    throw std::invalid_argument("no module " + name + " is built");
}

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
