// invLogCreep under the fuzzer: [U, S] = invLogCreep(N, dt, r, a, w, c,
// nDec, tau, nPlay, nCreep, state, y): U is 1-by-N and S the new state;
// with one result the first M = nPlay + nDec*nCreep elements of state are
// advanced in place instead.
#include "harness.hpp"

namespace {

enum { IN_N, IN_DT, IN_R, IN_A, IN_W, IN_C, IN_NDEC, IN_TAU, IN_NPLAY, IN_NCREEP, IN_STATE, IN_Y, IN_COUNT };

fuzz::Expectation expect(const fuzz::Call &call)
{
    fuzz::Expectation e;
    if (fuzz::callCountsFault(call, IN_COUNT, 2, e)) return e;
    fuzz::Rules rules(call, e);
    const uint64_t N = rules.count(IN_N);
    rules.scalar(IN_DT);
    const uint64_t nDec = rules.count(IN_NDEC);
    rules.scalar(IN_TAU);
    const uint64_t nPlay = rules.count(IN_NPLAY), nCreep = rules.count(IN_NCREEP);
    // An array of the wrong kind is a fault whatever the counts; the
    // lengths need the counts.
    const bool countsRead = rules.clean();
    for (int position : {IN_R, IN_A, IN_W, IN_C, IN_STATE, IN_Y}) rules.array(position);
    if (!countsRead) return e;

    // The state length is a signed 32-bit position.
    const unsigned __int128 M = (unsigned __int128)nDec * nCreep + nPlay;
    if (M >= (uint64_t(1) << 31)) {
        rules.sizeFault();
        return e;
    }
    const bool samples = N >= 1;
    rules.atLeast(IN_R, samples ? nPlay : 0);
    rules.atLeast(IN_A, samples && nDec >= 1 ? nCreep : 0);
    rules.atLeast(IN_W, samples ? nPlay + 1 : 0);
    rules.atLeast(IN_C, samples ? nCreep : 0);
    rules.atLeast(IN_STATE, samples ? M : 0);
    rules.atLeast(IN_Y, N);
    rules.compensatorResult(N, IN_STATE, uint64_t(M));
    return e;
}

const fuzz::Module kModule = {
    "invLogCreep",
    IN_COUNT,
    {"N", "dt", "r", "a", "w", "c", "nDec", "tau", "nPlay", "nCreep", "state", "y"},
    expect};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::run(kModule, data, size);
    return 0;
}
