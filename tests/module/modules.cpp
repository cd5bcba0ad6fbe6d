// One description of each module: its argument names, a valid call, and
// which arguments are counts, arrays and arrays of a required length.
#include "moduletest.hpp"

#include <cmath>
#include <stdexcept>

using mexhost::Array;
using mexhost::doubles;

namespace {

std::vector<Array> simLogCreepExample()
{
    // The two-sample example: nPlay = nDec = nCreep = 1.
    //           N    dt     r      a      nDec tau    nPlay nCreep x0      u
    return rows({{2}, {0.5}, {1.0}, {0.1}, {1}, {2.0}, {1}, {1}, {0, 0}, {3, 99}});
}

std::vector<Array> invLogCreepExample()
{
    // One play operator and one decade of one creep element, two samples.
    //           N    dt     r      a      w           c      nDec tau    nPlay nCreep state        y
    return rows({{2}, {0.1}, {0.5}, {0.1}, {1.0, 0.5}, {0.8}, {1}, {1.0}, {1}, {1}, {0.2, -0.1}, {1.0, 1.5}});
}

// The compensators' examples with limits that their inputs stay within.
std::vector<Array> withLimits(std::vector<Array> args)
{
    args.push_back(mexhost::scalar(-10.0));
    args.push_back(mexhost::scalar(10.0));
    return args;
}

std::vector<Array> invLogCreepLimitedExample()
{
    return withLimits(invLogCreepExample());
}

std::vector<Array> simPowCreepExample()
{
    // One operator whose drift carries it past the input.
    //           N    dt      r      b      p      nPlay x0     u
    return rows({{3}, {10.0}, {1.0}, {1.0}, {2.0}, {1}, {0.0}, {0.5, 0.5}});
}

std::vector<Array> invPowCreepExample()
{
    // One operator without drift; the call leaves the state [1].
    //           N    dt     r      w           b      p      nPlay z      y
    return rows({{2}, {0.1}, {1.0}, {1.0, 1.0}, {0.0}, {2.0}, {1}, {0.0}, {3.0, 3.0}});
}

std::vector<Array> invPowCreepLimitedExample()
{
    return withLimits(invPowCreepExample());
}

std::vector<Array> simplexInterpExample()
{
    // Two dimensions with breakpoints 0, 1, 3 and 10, 20, two outputs, and
    // one point.
    std::vector<Array> args;
    args.push_back(doubles(2, 3, {0, 10, 1, 20, 3, NAN}));
    args.push_back(doubles(2, 1, {2, 1}));
    args.push_back(doubles(6, 2, {0.1, -0.7, 1.3, 2.9, -3.1, 4.7, -0.0, 0.3, 5.5, -1.25, 0.6, -0.0}));
    args.push_back(doubles({0, 5}));
    args.push_back(doubles({3, 25}));
    args.push_back(doubles(2, 1, {1, 20}));
    return args;
}

std::vector<Array> simplexWeightsExample()
{
    // The grid of simplexInterp's example and one point.
    std::vector<Array> args = simplexInterpExample();
    args.erase(args.begin() + 2);
    return args;
}

} // namespace

const std::vector<ModuleDescription> &moduleDescriptions()
{
    static const std::vector<ModuleDescription> modules = {
        {"simLogCreep",
         10,
         true,
         1,
         1,
         {"N", "dt", "r", "a", "nDec", "tau", "nPlay", "nCreep", "x0", "u"},
         simLogCreepExample,
         {0, 4, 6, 7},
         {2, 3, 8, 9},
         {{2, 1, "nPlay"}, {3, 1, "nCreep"}, {8, 2, "nPlay + nDec*nCreep"}, {9, 1, "N - 1"}},
         -1},
        {"invLogCreep",
         12,
         true,
         1,
         2,
         {"N", "dt", "r", "a", "w", "c", "nDec", "tau", "nPlay", "nCreep", "state", "y"},
         invLogCreepExample,
         {0, 6, 8, 9},
         {2, 3, 4, 5, 10, 11},
         {{2, 1, "nPlay"},
          {3, 1, "nCreep"},
          {4, 2, "nPlay + 1"},
          {5, 1, "nCreep"},
          {10, 2, "nPlay + nDec*nCreep"},
          {11, 2, "N"}},
         10},
        {"invLogCreepLimited",
         14,
         true,
         2,
         2,
         {"N", "dt", "r", "a", "w", "c", "nDec", "tau", "nPlay", "nCreep", "state", "y", "uMin", "uMax"},
         invLogCreepLimitedExample,
         {0, 6, 8, 9},
         {2, 3, 4, 5, 10, 11},
         {{2, 1, "nPlay"},
          {3, 1, "nCreep"},
          {4, 2, "nPlay + 1"},
          {5, 1, "nCreep"},
          {10, 2, "nPlay + nDec*nCreep"},
          {11, 2, "N"}},
         10},
        {"simPowCreep",
         8,
         true,
         1,
         1,
         {"N", "dt", "r", "b", "p", "nPlay", "x0", "u"},
         simPowCreepExample,
         {0, 5},
         {2, 6, 7},
         {{2, 1, "nPlay"}, {6, 1, "nPlay"}, {7, 2, "N - 1"}},
         -1},
        {"invPowCreep",
         9,
         true,
         1,
         2,
         {"N", "dt", "r", "w", "b", "p", "nPlay", "z", "y"},
         invPowCreepExample,
         {0, 6},
         {2, 3, 7, 8},
         {{2, 1, "nPlay"}, {3, 2, "nPlay + 1"}, {7, 1, "nPlay"}, {8, 2, "N"}},
         7},
        {"invPowCreepLimited",
         11,
         true,
         2,
         2,
         {"N", "dt", "r", "w", "b", "p", "nPlay", "z", "y", "uMin", "uMax"},
         invPowCreepLimitedExample,
         {0, 6},
         {2, 3, 7, 8},
         {{2, 1, "nPlay"}, {3, 2, "nPlay + 1"}, {7, 1, "nPlay"}, {8, 2, "N"}},
         7},
        {"simplexInterp",
         6,
         false,
         1,
         1,
         {"B", "N", "V", "L", "U", "X"},
         simplexInterpExample,
         {},
         {0, 1, 2, 3, 4, 5},
         {{3, 2, "the rows of N"}, {4, 2, "the rows of N"}},
         -1},
        {"simplexWeights",
         5,
         false,
         1,
         2,
         {"B", "N", "L", "U", "X"},
         simplexWeightsExample,
         {},
         {0, 1, 2, 3, 4},
         {{2, 2, "the rows of N"}, {3, 2, "the rows of N"}},
         -1},
    };
    return modules;
}

const ModuleDescription &describe(const std::string &name)
{
    for (const ModuleDescription &m : moduleDescriptions())
        if (name == m.name) return m;
    throw std::invalid_argument("no description of module " + name);
}
