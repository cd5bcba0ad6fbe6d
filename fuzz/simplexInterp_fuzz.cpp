// simplexInterp under the fuzzer: Y = simplexInterp(B, N, V, L, U, X) is
// Q-by-P (Q the columns of V, P those of X); it reads its first six
// arguments, ignores further ones and writes only the first result slot.
#include "gridmodel.hpp"

namespace {

namespace in = signature::simplexInterp;

fuzz::Expectation expect(const fuzz::Call &call)
{
    fuzz::Expectation e;
    if (call.nrhs < in::COUNT) {
        e.faults.push_back({fuzz::kCallCountId, 0});
        return e;
    }
    fuzz::Rules rules(call, e);
    const fuzz::GridSizes g = fuzz::expectGrid(rules, {in::B, in::N, in::V, in::L, in::U, in::X});
    if (rules.clean()) rules.result(g.Q, g.P);
    return e;
}

const fuzz::Module kModule = {"simplexInterp", fuzz::namesOf(in::kSignature), expect};

} // namespace

TOOLBOX_FUZZ_TARGET(kModule)
