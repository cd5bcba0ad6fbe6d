"""The differential cases through the Python functions: the case runner
writes every module's cases and the Linux modules' outcomes, and each case
called from Python must give the modules' results and errors, bit for bit
and message for message (with the Python names of the arguments), and
leave every argument as the module does.

Cases without a Python counterpart are told apart and counted: a wrong
number of results (Python returns what it returns), and arrays of single or
int32, which the modules refuse and Python converts to float64: those must
give what the same call gives with float64 arrays. A wrong number of
arguments is Python's own TypeError.
"""
import collections
import concurrent.futures
import subprocess
import sys
import threading
import time

import numpy as np
import pytest
import scipy.sparse

import creeptoolbox as ct
from conftest import from_hex, hex_bits

# module: (function, arguments, kind, position of the state argument)
MODULES = {
    "simLogCreep": (ct.sim_log_creep, 10, "simulator", None),
    "invLogCreep": (ct.inv_log_creep, 12, "compensator", 10),
    "invLogCreepLimited": (ct.inv_log_creep_limited, 14, "compensator", 10),
    "simPowCreep": (ct.sim_pow_creep, 8, "simulator", None),
    "invPowCreep": (ct.inv_pow_creep, 9, "compensator", 7),
    "invPowCreepLimited": (ct.inv_pow_creep_limited, 11, "compensator", 7),
    "simplexInterp": (ct.simplex_interp, 6, "grid", None),
    "simplexWeights": (ct.simplex_weights, 5, "grid", None),
}
# The positions (from 0) that take a number rather than an array.
SCALARS = {
    "simLogCreep": {0, 1, 4, 5, 6, 7},
    "invLogCreep": {0, 1, 6, 7, 8, 9},
    "invLogCreepLimited": {0, 1, 6, 7, 8, 9, 12, 13},
    "simPowCreep": {0, 1, 3, 4, 5},
    "invPowCreep": {0, 1, 4, 5, 6},
    "invPowCreepLimited": {0, 1, 4, 5, 6, 9, 10},
    "simplexInterp": set(),
    "simplexWeights": set(),
}
HYSTERESIS_NAMES = {"N": "n_samples", "nPlay": "n_play", "nDec": "n_dec", "nCreep": "n_creep", "uMin": "u_min",
                    "uMax": "u_max"}
GRID_NAMES = {"B": "breakpoints", "N": "counts", "V": "values", "L": "lower", "U": "upper", "X": "points"}

Case = collections.namedtuple("Case", "label module nlhs args")
Raised = collections.namedtuple("Raised", "identifier message")
Argument = collections.namedtuple("Argument", "kind m n values")


def read_cases(path):
    cases, lines = [], open(path).read().splitlines()
    i = 0
    while i < len(lines):
        label = lines[i][len("case "):]
        _, module, nlhs, nargs = lines[i + 1].split()
        args = []
        for line in lines[i + 2:i + 2 + int(nargs)]:
            kind, m, n, *words = line.split()
            args.append(Argument(kind, int(m), int(n), from_hex(words)))
        cases.append(Case(label, module, int(nlhs), args))
        i += 2 + int(nargs)
    return cases


def read_outcomes(path):
    outcomes, label = {}, None
    for line in open(path).read().splitlines():
        if line.startswith("case "):
            label = line[len("case "):]
            outcomes[label] = []
        else:
            outcomes[label].append(line)
    return outcomes


@pytest.fixture(scope="module")
def cases(build_dir, tmp_path_factory):
    runner = build_dir / "tests" / "differential" / "caserunner"
    work = tmp_path_factory.mktemp("cases")
    subprocess.run([runner, "generate", work / "cases.txt"], check=True)
    subprocess.run([runner, "run", work / "cases.txt", work / "linux.txt"], check=True)
    return read_cases(work / "cases.txt"), read_outcomes(work / "linux.txt")


def python_message(message, grid):
    """The module's message with the Python names, word for word."""
    names = GRID_NAMES if grid else HYSTERESIS_NAMES
    out, word = [], ""
    for ch in message + " ":
        if ch.isalnum() or ch == "_":
            word += ch
            continue
        out.append(names.get(word, word))
        out.append(ch)
        word = ""
    return "".join(out)[:-1]


def python_argument(arg, scalar, grid, layout):
    """The case's argument as a Python caller passes it: a number, a 2-D
    array (simplex_interp) or a flat one; layout 1 passes a C-ordered copy
    or a strided view, which the functions convert."""
    shape = (arg.m, arg.n) if grid else (arg.m * arg.n,)
    if arg.kind == "double":
        if scalar and arg.m * arg.n == 1:
            return float(arg.values[0])
        values = arg.values.reshape(shape, order="F")
        if layout == 1:
            values = np.ascontiguousarray(values) if grid else np.repeat(values, 2)[::2]
        return values
    if arg.kind in ("single", "int32"):
        return np.zeros(shape, dtype=np.float32 if arg.kind == "single" else np.int32)
    if arg.kind == "complex":
        return np.zeros(shape, dtype=np.complex128)
    return scipy.sparse.csr_matrix((arg.m, arg.n))


def as_float64(arg):
    if isinstance(arg, np.ndarray) and arg.dtype in (np.float32, np.int32):
        return arg.astype(np.float64)
    return arg


def call(function, args, out_state):
    """The outcome of a call: Raised, or the tuple of results."""
    try:
        results = function(*args) if out_state is None else function(*args, out_state=out_state)
    except ct.ToolboxError as error:
        return Raised(error.identifier, str(error))
    return results if isinstance(results, tuple) else (results,)


def result_lines(results, grid):
    """The results as the case runner writes them: m, n and the bits in
    MATLAB's order; simplex_weights' 0-based int64 vertices as the
    module's 1-based vertex numbers."""
    lines = []
    for k, r in enumerate(results):
        if r.dtype == np.int64:
            r = r.astype(np.float64) + 1.0
        m, n = r.shape if r.ndim == 2 else (1, r.size)
        flat = r.ravel(order="F") if r.ndim == 2 else r.ravel()
        lines.append(" ".join(["result", str(k), str(m), str(n)] + hex_bits(flat)))
    return lines


def check_case(case, outcome, index):
    """What kind of case it is (same bits, raised, argument count, result
    count, converted) and what differs from the module's outcome, or None."""
    function, required, kind, state = MODULES[case.module]
    grid = kind == "grid"
    error = next((line for line in outcome if line.startswith("error ")), None)
    nargs = len(case.args)
    if grid and nargs > required:
        nargs = required  # the module ignores arguments after its last
    if nargs != required:
        try:
            function(*[1.0] * nargs)
        except TypeError as e:
            if isinstance(e, ct.ToolboxError):
                return "argument count", "a wrong argument count raised %r" % e
            return "argument count", None
        return "argument count", "a wrong argument count was accepted"
    if error and error.split(" ")[1] == "MyToolbox:sim:nrhs":
        return "result count", None
    layout = index % 2
    args = [python_argument(a, i in SCALARS[case.module], grid, layout) for i, a in enumerate(case.args[:nargs])]
    before = [np.array(a, copy=True) if isinstance(a, np.ndarray) else a for a in args]
    out_state = None
    if kind == "compensator" and case.args[state].kind == "double":
        if case.nlhs == 1:
            out_state = np.array(case.args[state].values, dtype=np.float64)
        elif index % 3 == 1:
            # In place: out_state is the state argument itself.
            args[state] = np.array(case.args[state].values, dtype=np.float64)
            before[state] = args[state].copy()
            out_state = args[state]
    converted = any(a.kind in ("single", "int32") for a in case.args[:nargs])
    outcome_python = call(function, args, out_state)

    if converted:
        expected = call(function, [as_float64(a) for a in args], None)
        if isinstance(outcome_python, Raised) or isinstance(expected, Raised):
            same = outcome_python == expected
        else:
            same = result_lines(outcome_python, grid) == result_lines(expected, grid)
        return "converted", None if same else "converted arrays: %s, float64 arrays: %s" % (outcome_python, expected)

    if error:
        return "raised", raised_like(error, outcome_python, out_state, case.args[state] if state is not None else None, grid)
    return "same bits", same_results(case, outcome, outcome_python, args, before, out_state, nargs)


def raised_like(error, outcome_python, out_state, state, grid):
    """What differs from the module's error, or None."""
    _, identifier, message = error.split(" ", 2)
    if not isinstance(outcome_python, Raised):
        return "the module raised %s, Python returned" % identifier
    if outcome_python.identifier != identifier:
        return "identifier %s, module %s" % (outcome_python.identifier, identifier)
    expected = python_message(message, grid)
    if identifier == "MyToolbox:arg:type":
        expected = expected.split(" must ")[0] + " must be a dense array of real numbers"
        if not outcome_python.message.startswith(expected):
            return "message %r, expected it to start %r" % (outcome_python.message, expected)
    elif outcome_python.message != expected:
        return "message %r, expected %r" % (outcome_python.message, expected)
    unchanged = out_state is None or hex_bits(out_state) == hex_bits(state.values)
    return None if unchanged else "out_state changed by a call that raised"




def same_results(case, outcome, outcome_python, args, before, out_state, nargs):
    """What differs from the module's results and arguments after the call,
    or None."""
    function, required, kind, state = MODULES[case.module]
    grid = kind == "grid"
    if isinstance(outcome_python, Raised):
        return "Python raised %s: %s" % outcome_python

    results = list(outcome_python)
    if kind == "compensator" and out_state is not None:
        if case.nlhs == 2 and results[1] is not out_state:
            return "the new state is not out_state"
        results = results[:1] if case.nlhs == 1 else results
    if case.module == "simplexWeights":
        results = results[:max(1, min(case.nlhs, 2))]  # the module makes the weights only when asked
    expected = [line for line in outcome if line.startswith("result ")]
    got = result_lines(results, grid)
    if got != expected:
        return "results differ:\n  python: %s\n  module: %s" % (
            [g[:120] for g in got], [e[:120] for e in expected])
    # No argument is written but out_state; the arguments after the call
    # are the module's, but for the state it advances in place (one
    # result), which out_state holds.
    for line in (l for l in outcome if l.startswith("argument ")):
        _, position, *words = line.split()
        i = int(position) - 1
        if i >= nargs or args[i] is out_state:
            continue
        if hex_bits(np.asarray(args[i]).ravel(order="F")) != hex_bits(np.asarray(before[i]).ravel(order="F")):
            return "argument %d was written" % (i + 1)
        after = out_state if (case.nlhs == 1 and i == state and out_state is not None) else args[i]
        if hex_bits(np.asarray(after).ravel(order="F")) != words:
            return "argument %d after the call differs from the module's" % (i + 1)
    return None


@pytest.mark.parametrize("module", list(MODULES))
def test_same_outcomes_as_the_modules(cases, module):
    case_list, outcomes = cases
    failures, counts = [], collections.Counter()
    for index, case in enumerate(c for c in case_list if c.module == module):
        kind, problem = check_case(case, outcomes[case.label], index)
        counts[kind] += 1
        if problem:
            failures.append("%s: %s" % (case.label, problem))
    print(module, dict(counts))
    assert not failures, "\n".join(failures[:20]) + "\n(%d cases differ)" % len(failures)
    assert counts["same bits"] > 0


def test_same_outcomes_from_eight_threads_at_once(cases):
    """The compiled calls run without the GIL: every case, its errors among
    them, called from eight threads at once gives the module's outcome."""
    case_list, outcomes = cases
    work = [(index, case) for module in MODULES
            for index, case in enumerate(c for c in case_list if c.module == module)]

    def problem(item):
        index, case = item
        found = check_case(case, outcomes[case.label], index)[1]
        return found and "%s: %s" % (case.label, found)

    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        failures = [p for p in pool.map(problem, work) if p]
    assert not failures, "\n".join(failures[:20]) + "\n(%d cases differ)" % len(failures)


def test_python_runs_while_a_compiled_call_runs():
    """A thread runs Python code while another is inside a compiled call,
    which holds its arguments and not the GIL. The switch interval is made
    far longer than the call takes, so that the counting thread, which lets
    the GIL go after each step, gets it only where the call lets it go."""
    rng = np.random.default_rng(3)
    n, k = 3, 40
    breakpoints = np.tile(np.linspace(0.0, 1.0, k + 1), (n, 1))
    # In Fortran order, used in place: NumPy's own copy would let the GIL go.
    values = np.asfortranarray(rng.standard_normal(((k + 1) ** n, 4)))
    points = np.asfortranarray(rng.random((n, 2_000_000)))
    inside, done = threading.Event(), threading.Event()
    steps = []

    def count():
        inside.wait()
        while not done.is_set():
            steps.append(None)
            time.sleep(0)

    counter = threading.Thread(target=count)
    interval = sys.getswitchinterval()
    sys.setswitchinterval(5.0)
    counter.start()
    try:
        inside.set()
        before = len(steps)
        ct.simplex_interp(breakpoints, np.full(n, k), values, np.zeros(n), np.ones(n), points)
        during = len(steps) - before
    finally:
        done.set()
        counter.join()
        sys.setswitchinterval(interval)
    assert during > 0


def grid_map(case):
    """The simplexInterp case as a SimplexMap (with simplex_interp's 1e99
    outside) and its points, one per row."""
    B, N, V, L, U, X = (a.values.reshape((a.m, a.n), order="F") for a in case.args[:6])
    counts = N.ravel().astype(int)
    grid = tuple(counts + 1)
    rows = [B[i, :grid[i]] for i in range(len(grid))]
    values = V[:int(np.prod(grid))].reshape(grid + (V.shape[1],), order="F")
    return ct.SimplexMap(rows, values, L.ravel(), U.ravel(), fill_value=1e99), X.T


def test_simplex_map_gives_the_modules_bits(cases):
    """Every simplexInterp case the module evaluates, given to SimplexMap as
    its grid, values and (P, n) points: the module's results, transposed."""
    case_list, outcomes = cases
    failures, compared = [], 0
    for case in (c for c in case_list if c.module == "simplexInterp"):
        outcome = outcomes[case.label]
        if any(line.startswith("error ") for line in outcome) or case.args[1].m * case.args[1].n == 0:
            continue
        if any(a.kind != "double" for a in case.args[:6]):
            continue
        f, points = grid_map(case)
        got = f(points)
        expected = [line for line in outcome if line.startswith("result ")]
        if result_lines([np.asfortranarray(got.T)], True) != expected:
            failures.append(case.label)
        compared += 1
    assert not failures, "%d cases differ: %s" % (len(failures), failures[:10])
    assert compared > 50
