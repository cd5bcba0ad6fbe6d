#!/usr/bin/python3
"""The Python package against its peers, in one process.

    cmake --build build --target python_bench
    (or: /usr/bin/python3 bench/python_bench.py [BUILD_DIR], default build)

Times, per point or per sample, as the best of several runs in rounds that
alternate the contenders (the machine's speed may drift during a run):
  - creeptoolbox.simplex_interp against SciPy's RegularGridInterpolator
    (linear, all outputs in one call) on the grids and points of peers.py:
    n = 2, 50^2, Q = 1; n = 3, 20^3, Q = 4; n = 6, 5^6, Q = 4; 10^5 uniform
    random points on [0, 1]^n. The points are an (n, P) view of the
    (P, n) array SciPy takes, which simplex_interp uses without a copy.
  - creeptoolbox.sim_log_creep against the same model in NumPy (the Euler
    step over the states vectorised, the samples in a loop), which gives
    the same bits, on the model of hysteresis_bench (M = 50: 10 play
    operators, 4 decades of 10 creep elements).
and prints the ratios as Markdown tables. Needs python3-numpy, python3-scipy
and the package built (build/python).
"""
import os
import sys
import time

import numpy as np

from peers import CASES, POINTS, best_of, machine, problem, scipy_ns

ROUNDS = 5


def toolbox_interp_ns(ct, n, k, q, values, points):
    breakpoints = np.tile(np.arange(k) / (k - 1), (n, 1))
    counts = np.full(n, k - 1)
    vertex_values = values.reshape(q, k**n).T  # M-by-Q, column-major as values holds it
    x = points.reshape(POINTS, n).T  # the (P, n) points SciPy takes, as an (n, P) view
    lower, upper = np.zeros(n), np.ones(n)
    return best_of(lambda: ct.simplex_interp(breakpoints, counts, vertex_values, lower, upper, x)) / POINTS * 1e9


# ---- the log-creep simulation ----

N_PLAY, N_DEC, N_CREEP, DT, TAU = 10, 4, 10, 1e-3, 0.05
R = 0.5 * np.arange(1, N_PLAY + 1)
A = 0.02 * np.arange(1, N_CREEP + 1)


def triangle(n):
    j = np.arange(n)
    return np.where(j % 200 < 100, j % 200, 200 - j % 200) / 10.0


def sim_log_creep_numpy(n, dt, r, a, n_dec, tau, n_play, n_creep, x0, u):
    """The log-creep simulator in NumPy, step for step as sim_log_creep
    computes it: the play update with strict comparisons, and each creep
    element's Euler step D*q + x with the dead zone D = max(s - a, min(s + a,
    0)), s = v - x, q = dt/(10^d*tau), min and max as the toolbox's (p <= q
    ? p : q)."""
    creep = n_dec * n_creep
    X = np.empty((n_play + creep, n), order="F")
    X[:, 0] = x0
    q = np.repeat(1.0 / (10.0 ** np.arange(n_dec) * tau) * dt, n_creep)
    a = np.tile(a, n_dec)
    for j in range(n - 1):
        v = u[j]
        z = X[:n_play, j]
        e = v - z
        z = np.where(e > r, v - r, np.where(e < -r, v + r, z))
        X[:n_play, j] = z
        X[:n_play, j + 1] = z
        x = X[n_play:, j]
        s = v - x
        low, high = s + a, s - a
        h = np.where(low <= 0.0, low, 0.0)
        X[n_play:, j + 1] = np.where(high >= h, high, h) * q + x
    return X


def log_creep_ns(ct, samples):
    u = triangle(samples)
    x0 = np.zeros(N_PLAY + N_DEC * N_CREEP)
    args = (samples, DT, R, A, N_DEC, TAU, N_PLAY, N_CREEP, x0, u)
    return best_of(lambda: ct.sim_log_creep(*args)) / samples * 1e9


def numpy_log_creep_ns(samples):
    u = triangle(samples)
    x0 = np.zeros(N_PLAY + N_DEC * N_CREEP)
    args = (samples, DT, R, A, N_DEC, TAU, N_PLAY, N_CREEP, x0, u)
    start = time.perf_counter()
    sim_log_creep_numpy(*args)
    return (time.perf_counter() - start) / samples * 1e9


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    sys.path.insert(0, os.path.join(build, "python"))
    import creeptoolbox as ct

    print("Machine: %s. Best of %d rounds.\n" % (machine(with_octave=False), ROUNDS))
    print("| n, grid, Q | simplex_interp (ns per point) | RegularGridInterpolator | RegularGridInterpolator / "
          "simplex_interp |")
    print("|---|---|---|---|")
    for n, k, q, _ in CASES:
        values, points = problem(n, k, q)
        toolbox, peer = float("inf"), float("inf")
        for _ in range(ROUNDS):
            toolbox = min(toolbox, toolbox_interp_ns(ct, n, k, q, values, points))
            peer = min(peer, scipy_ns(n, k, q, values, points))
        print("| %d, %d^%d, %d | %.1f | %.0f | %.1f× |" % (n, k, n, q, toolbox, peer, peer / toolbox))

    # The NumPy model must be the same computation: the same bits.
    check = 2000
    u, x0 = triangle(check), np.zeros(N_PLAY + N_DEC * N_CREEP)
    args = (check, DT, R, A, N_DEC, TAU, N_PLAY, N_CREEP, x0, u)
    if not np.array_equal(ct.sim_log_creep(*args).view(np.uint64), sim_log_creep_numpy(*args).view(np.uint64)):
        sys.exit("the NumPy model does not give sim_log_creep's bits")
    toolbox, peer = float("inf"), float("inf")
    for _ in range(ROUNDS):
        toolbox = min(toolbox, log_creep_ns(ct, 100000))
        peer = min(peer, numpy_log_creep_ns(10000))
    print("\n| log-creep simulation, M = 50 (ns per sample) | sim_log_creep, N = 1e5 | NumPy, N = 1e4 | NumPy / "
          "sim_log_creep |")
    print("|---|---|---|---|")
    print("| same bits | %.1f | %.0f | %.0f× |" % (toolbox, peer, peer / toolbox))


if __name__ == "__main__":
    main()
