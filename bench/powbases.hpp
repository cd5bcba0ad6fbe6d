// The bases of the pow calls that the power-creep modules make for a given
// call, in call order: what the reference point "nPlay pow calls per
// sample" of the benchmarks replays.
#ifndef TOOLBOX_BENCH_POWBASES_HPP
#define TOOLBOX_BENCH_POWBASES_HPP

#include <vector>

struct PowModel {
    std::vector<double> r;
    double b, p, dt;
};

// simPowCreep(N, dt, r, b, p, nPlay, x0, u) with N = u.size().
std::vector<double> simulatorPowBases(const PowModel &m, const std::vector<double> &x0, const std::vector<double> &u);

// invPowCreep(N, dt, r, w, b, p, nPlay, z, y) with N = y.size().
std::vector<double> compensatorPowBases(const PowModel &m, const std::vector<double> &w, std::vector<double> z,
                                        const std::vector<double> &y);

#endif
