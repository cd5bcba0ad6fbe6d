// simPowCreep under the fuzzer: X = simPowCreep(N, dt, r, b, p, nPlay, x0,
// u) is nPlay-by-N.
#include "harness.hpp"

namespace {

namespace in = signature::simPowCreep;

fuzz::Expectation expect(const fuzz::Call &call)
{
    fuzz::Expectation e;
    if (fuzz::callCountsFault(call, in::COUNT, 1, 1, e)) return e;
    fuzz::Rules rules(call, e);
    const uint64_t N = rules.count(in::N);
    for (int position : {in::DT, in::B, in::P}) rules.scalar(position);
    const uint64_t nPlay = rules.count(in::NPLAY);
    // An array of the wrong kind is a fault whatever the counts; the
    // lengths need the counts.
    const bool countsRead = rules.clean();
    for (int position : {in::R, in::X0, in::U}) rules.array(position);
    if (!countsRead) return e;

    const bool steps = N >= 2;
    rules.atLeast(in::R, steps ? nPlay : 0);
    rules.atLeast(in::X0, N >= 1 ? nPlay : 0);
    rules.atLeast(in::U, steps && nPlay >= 1 ? N - 1 : 0);
    rules.result(nPlay, N);
    return e;
}

const fuzz::Module kModule = {"simPowCreep", fuzz::namesOf(in::kSignature), expect};

} // namespace

TOOLBOX_FUZZ_TARGET(kModule)
