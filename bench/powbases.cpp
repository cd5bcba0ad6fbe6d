// The pow calls the power-creep modules make, recorded by running the
// reference kernels with a pow that notes each base.
#include "powbases.hpp"

#include <math.h>

namespace {

// Points at the caller's local vector only while a reference kernel runs. recordingPow
// dereferences it unchecked, so it must be set before the kernel starts.
std::vector<double> *recorded = nullptr;

double recordingPow(double base, double exponent)
{
    recorded->push_back(base);
    return ::pow(base, exponent);
}

} // namespace

// Must follow math.h and recordingPow, so that the library's declaration and the ::pow call above
// keep their name and only the header's calls are redirected.
#define pow recordingPow
#include "powcreep_reference.hpp"
#undef pow

std::vector<double> simulatorPowBases(const PowModel &m, const std::vector<double> &x0, const std::vector<double> &u)
{
    // The states are discarded, but the kernel needs room for them: 50 operators over 10000
    // samples take 500000 doubles.
    std::vector<double> bases, out(m.r.size() * u.size());
    recorded = &bases;
    reference::powcreep::simulateStates(count_t(u.size()), m.dt, m.r.data(), m.b, m.p, count_t(m.r.size()), x0.data(),
                                        u.data(), out.data());
    recorded = nullptr;
    return bases;
}

// z is taken by value, so the kernel works on a copy and the caller's state stays unchanged.
std::vector<double> compensatorPowBases(const PowModel &m, const std::vector<double> &w, std::vector<double> z,
                                        const std::vector<double> &y)
{
    std::vector<double> bases, out(y.size());
    recorded = &bases;
    reference::powcreep::compensateSamples(count_t(y.size()), m.dt, m.r.data(), w.data(), m.b, m.p, count_t(m.r.size()),
                                           z.data(), y.data(), out.data());
    recorded = nullptr;
    return bases;
}
