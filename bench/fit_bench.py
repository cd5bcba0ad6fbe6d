"""The fits from Python against the same fits in Octave, on the same record.

    /usr/bin/python3 bench/fit_bench.py build [case ...]

For each case of bench/fit_bench.m (1 to 7) and of bench/simplexFit_bench.m
(m1 to m4; default: all), Octave makes the record or the samples, saves
them and fits them, and this script fits the same with fit_log_creep,
fit_pow_creep, fit_creep or simplex_fit and prints both times, their ratio and
whether the two gave the same bits (they run the same compiled core).
"""
import os
import re
import subprocess
import sys
import tempfile
import time

import numpy as np

CASES = {"1": ("log", {}), "2": ("log", {}), "3": ("log", {"tau": [5e-4, 1e-3, 2e-3, 4e-3], "n_dec": [3, 4, 5]}),
         "4": ("pow", {}), "5": ("pow", {}), "6": ("creep", {}), "7": ("creep", {}), "m1": ("map", {}), "m2": ("map", {}), "m3": ("map", {}),
         "m4": ("map", {})}


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    cases = sys.argv[2:] or list(CASES)
    sys.path.insert(0, os.path.join(build, "python"))
    import creeptoolbox as ct
    from scipy.io import loadmat

    here = os.path.dirname(os.path.abspath(__file__))
    for case in cases:
        kind, options = CASES[case]
        script = "simplexFit_bench(%s)" % case[1:] if kind == "map" else "fit_bench(%s)" % case
        with tempfile.TemporaryDirectory() as folder:
            record = os.path.join(folder, "record.mat")
            environment = dict(os.environ, FIT_BENCH_SAVE="1", FIT_BENCH_FILE=record)
            out = subprocess.run(
                ["octave-cli", "--norc", "--no-history", "--quiet", "--eval",
                 "addpath('%s', '%s'); %s" % (os.path.join(build, "toolbox"), here, script)],
                capture_output=True, text=True, check=True, env=environment).stdout.strip().splitlines()[-1]
            octave_seconds = float(re.search(r"[:)] ([0-9.]+) s[ ,]", out).group(1))
            octave_rms = float(re.search(r"residual RMS ([0-9.eE+-]+)", out).group(1))
            saved = loadmat(record)
        if kind == "map":
            arguments = [saved[k] for k in ("B", "N", "L", "U", "X", "Y")]
            count = arguments[4].shape[1]
            started = time.perf_counter()
            _, report = ct.simplex_fit(*arguments)
        else:
            u, y, dt = saved["u"].ravel(), saved["y"].ravel(), float(saved["dt"])
            count = u.size
            fit = {"log": ct.fit_log_creep, "pow": ct.fit_pow_creep, "creep": ct.fit_creep}[kind]
            started = time.perf_counter()
            _, report = fit(u, y, dt, **options)
        seconds = time.perf_counter() - started
        rms = float(np.ravel(report.residual_rms)[0])
        print("case %s (%s, %d samples): Octave %.3f s, Python %.3f s, ratio %.2f, residual %s" % (
            case, kind, count, octave_seconds, seconds, seconds / octave_seconds,
            "the same" if "%.12g" % rms == "%.12g" % octave_rms else "differs"))

if __name__ == "__main__":
    main()
