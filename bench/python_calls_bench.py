#!/usr/bin/python3
"""The Python package's calls: threads side by side, and the cost of a call.

    cmake --build build --target python_calls_bench
    (or: /usr/bin/python3 bench/python_calls_bench.py [BUILD_DIR], default build)

Prints as Markdown tables:
  - thread scaling: the throughput of 1, 2, 4 and 8 threads, each making
    the same calls (simplex_interp at 10^6 random points, n = 3, 20^3,
    Q = 4, points in place; sim_log_creep, M = 50, N = 10^5), against one
    thread, with CREEP_THREADS=1 so that a call runs on its own thread
    alone; the results of every thread are checked to be those of one call,
    bit for bit. The compiled calls run without the GIL.
  - simplex_interp on all the processors: 10^7 random points, n = 2 (200^2)
    and n = 3 (50^3), Q = 4, with CREEP_THREADS=1 and without a cap,
    against a plain stream of the same bytes (the points read, a fresh
    result written) on as many threads;
  - simplex_interp where the vertex values outgrow the caches, on one
    thread: 10^6 random points, Q = 4, n = 8 (5^8 vertices, 12.5 MB) and
    n = 3 (51^3, 4.2 MB; 101^3, 33 MB), against the same points sorted by
    cell and against a stream of the same bytes;
  - the cost of one call on tiny inputs (one sample, one point), the best of
    several rounds: the compiled functions, the model functions and methods
    over them, a Compensator and SimplexMap, against one np.add of
    1-element arrays.
"""
import os
import sys
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np

from peers import best_of, machine

ROUNDS = 5


def throughput(call, threads, calls_per_thread, reference):
    """Calls per second of `threads` threads each making calls_per_thread calls."""
    def work(_):
        return all([np.array_equal(call(), reference) for _ in range(calls_per_thread)])

    with ThreadPoolExecutor(threads) as pool:
        start = time.perf_counter()
        same = all(pool.map(work, range(threads)))
        elapsed = time.perf_counter() - start
    if not same:
        sys.exit("a thread's result differs from one call's")
    return threads * calls_per_thread / elapsed


def per_call_ns(call, calls=20000):
    best = float("inf")
    for _ in range(ROUNDS):
        start = time.perf_counter()
        for _ in range(calls):
            call()
        best = min(best, (time.perf_counter() - start) / calls * 1e9)
    return best


def stream_seconds(points, q, threads):
    """The points read and a fresh (P, q) result written, on threads."""
    n, count = points.shape
    cuts = np.linspace(0, count, threads + 1).astype(int)

    def run():
        out = np.empty((q, count), order="F")

        def part(t):
            a, b = cuts[t], cuts[t + 1]
            for first in range(0, q, n):
                rows = min(n, q - first)
                out[first:first + rows, a:b] = points[:rows, a:b]

        with ThreadPoolExecutor(threads) as pool:
            list(pool.map(part, range(threads)))

    return best_of(run)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    sys.path.insert(0, os.path.join(build, "python"))
    import creeptoolbox as ct

    print("Machine: %s, %d cores.\n" % (machine(with_octave=False), os.cpu_count()))
    rng = np.random.default_rng(7)
    n, k = 3, 20
    breakpoints = np.tile(np.linspace(0.0, 1.0, k), (n, 1))
    values = np.asfortranarray(rng.standard_normal((k**n, 4)))
    points = rng.random((10**6, n)).T  # (n, P) view of (P, n) points: used in place
    interp = lambda: ct.simplex_interp(breakpoints, np.full(n, k - 1), values, np.zeros(n), np.ones(n), points)
    n_play, n_dec, n_creep = 10, 4, 10
    u = np.abs((np.arange(10**5) % 200) - 100) / 10.0
    simulate = lambda: ct.sim_log_creep(u.size, 1e-3, 0.5 * np.arange(1, 11), 0.02 * np.arange(1, 11), n_dec, 0.05,
                                        n_play, n_creep, np.zeros(50), u)
    print("| work | threads | calls/s | against one thread |")
    print("|---|---|---|---|")
    cap = os.environ.get("CREEP_THREADS")
    os.environ["CREEP_THREADS"] = "1"
    for name, call in (("simplex_interp, 10^6 points, n = 3, Q = 4", interp),
                       ("sim_log_creep, M = 50, N = 10^5", simulate)):
        reference = call()
        calls = max(2, int(0.5 / (per_call_ns(call, 2) * 1e-9)))
        one = max(throughput(call, 1, calls, reference) for _ in range(3))
        for threads in (1, 2, 4, 8):
            rate = max(throughput(call, threads, calls, reference) for _ in range(3))
            print("| %s | %d | %.1f | %.2f× |" % (name, threads, rate, rate / one))
    if cap is None:
        del os.environ["CREEP_THREADS"]
    else:
        os.environ["CREEP_THREADS"] = cap

    print("\n| simplex_interp, 10^7 points, Q = 4 | one thread (s) | all %d processors (s) | speed-up | stream of "
          "the bytes, %d threads (s) | against the stream |" % (os.cpu_count(), os.cpu_count()))
    print("|---|---|---|---|---|---|")
    for n, k in ((2, 200), (3, 50)):
        grid = np.tile(np.linspace(0.0, 1.0, k + 1), (n, 1))
        vertex_values = np.asfortranarray(rng.standard_normal(((k + 1) ** n, 4)))
        many = np.asfortranarray(rng.random((n, 10**7)))
        call = lambda: ct.simplex_interp(grid, np.full(n, k), vertex_values, np.zeros(n), np.ones(n), many)
        os.environ["CREEP_THREADS"] = "1"
        one = best_of(call)
        reference = call()
        os.environ.pop("CREEP_THREADS")
        if not np.array_equal(call(), reference):
            sys.exit("simplex_interp on all processors differs from one thread")
        every = best_of(call)
        if cap is not None:
            os.environ["CREEP_THREADS"] = cap
        stream = stream_seconds(many, 4, os.cpu_count())
        print("| n = %d, %d^%d | %.4f | %.4f | %.1f× | %.4f | %.2f× |" % (n, k, n, one, every, one / every, stream,
                                                                        every / stream))

    print("\n| simplex_interp, 10^6 points, Q = 4, one thread | random (s) | sorted by cell (s) | random / sorted | "
          "stream of the bytes (s) | random / stream |")
    print("|---|---|---|---|---|---|")
    os.environ["CREEP_THREADS"] = "1"
    for n, k in ((8, 4), (3, 50), (3, 100)):
        grid = np.tile(np.linspace(0.0, 1.0, k + 1), (n, 1))
        vertex_values = np.asfortranarray(rng.standard_normal(((k + 1) ** n, 4)))
        scattered = np.asfortranarray(rng.random((n, 10**6)))
        cells = np.zeros(scattered.shape[1], dtype=np.int64)
        for j in range(n):
            cells = cells * k + np.minimum((scattered[j] * k).astype(np.int64), k - 1)
        ordered = np.asfortranarray(scattered[:, np.argsort(cells, kind="stable")])
        random_s = best_of(lambda: ct.simplex_interp(grid, np.full(n, k), vertex_values, np.zeros(n), np.ones(n),
                                                       scattered))
        sorted_s = best_of(lambda: ct.simplex_interp(grid, np.full(n, k), vertex_values, np.zeros(n), np.ones(n),
                                                       ordered))
        stream = stream_seconds(scattered, 4, 1)
        print("| n = %d, %d^%d (%.1f MB) | %.4f | %.4f | %.2f× | %.4f | %.1f× |" % (
            n, k + 1, n, vertex_values.nbytes / 1e6, random_s, sorted_s, random_s / sorted_s, stream,
            random_s / stream))
    if cap is None:
        del os.environ["CREEP_THREADS"]
    else:
        os.environ["CREEP_THREADS"] = cap

    m = ct.LogCreepModel(dt=1e-3, r=np.array([0.5, 1.5]), a=np.array([0.0]), n_dec=3, tau=0.01, n_play=2, n_creep=1,
                         state_length=5, w=np.array([1.0, 0.3, 0.2]), c=np.array([0.01]))
    state, y, one_u = np.zeros(5), np.array([0.5]), np.array([0.5])
    compensator = m.compensator()
    grid = ct.SimplexMap([np.linspace(0, 1, 5)] * 2, rng.standard_normal((5, 5, 2)))
    b2, v2, x2 = np.tile(np.linspace(0, 1, 5), (2, 1)), np.asfortranarray(rng.standard_normal((25, 2))), \
        np.array([[0.3], [0.6]])
    a1 = np.array([1.0])
    calls = [
        ("np.add, 1-element arrays", lambda: np.add(a1, a1)),
        ("inv_log_creep, 1 sample", lambda: ct.inv_log_creep(1, 1e-3, m.r, m.a, m.w, m.c, 3, 0.01, 2, 1, state, y)),
        ("inv_log_creep, 1 sample, out_state=s",
         lambda: ct.inv_log_creep(1, 1e-3, m.r, m.a, m.w, m.c, 3, 0.01, 2, 1, state, y, out_state=state)),
        ("inv_creep(model, yd, state=s)", lambda: ct.inv_creep(m, y, state=state)),
        ("model.compensate(yd, s)", lambda: m.compensate(y, state)),
        ("Compensator(yd, s)", lambda: compensator(y, state)),
        ("Compensator(float, s, out_state=s)", lambda: compensator(0.5, state, out_state=state)),
        ("sim_log_creep, 1 sample", lambda: ct.sim_log_creep(2, 1e-3, m.r, m.a, 3, 0.01, 2, 1, state, one_u)),
        ("sim_creep(model, u, state=s)", lambda: ct.sim_creep(m, one_u, state=state)),
        ("model.simulate(u, s)", lambda: m.simulate(one_u, state)),
        ("simplex_interp, 1 point", lambda: ct.simplex_interp(b2, [4, 4], v2, [0, 0], [1, 1], x2)),
        ("SimplexMap, 1 point", lambda: grid(np.array([0.3, 0.6]))),
    ]
    base = per_call_ns(calls[0][1])
    print("\n| call, tiny input | ns per call | against np.add |")
    print("|---|---|---|")
    for name, call in calls:
        ns = per_call_ns(call)
        print("| %s | %.0f | %.1f× |" % (name, ns, ns / base))


if __name__ == "__main__":
    main()
