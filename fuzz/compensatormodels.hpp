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
inline std::vector<const char *> logCreepCompensatorNames(bool limited)
{
    return limited ? namesOf(signature::invLogCreepLimited::kSignature) : namesOf(signature::invLogCreep::kSignature);
}

inline std::vector<const char *> powCreepCompensatorNames(bool limited)
{
    return limited ? namesOf(signature::invPowCreepLimited::kSignature) : namesOf(signature::invPowCreep::kSignature);
}

inline Expectation expectLogCreepCompensator(const Call &call, bool limited)
{
    namespace in = signature::invLogCreepLimited;
    Expectation e;
    if (callCountsFault(call, limited ? in::COUNT : signature::invLogCreep::COUNT, limited ? 2 : 1, 2, e)) return e;
    Rules rules(call, e);
    const uint64_t N = rules.count(in::N);
    rules.scalar(in::DT);
    const uint64_t nDec = rules.count(in::NDEC);
    rules.scalar(in::TAU);
    const uint64_t nPlay = rules.count(in::NPLAY), nCreep = rules.count(in::NCREEP);
    // An array of the wrong kind or bad limits are faults whatever the
    // counts; the lengths need the counts.
    const bool countsRead = rules.clean();
    for (int position : {in::R, in::A, in::W, in::C, in::STATE, in::Y}) rules.array(position);
    if (limited) rules.limits(in::UMIN, in::UMAX);
    if (!countsRead) return e;

    // The state length is a signed 32-bit position.
    const unsigned __int128 M = (unsigned __int128)nDec * nCreep + nPlay;
    if (M >= (uint64_t(1) << 31)) {
        rules.sizeFault();
        return e;
    }
    const bool samples = N >= 1;
    rules.atLeast(in::R, samples ? nPlay : 0);
    rules.atLeast(in::A, samples && nDec >= 1 ? nCreep : 0);
    rules.atLeast(in::W, samples ? nPlay + 1 : 0);
    rules.atLeast(in::C, samples ? nCreep : 0);
    rules.atLeast(in::STATE, samples ? M : 0);
    rules.atLeast(in::Y, N);
    rules.compensatorResult(N, in::STATE, uint64_t(M));
    return e;
}

inline Expectation expectPowCreepCompensator(const Call &call, bool limited)
{
    namespace in = signature::invPowCreepLimited;
    Expectation e;
    if (callCountsFault(call, limited ? in::COUNT : signature::invPowCreep::COUNT, limited ? 2 : 1, 2, e)) return e;
    Rules rules(call, e);
    const uint64_t N = rules.count(in::N);
    for (int position : {in::DT, in::B, in::P}) rules.scalar(position);
    const uint64_t nPlay = rules.count(in::NPLAY);
    const bool countsRead = rules.clean();
    for (int position : {in::R, in::W, in::Z, in::Y}) rules.array(position);
    if (limited) rules.limits(in::UMIN, in::UMAX);
    if (!countsRead) return e;

    // nPlay is a signed 32-bit position.
    if (nPlay >= (uint64_t(1) << 31)) {
        rules.fault(kSizeId, in::NPLAY);
        return e;
    }
    const bool samples = N >= 1;
    rules.atLeast(in::R, samples ? nPlay : 0);
    rules.atLeast(in::W, samples ? nPlay + 1 : 0);
    rules.atLeast(in::Z, samples ? nPlay : 0);
    rules.atLeast(in::Y, N);
    rules.compensatorResult(N, in::Z, nPlay);
    return e;
}

} // namespace fuzz

#endif
