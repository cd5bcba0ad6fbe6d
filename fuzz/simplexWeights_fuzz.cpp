// simplexWeights under the fuzzer: [G, W] = simplexWeights(B, N, L, U, X)
// gives the (n + 1)-by-P vertex numbers, and the weights when two results
// are asked for; it reads its first five arguments and ignores further
// ones and further result slots.
#include "gridmodel.hpp"

namespace {

enum { IN_B, IN_N, IN_L, IN_U, IN_X, IN_COUNT };

fuzz::Expectation expect(const fuzz::Call &call)
{
    fuzz::Expectation e;
    if (call.nrhs < IN_COUNT) {
        e.faults.push_back({fuzz::kCallCountId, 0});
        return e;
    }
    fuzz::Rules rules(call, e);
    const fuzz::GridSizes g = fuzz::expectGrid(rules, {IN_B, IN_N, -1, IN_L, IN_U, IN_X});
    if (!rules.clean()) return e;
    rules.result(g.n + 1, g.P);
    if (call.nlhs >= 2) rules.result(g.n + 1, g.P);
    return e;
}

const fuzz::Module kModule = {"simplexWeights", {"B", "N", "L", "U", "X"}, expect};

} // namespace

TOOLBOX_FUZZ_TARGET(kModule)
