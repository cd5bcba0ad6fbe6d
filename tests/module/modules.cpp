// One description of each module: what its signature says (its argument
// names, which are counts and arrays), a valid call, and the arrays of a
// required length.
#include "moduletest.hpp"
#include "signatures.hpp"

#include <cmath>
#include <stdexcept>
#include <utility>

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
    args.erase(args.begin() + signature::simplexInterp::V);
    return args;
}

// What the signature says: the call counts, the names, and which arguments
// are counts, arrays and the state.
template <int ArgumentCount, int ResultCount>
ModuleDescription described(const char *name, const signature::Module<ArgumentCount, ResultCount> &s,
                            std::vector<Array> (*example)(), std::vector<LengthRule> lengths)
{
    ModuleDescription d{name,
                        ArgumentCount,
                        s.arity == signature::Arity::exact,
                        s.minResults,
                        ResultCount,
                        {},
                        example,
                        {},
                        {},
                        std::move(lengths),
                        -1};
    for (int p = 0; p < ArgumentCount; ++p) {
        const signature::Kind kind = s.arguments[p].kind;
        d.names.push_back(s.names[p]);
        if (kind == signature::Kind::count)
            d.counts.push_back(p);
        else if (kind != signature::Kind::scalar && kind != signature::Kind::limit)
            d.arrays.push_back(p);
        if (kind == signature::Kind::state) d.state = p;
    }
    return d;
}

} // namespace

const std::vector<ModuleDescription> &moduleDescriptions()
{
    namespace simLog = signature::simLogCreep;
    namespace invLog = signature::invLogCreepLimited;
    namespace simPow = signature::simPowCreep;
    namespace invPow = signature::invPowCreepLimited;
    namespace interp = signature::simplexInterp;
    namespace weights = signature::simplexWeights;
    const std::vector<LengthRule> invLogLengths = {{invLog::R, 1, "nPlay"},
                                                   {invLog::A, 1, "nCreep"},
                                                   {invLog::W, 2, "nPlay + 1"},
                                                   {invLog::C, 1, "nCreep"},
                                                   {invLog::STATE, 2, "nPlay + nDec*nCreep"},
                                                   {invLog::Y, 2, "N"}};
    const std::vector<LengthRule> invPowLengths = {
        {invPow::R, 1, "nPlay"}, {invPow::W, 2, "nPlay + 1"}, {invPow::Z, 1, "nPlay"}, {invPow::Y, 2, "N"}};
    static const std::vector<ModuleDescription> modules = {
        described("simLogCreep", simLog::kSignature, simLogCreepExample,
                  {{simLog::R, 1, "nPlay"},
                   {simLog::A, 1, "nCreep"},
                   {simLog::X0, 2, "nPlay + nDec*nCreep"},
                   {simLog::U, 1, "N - 1"}}),
        described("invLogCreep", signature::invLogCreep::kSignature, invLogCreepExample, invLogLengths),
        described("invLogCreepLimited", invLog::kSignature, invLogCreepLimitedExample, invLogLengths),
        described("simPowCreep", simPow::kSignature, simPowCreepExample,
                  {{simPow::R, 1, "nPlay"}, {simPow::X0, 1, "nPlay"}, {simPow::U, 2, "N - 1"}}),
        described("invPowCreep", signature::invPowCreep::kSignature, invPowCreepExample, invPowLengths),
        described("invPowCreepLimited", invPow::kSignature, invPowCreepLimitedExample, invPowLengths),
        described("simplexInterp", interp::kSignature, simplexInterpExample,
                  {{interp::L, 2, "the rows of N"}, {interp::U, 2, "the rows of N"}}),
        described("simplexWeights", weights::kSignature, simplexWeightsExample,
                  {{weights::L, 2, "the rows of N"}, {weights::U, 2, "the rows of N"}}),
    };
    return modules;
}

const ModuleDescription &describe(const std::string &name)
{
    for (const ModuleDescription &m : moduleDescriptions())
        if (name == m.name) return m;
    throw std::invalid_argument("no description of module " + name);
}
