"""The fits' sign-constrained least squares (Lawson-Hanson, with free
variables) against its peers on random and ill-conditioned problems:
SciPy's nnls and its bounded solver lsq_linear (BVLS, for free variables),
and Octave's lsqnonneg. The compiled solver runs as the filter nnls_probe
of the kernel tests. Where the solution is well determined the solutions
agree; where it is not (nearly dependent or badly scaled columns), the
compiled solver's residual is no larger than the peers'.
"""
import shutil
import subprocess

import numpy as np
import pytest
from scipy.optimize import lsq_linear, nnls


def random_problem(rng, m, n):
    return rng.standard_normal((m, n)), rng.standard_normal(m)


def dependent_problem(rng, m, n):
    """Columns that are nearly combinations of each other."""
    base = rng.standard_normal((m, 3))
    C = base @ rng.standard_normal((3, n)) + 1e-9 * rng.standard_normal((m, n))
    return C, C @ np.abs(rng.standard_normal(n)) + 0.01 * rng.standard_normal(m)


def scaled_problem(rng, m, n):
    """Columns scaled from 1e-6 to 1e6."""
    C, d = random_problem(rng, m, n)
    return C * np.logspace(-6, 6, n), d


def hilbert_problem(rng, m, n):
    """Rows of a Hilbert matrix: condition numbers near 1e13 for n = 10."""
    i = np.arange(m)[:, None]
    j = np.arange(n)[None, :]
    return 1.0 / (i + j + 1.0), rng.standard_normal(m)


KINDS = {"random": random_problem, "nearly dependent": dependent_problem, "badly scaled": scaled_problem,
         "Hilbert": hilbert_problem}
SIZES = [(8, 3), (20, 5), (60, 12), (200, 30)]
PROBLEMS = [(kind, m, n, seed) for kind in KINDS for m, n in SIZES for seed in range(3)]
WELL_DETERMINED = ("random",)


@pytest.fixture(scope="module")
def probe(build_dir):
    path = build_dir / "tests" / "kernel" / "nnls_probe"
    if not path.exists():
        pytest.skip("no nnls_probe in the build")
    return path


def problem(kind, m, n, seed):
    return KINDS[kind](np.random.default_rng(1000 * seed + m + n), m, n)


def solve(probe, problems):
    """The compiled solver's x for each (C, d, free) problem."""
    text = []
    for C, d, free in problems:
        m, n = C.shape
        text.append("%d %d\n%s\n" % (m, n, " ".join("1" if f else "0" for f in free)))
        text.append(" ".join("%.17g" % v for v in np.asarray(C).ravel(order="F")) + "\n")
        text.append(" ".join("%.17g" % v for v in d) + "\n")
    out = subprocess.run([str(probe)], input="".join(text), capture_output=True, text=True, check=True).stdout
    solutions = []
    for line in out.splitlines():
        values = [float(v) for v in line.split()]
        assert values[-1] == 1.0, "the solver did not converge"
        solutions.append(np.array(values[:-1]))
    return solutions


def residual(C, d, x):
    return float(np.linalg.norm(C @ x - d))


def assert_as_good(C, d, ours, theirs, peer, label):
    """Feasible, and a residual no larger than the peer's (beyond rounding);
    the same x where the problem is well determined."""
    assert np.all(ours >= 0), "%s: negative weights %s" % (label, ours)
    scale = np.linalg.norm(d) + 1.0
    assert residual(C, d, ours) <= residual(C, d, theirs) + 1e-9 * scale, "%s: residual %r, %s's %r" % (
        label, residual(C, d, ours), peer, residual(C, d, theirs))


@pytest.fixture(scope="module")
def compiled(probe):
    cases = [problem(*p) for p in PROBLEMS]
    return dict(zip(PROBLEMS, solve(probe, [(C, d, [False] * C.shape[1]) for C, d in cases])))


@pytest.mark.parametrize("case", PROBLEMS, ids=["%s %dx%d seed %d" % p for p in PROBLEMS])
def test_against_scipy_nnls(compiled, case):
    C, d = problem(*case)
    theirs, _ = nnls(C, d, maxiter=50 * C.shape[1])
    ours = compiled[case]
    assert_as_good(C, d, ours, theirs, "SciPy", str(case))
    if case[0] in WELL_DETERMINED:
        np.testing.assert_allclose(ours, theirs, rtol=1e-9, atol=1e-12)


def test_free_variables_against_bounded_least_squares(probe):
    """The first variable free (as the fits' gain w(1)), the rest >= 0,
    against SciPy's BVLS with the same bounds."""
    problems = []
    for m, n in SIZES:
        for seed in range(3):
            C, d = random_problem(np.random.default_rng(seed + 7 * m), m, n)
            d = d - 3.0 * C[:, 0]  # the free variable's best value is negative
            problems.append((C, d, [True] + [False] * (n - 1)))
    for (C, d, free), ours in zip(problems, solve(probe, problems)):
        lower = np.where(free, -np.inf, 0.0)
        theirs = lsq_linear(C, d, bounds=(lower, np.inf), method="bvls", tol=1e-14).x
        np.testing.assert_allclose(ours, theirs, rtol=1e-8, atol=1e-10)
        assert ours[0] < 0


def test_against_octave_lsqnonneg(compiled, tmp_path, build_dir):
    command = shutil.which("octave-cli")
    if not command:
        pytest.skip("no Octave")
    lines = []
    for k, case in enumerate(PROBLEMS):
        C, d = problem(*case)
        np.asfortranarray(C).ravel(order="F").tofile(tmp_path / ("%dC.bin" % k))
        d.tofile(tmp_path / ("%dd.bin" % k))
        lines.append(
            "f = fopen('%s/%dC.bin'); C = reshape(fread(f, Inf, 'double'), %d, %d); fclose(f);"
            " f = fopen('%s/%dd.bin'); d = fread(f, Inf, 'double'); fclose(f);"
            " [x, ~, ~, flag] = lsqnonneg(C, d, [], optimset('MaxIter', 1000));"
            " printf('%%d ', flag > 0); printf('%%.17g ', x); printf('\\n');"
            % (tmp_path, k, case[1], case[2], tmp_path, k))
    script = tmp_path / "peer.m"
    script.write_text("\n".join(lines) + "\n")
    out = subprocess.run([command, "--norc", "--no-history", "--quiet", "--no-window-system", str(script)],
                         capture_output=True, text=True, check=True).stdout.splitlines()
    assert len(out) == len(PROBLEMS)
    for case, line in zip(PROBLEMS, out):
        C, d = problem(*case)
        values = [float(v) for v in line.split()]
        if not values[0]:
            # lsqnonneg cycles on nearly dependent columns until its
            # iteration limit; SciPy's nnls is the peer there.
            assert case[0] == "nearly dependent", "lsqnonneg did not converge on %s" % (case,)
            continue
        theirs = np.array(values[1:])
        ours = compiled[case]
        assert_as_good(C, d, ours, theirs, "Octave", str(case))
        if case[0] in WELL_DETERMINED:
            np.testing.assert_allclose(ours, theirs, rtol=1e-9, atol=1e-12)
