// The models of the compensators. Each model serves a compensator and its
// limited form, which takes the same arguments and then uMin and uMax, and
// always gives two results: [U, S] = invLogCreep(N, dt, r, a, w, c, nDec,
// tau, nPlay, nCreep, state, y) and [U, S] = invPowCreep(N, dt, r, w, b, p,
// nPlay, z, y), U 1-by-N and S the new state. With one result (the plain
// forms only) the state argument's first elements (M = nPlay +
// nDec*nCreep, or nPlay) are advanced in place instead.
#ifndef TOOLBOX_FUZZ_COMPENSATORMODELS_HPP
#define TOOLBOX_FUZZ_COMPENSATORMODELS_HPP

#include "harness.hpp"

namespace fuzz {

// The names of a compensator's arguments, with the limits or without.
inline std::vector<const char *> namesOf(std::vector<const char *> names, bool limited)
{
    if (limited) names.insert(names.end(), {"uMin", "uMax"});
    return names;
}

inline std::vector<const char *> logCreepCompensatorNames(bool limited)
{
    return namesOf({"N", "dt", "r", "a", "w", "c", "nDec", "tau", "nPlay", "nCreep", "state", "y"}, limited);
}

inline std::vector<const char *> powCreepCompensatorNames(bool limited)
{
    return namesOf({"N", "dt", "r", "w", "b", "p", "nPlay", "z", "y"}, limited);
}

inline Expectation expectLogCreepCompensator(const Call &call, bool limited)
{
    enum {
        IN_N,
        IN_DT,
        IN_R,
        IN_A,
        IN_W,
        IN_C,
        IN_NDEC,
        IN_TAU,
        IN_NPLAY,
        IN_NCREEP,
        IN_STATE,
        IN_Y,
        IN_UMIN,
        IN_UMAX
    };
    Expectation e;
    if (callCountsFault(call, limited ? IN_UMAX + 1 : IN_Y + 1, limited ? 2 : 1, 2, e)) return e;
    Rules rules(call, e);
    const uint64_t N = rules.count(IN_N);
    rules.scalar(IN_DT);
    const uint64_t nDec = rules.count(IN_NDEC);
    rules.scalar(IN_TAU);
    const uint64_t nPlay = rules.count(IN_NPLAY), nCreep = rules.count(IN_NCREEP);
    // An array of the wrong kind or bad limits are faults whatever the
    // counts; the lengths need the counts.
    const bool countsRead = rules.clean();
    for (int position : {IN_R, IN_A, IN_W, IN_C, IN_STATE, IN_Y}) rules.array(position);
    if (limited) rules.limits(IN_UMIN, IN_UMAX);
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

inline Expectation expectPowCreepCompensator(const Call &call, bool limited)
{
    enum { IN_N, IN_DT, IN_R, IN_W, IN_B, IN_P, IN_NPLAY, IN_Z, IN_Y, IN_UMIN, IN_UMAX };
    Expectation e;
    if (callCountsFault(call, limited ? IN_UMAX + 1 : IN_Y + 1, limited ? 2 : 1, 2, e)) return e;
    Rules rules(call, e);
    const uint64_t N = rules.count(IN_N);
    for (int position : {IN_DT, IN_B, IN_P}) rules.scalar(position);
    const uint64_t nPlay = rules.count(IN_NPLAY);
    const bool countsRead = rules.clean();
    for (int position : {IN_R, IN_W, IN_Z, IN_Y}) rules.array(position);
    if (limited) rules.limits(IN_UMIN, IN_UMAX);
    if (!countsRead) return e;

    // nPlay is a signed 32-bit position.
    if (nPlay >= (uint64_t(1) << 31)) {
        rules.fault(kSizeId, IN_NPLAY);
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

} // namespace fuzz

#endif
