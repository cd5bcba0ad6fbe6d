// simPowCreep under the fuzzer: X = simPowCreep(N, dt, r, b, p, nPlay, x0,
// u) is nPlay-by-N.
#include "harness.hpp"

namespace {

enum { IN_N, IN_DT, IN_R, IN_B, IN_P, IN_NPLAY, IN_X0, IN_U, IN_COUNT };

fuzz::Expectation expect(const fuzz::Call &call)
{
    fuzz::Expectation e;
    if (fuzz::callCountsFault(call, IN_COUNT, 1, 1, e)) return e;
    fuzz::Rules rules(call, e);
    const uint64_t N = rules.count(IN_N);
    for (int position : {IN_DT, IN_B, IN_P}) rules.scalar(position);
    const uint64_t nPlay = rules.count(IN_NPLAY);
    // An array of the wrong kind is a fault whatever the counts; the
    // lengths need the counts.
    const bool countsRead = rules.clean();
    for (int position : {IN_R, IN_X0, IN_U}) rules.array(position);
    if (!countsRead) return e;

    const bool steps = N >= 2;
    rules.atLeast(IN_R, steps ? nPlay : 0);
    rules.atLeast(IN_X0, N >= 1 ? nPlay : 0);
    rules.atLeast(IN_U, steps && nPlay >= 1 ? N - 1 : 0);
    rules.result(nPlay, N);
    return e;
}

const fuzz::Module kModule = {"simPowCreep", {"N", "dt", "r", "b", "p", "nPlay", "x0", "u"}, expect};

} // namespace

TOOLBOX_FUZZ_TARGET(kModule)
