// simLogCreep under the fuzzer: X = simLogCreep(N, dt, r, a, nDec, tau,
// nPlay, nCreep, x0, u) is M-by-N, M = nPlay + nDec*nCreep.
#include "harness.hpp"

namespace {

enum { IN_N, IN_DT, IN_R, IN_A, IN_NDEC, IN_TAU, IN_NPLAY, IN_NCREEP, IN_X0, IN_U, IN_COUNT };

fuzz::Expectation expect(const fuzz::Call &call)
{
    fuzz::Expectation e;
    if (fuzz::callCountsFault(call, IN_COUNT, 1, 1, e)) return e;
    fuzz::Rules rules(call, e);
    const uint64_t N = rules.count(IN_N);
    rules.scalar(IN_DT);
    const uint64_t nDec = rules.count(IN_NDEC);
    rules.scalar(IN_TAU);
    const uint64_t nPlay = rules.count(IN_NPLAY), nCreep = rules.count(IN_NCREEP);
    // An array of the wrong kind is a fault whatever the counts; the
    // lengths need the counts.
    const bool countsRead = rules.clean();
    for (int position : {IN_R, IN_A, IN_X0, IN_U}) rules.array(position);
    if (!countsRead) return e;

    const unsigned __int128 M = (unsigned __int128)nDec * nCreep + nPlay;
    if (M > UINT64_MAX) {
        rules.sizeFault();
        return e;
    }
    const bool steps = N >= 2;
    rules.atLeast(IN_R, steps ? nPlay : 0);
    rules.atLeast(IN_A, steps && nDec >= 1 ? nCreep : 0);
    rules.atLeast(IN_X0, N >= 1 ? M : 0);
    rules.atLeast(IN_U, steps ? N - 1 : 0);
    rules.result(uint64_t(M), N);
    return e;
}

const fuzz::Module kModule = {
    "simLogCreep", {"N", "dt", "r", "a", "nDec", "tau", "nPlay", "nCreep", "x0", "u"}, expect};

} // namespace

TOOLBOX_FUZZ_TARGET(kModule)
