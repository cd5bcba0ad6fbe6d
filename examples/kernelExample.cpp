// The toolbox's kernels called from C++, as a feed-forward controller would
// call them: one desired position per sample, the compensator computes the
// drive and advances its model state; the model driven by those inputs then
// shows how closely the stage follows.
#include "logcreep.hpp"

#include <cmath>
#include <cstdio>
#include <vector>

int main()
{
    // Three play operators (thresholds in V, weights in um/V) and two
    // decades of one creep element, tau = 50 ms, sampled at 1 kHz.
    const count_t nPlay = 3, nDec = 2, nCreep = 1, M = nPlay + nDec * nCreep;
    const double dt = 1e-3, tau = 0.05;
    const std::vector<double> r = {0.0, 2.0, 5.0}, a = {0.5};
    const std::vector<double> w = {0.10, 0.03, 0.02, 0.01}, c = {0.01};

    // A ramp from 0 to 10 um in 0.2 s, then a hold of 0.3 s.
    const int N = 500;
    std::vector<double> desired(N);
    for (int j = 0; j < N; ++j) desired[j] = 10.0 * std::fmin(1.0, j / 200.0);

    std::vector<double> state(M, 0.0), drive(N);
    for (int j = 0; j < N; ++j)
        logcreep::compensateSamples(1, dt, r.data(), a.data(), w.data(), c.data(), nDec, tau, nPlay, nCreep,
                                    state.data(), &desired[j], &drive[j]);

    // Column j of the simulation pairs the states with the input drive[j].
    std::vector<double> input = drive;
    input.push_back(0.0);
    std::vector<double> X(M * (N + 1));
    logcreep::simulateStates(N + 1, dt, r.data(), a.data(), nDec, tau, nPlay, nCreep,
                             std::vector<double>(M, 0.0).data(), input.data(), X.data());
    double worst = 0.0;
    std::printf("  time   desired     drive  position\n");
    for (int j = 0; j < N; ++j) {
        const double *x = &X[size_t(j) * M];
        double y = w[0] * drive[j];
        for (count_t i = 0; i < nPlay; ++i) y += w[i + 1] * x[i];
        for (count_t d = 0; d < nDec; ++d) y += c[0] * x[nPlay + d * nCreep];
        worst = std::fmax(worst, std::fabs(y - desired[j]));
        if (j % 50 == 0) std::printf("%5.3f s %6.2f um %7.2f V %6.2f um\n", j * dt, desired[j], drive[j], y);
    }
    std::printf("largest tracking error: %.3g um\n", worst);
    return 0;
}
