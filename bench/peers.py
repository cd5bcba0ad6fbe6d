#!/usr/bin/python3
"""simplexInterp against the free peers, in one run on one machine.

    /usr/bin/python3 bench/peers.py [BUILD_DIR]        (default: build)

Times, on the same grids (uniform, on [0, 1]) and the same uniform random
points, per point and as the best of several runs:
  - simplexInterp through its gateway in the stand-in host
    (BUILD_DIR/bench/module_bench; cmake --build BUILD_DIR --target benchmarks),
  - SciPy's RegularGridInterpolator (method linear, all outputs in one call),
  - Octave's interpn (linear, one call per output),
  - simplexInterp called from Octave (BUILD_DIR/toolbox/simplexInterp.mex),
and prints the ratios against the goals as a Markdown table. The points and
vertex values come from the generator bench/simplexInterp_bench.cpp uses.
The machine's speed may drift during a run (a shared virtual machine), so
each case is measured in several rounds that alternate the contenders,
and each contender's best is kept.
Needs Debian's python3-numpy and python3-scipy, and octave-cli.
"""
import json
import os
import platform
import subprocess
import sys
import tempfile
import time

import numpy as np
import scipy
from scipy.interpolate import RegularGridInterpolator

# (dimensions, breakpoints per axis, outputs, goal: fastest peer / toolbox)
CASES = [(2, 50, 1, 12), (3, 20, 4, 25), (6, 5, 4, 50)]
# Octave end to end: the case and its goal against interpn.
OCTAVE_CASE, OCTAVE_GOAL = (3, 20, 4), 8
POINTS = 100000
ROUNDS = 5
REPEATS = 5


def uniform(seed, count):
    """splitmix64 doubles in [0, 1), as the module benchmark draws them."""
    z = np.uint64(seed) + np.uint64(0x9E3779B97F4A7C15) * np.arange(1, count + 1, dtype=np.uint64)
    z = (z ^ (z >> np.uint64(30))) * np.uint64(0xBF58476D1CE4E5B9)
    z = (z ^ (z >> np.uint64(27))) * np.uint64(0x94D049BB133111EB)
    z = z ^ (z >> np.uint64(31))
    return (z >> np.uint64(11)).astype(np.float64) * 2.0 ** -53


def problem(n, k, q):
    """Vertex values as an M-by-Q column-major matrix and points as n-by-P."""
    vertices = k ** n
    return uniform(1, vertices * q), uniform(2, n * POINTS)


def best_of(run):
    best = float("inf")
    for _ in range(REPEATS):
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    return best


def toolbox_ns(bench, n, k, q):
    name = "simplexInterpThroughGateway/%d/%d/%d/%d" % (n, k, q, POINTS)
    # Short repetitions, so that the best of them is a best over few calls.
    out = subprocess.run([bench, "--benchmark_filter=^%s$" % name, "--benchmark_repetitions=%d" % (4 * REPEATS),
                          "--benchmark_min_time=0.02", "--benchmark_format=json"], capture_output=True, text=True,
                         check=True).stdout
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    return min(b["real_time"] * scale[b["time_unit"]] for b in runs) / POINTS


def scipy_ns(n, k, q, values, points):
    axes = [np.arange(k) / (k - 1)] * n
    grid = values.reshape((k,) * n + (q,), order="F")
    interpolator = RegularGridInterpolator(axes, grid, method="linear")
    xi = points.reshape(POINTS, n)
    return best_of(lambda: interpolator(xi)) / POINTS * 1e9


OCTAVE_SCRIPT = r"""
addpath('%(toolbox)s');
n = %(n)d; k = %(k)d; Q = %(q)d; P = %(points)d; R = %(repeats)d;
fid = fopen('%(values)s'); V = reshape(fread(fid, Inf, 'double'), [], Q); fclose(fid);
fid = fopen('%(points_file)s'); X = reshape(fread(fid, Inf, 'double'), n, P); fclose(fid);
g = (0:k-1) / (k-1);
grids = repmat({g'}, 1, n);
xi = num2cell(X', 1);
shape = [k * ones(1, n), 1];
best = Inf;
for r = 1:R
  tic;
  for q = 1:Q
    y = interpn(grids{:}, reshape(V(:, q), shape), xi{:}, 'linear');
  end
  best = min(best, toc);
end
printf('interpn %%.17g\n', best / P * 1e9);
B = repmat(g, n, 1); N = (k - 1) * ones(n, 1); L = zeros(n, 1); U = ones(n, 1);
best = Inf;
for r = 1:R
  tic;
  Y = simplexInterp(B, N, V, L, U, X);
  best = min(best, toc);
end
printf('simplexInterp %%.17g\n', best / P * 1e9);
"""


def octave_ns(build, n, k, q, values, points):
    with tempfile.TemporaryDirectory() as folder:
        values_file, points_file = os.path.join(folder, "V.bin"), os.path.join(folder, "X.bin")
        values.tofile(values_file)
        points.tofile(points_file)
        script = OCTAVE_SCRIPT % dict(toolbox=os.path.join(build, "toolbox"), n=n, k=k, q=q, points=POINTS,
                                      repeats=REPEATS, values=values_file, points_file=points_file)
        out = subprocess.run(["octave-cli", "--no-gui", "--norc", "--eval", script], capture_output=True,
                             text=True, check=True).stdout
    return {line.split()[0]: float(line.split()[1]) for line in out.splitlines() if line.strip()}


def machine(with_octave=True):
    """The processor, the system and the versions of the peers timed."""
    model = "unknown processor"
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    text = "%s, %s; Python %s, NumPy %s, SciPy %s" % (model, platform.platform(), platform.python_version(),
                                                     np.__version__, scipy.__version__)
    if with_octave:
        text += "; " + subprocess.run(["octave-cli", "--version"], capture_output=True,
                                      text=True).stdout.split("\n")[0]
    return text


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    bench = os.path.join(build, "bench", "module_bench")
    if not os.path.exists(bench):
        sys.exit("no %s: cmake --build %s --target benchmarks" % (bench, build))
    print("Machine: %s. P = %d points, ns per point, best of %d runs in each of %d rounds.\n" % (
        machine(), POINTS, REPEATS, ROUNDS))
    print("| n, grid, Q | simplexInterp (gateway) | RegularGridInterpolator | interpn | fastest peer / "
          "simplexInterp | goal |")
    print("|---|---|---|---|---|---|")
    octave_line = None
    for n, k, q, goal in CASES:
        values, points = problem(n, k, q)
        toolbox, scipy_best, octave = float("inf"), float("inf"), {}
        for _ in range(ROUNDS):
            toolbox = min(toolbox, toolbox_ns(bench, n, k, q))
            scipy_best = min(scipy_best, scipy_ns(n, k, q, values, points))
            for name, ns in octave_ns(build, n, k, q, values, points).items():
                octave[name] = min(octave.get(name, float("inf")), ns)
        peers = {"RegularGridInterpolator": scipy_best, "interpn": octave["interpn"]}
        ratio = min(peers.values()) / toolbox
        print("| %d, %d^%d, %d | %.1f | %.0f | %.0f | %.1f× | %d× %s |" % (
            n, k, n, q, toolbox, peers["RegularGridInterpolator"], peers["interpn"], ratio, goal,
            "met" if ratio >= goal else "missed"))
        if (n, k, q) == OCTAVE_CASE:
            ratio = octave["interpn"] / octave["simplexInterp"]
            octave_line = ("| Octave end to end, %d, %d^%d, %d | %.1f | | %.0f | %.1f× (interpn) | %d× %s |" % (
                n, k, n, q, octave["simplexInterp"], octave["interpn"], ratio, OCTAVE_GOAL,
                "met" if ratio >= OCTAVE_GOAL else "missed"))
    print(octave_line)


if __name__ == "__main__":
    main()
