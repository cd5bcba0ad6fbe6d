// simLogCreep under the fuzzer: X = simLogCreep(N, dt, r, a, nDec, tau,
// nPlay, nCreep, x0, u) is M-by-N, M = nPlay + nDec*nCreep.
#include "harness.hpp"

namespace {

namespace in = signature::simLogCreep;

fuzz::Expectation expect(const fuzz::Call &call)
{
    fuzz::Expectation e;
    if (fuzz::callCountsFault(call, in::COUNT, 1, 1, e)) return e;
    fuzz::Rules rules(call, e);
    const uint64_t N = rules.count(in::N);
    rules.scalar(in::DT);
    const uint64_t nDec = rules.count(in::NDEC);
    rules.scalar(in::TAU);
    const uint64_t nPlay = rules.count(in::NPLAY), nCreep = rules.count(in::NCREEP);
    // An array of the wrong kind is a fault whatever the counts; the
    // lengths need the counts.
    const bool countsRead = rules.clean();
    for (int position : {in::R, in::A, in::X0, in::U}) rules.array(position);
    if (!countsRead) return e;

    const unsigned __int128 M = (unsigned __int128)nDec * nCreep + nPlay;
    if (M > UINT64_MAX) {
        rules.sizeFault();
        return e;
    }
    const bool steps = N >= 2;
    rules.atLeast(in::R, steps ? nPlay : 0);
    rules.atLeast(in::A, steps && nDec >= 1 ? nCreep : 0);
    rules.atLeast(in::X0, N >= 1 ? M : 0);
    rules.atLeast(in::U, steps ? N - 1 : 0);
    rules.result(uint64_t(M), N);
    return e;
}

const fuzz::Module kModule = {"simLogCreep", fuzz::namesOf(in::kSignature), expect};

} // namespace

TOOLBOX_FUZZ_TARGET(kModule)
