// invPowCreep under the fuzzer: [U, S] = invPowCreep(N, dt, r, w, b, p,
// nPlay, z, y): U is 1-by-N and S the new state; with one result the first
// nPlay elements of z are advanced in place instead.
#include "harness.hpp"

namespace {

enum { IN_N, IN_DT, IN_R, IN_W, IN_B, IN_P, IN_NPLAY, IN_Z, IN_Y, IN_COUNT };

fuzz::Expectation expect(const fuzz::Call &call)
{
    fuzz::Expectation e;
    if (fuzz::callCountsFault(call, IN_COUNT, 2, e)) return e;
    fuzz::Rules rules(call, e);
    const uint64_t N = rules.count(IN_N);
    for (int position : {IN_DT, IN_B, IN_P}) rules.scalar(position);
    const uint64_t nPlay = rules.count(IN_NPLAY);
    // An array of the wrong kind is a fault whatever the counts; the
    // lengths need the counts.
    const bool countsRead = rules.clean();
    for (int position : {IN_R, IN_W, IN_Z, IN_Y}) rules.array(position);
    if (!countsRead) return e;

    // nPlay is a signed 32-bit position.
    if (nPlay >= (uint64_t(1) << 31)) {
        rules.fault(fuzz::kSizeId, IN_NPLAY);
        return e;
    }
    const bool samples = N >= 1;
    rules.atLeast(IN_R, samples ? nPlay : 0);
    rules.atLeast(IN_W, samples ? nPlay + 1 : 0);
    rules.atLeast(IN_Z, samples ? nPlay : 0);
    rules.atLeast(IN_Y, N);
    rules.compensatorResult(N, IN_Z, nPlay);
    return e;
}

const fuzz::Module kModule = {"invPowCreep", IN_COUNT, {"N", "dt", "r", "w", "b", "p", "nPlay", "z", "y"}, expect};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::run(kModule, data, size);
    return 0;
}
