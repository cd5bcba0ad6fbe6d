// simplexWeights under the fuzzer: [G, W] = simplexWeights(B, N, L, U, X)
// gives the (n + 1)-by-P vertex numbers, and the weights when two results
// are asked for; it reads its first five arguments and ignores further
// ones and further result slots.
#include "gridmodel.hpp"

namespace {

namespace in = signature::simplexWeights;

fuzz::Expectation expect(const fuzz::Call &call)
{
    fuzz::Expectation e;
    if (call.nrhs < in::COUNT) {
        e.faults.push_back({fuzz::kCallCountId, 0});
        return e;
    }
    fuzz::Rules rules(call, e);
    const fuzz::GridSizes g = fuzz::expectGrid(rules, {in::B, in::N, -1, in::L, in::U, in::X});
    if (!rules.clean()) return e;
    rules.result(g.n + 1, g.P);
    if (call.nlhs >= 2) rules.result(g.n + 1, g.P);
    return e;
}

const fuzz::Module kModule = {"simplexWeights", fuzz::namesOf(in::kSignature), expect};

} // namespace

TOOLBOX_FUZZ_TARGET(kModule)
