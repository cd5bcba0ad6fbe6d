"""fit_log_creep and fit_pow_creep against the toolbox's fitLogCreep and
fitPowCreep in Octave, on the same records: noisy records of known models,
fitted with the default structure, with candidate structures chosen on a
held-out part, with a state not at rest and skipped samples, with the drift
searched from the grid or from given values, or given. Both run the same
compiled core, so the weights, b and p, the structure chosen, the held-out
residuals and the weights at their bounds are the same to the bit, and so
are simplex_fit's maps against simplexFit's; and the same bad call gets the
same error. fit_creep against fitCreep: the model, every structure tried,
the choice, the verdict and its warnings, on clean and noisy records and on
records that fall short.
"""
import os
import shutil
import subprocess
import warnings

import numpy as np
import pytest

import creeptoolbox as ct
from conftest import bits

DT = 1e-3


def triangle_with_holds(reversals, rate, hold):
    """Ramps from each reversal point to the next at rate (input units per
    s), each held for hold seconds (tests/octave/triangleWithHolds.m)."""
    u = [np.array([float(reversals[0])])]
    for start, end in zip(reversals[:-1], reversals[1:]):
        n = max(1, int(np.floor(abs(end - start) / rate / DT + 0.5)))
        u.append(start + np.arange(1, n + 1) / n * (end - start))
        u.append(end * np.ones(int(np.floor(hold / DT + 0.5))))
    return np.concatenate(u)


def seeded_noise(n, seed):
    """Noise of mean 0 and deviation 1 from the Park-Miller generator
    (tests/octave/seededNoise.m)."""
    x, uniform = seed, np.empty(4 * n)
    for k in range(4 * n):
        x = 16807 * x % 2147483647
        uniform[k] = x / 2147483647
    uniform = uniform.reshape(n, 4).T
    return ((((uniform[0] + uniform[1]) + uniform[2]) + uniform[3]) - 2) / np.sqrt(1 / 3)


def log_record(w, noise, x0=None):
    u = triangle_with_holds([0, 10, 1, 9, 2, 8, 3, 7, 4, 6, 5, 0], 20, 0.3)
    r, a = [0.5, 1.5, 3.0], [0.0, 0.25]
    X = ct.sim_log_creep(u.size + 1, DT, r, a, 3, 0.01, 3, 2, np.zeros(9) if x0 is None else x0, u)
    return u, ct.log_creep_output(X, u, w, [0.05, 0.03], 3) + noise * seeded_noise(u.size, 7)


def pow_record(noise, x0=None):
    u = triangle_with_holds([0, 10, 2, 8, 4, 6, 5, 0], 20, 0.3)
    X = ct.sim_pow_creep(u.size + 1, DT, [0.5, 1.5, 3.0], 0.6, 2.5, 3, np.zeros(3) if x0 is None else x0, u)
    return u, ct.pow_creep_output(X, u, [0.8, 0.3, 0.2, 0.1]) + noise * seeded_noise(u.size, 11)


MOVED = np.array([0.4, -0.2, 1.0])
LOG_WEIGHTS = [0.8, 0.3, 0.2, 0.1]
# name: (fit, record, options)
FITS = {
    "log, default structure": ("log", log_record(LOG_WEIGHTS, 0.01), {}),
    "log, candidates on a held-out part, skipped samples": (
        "log", log_record(LOG_WEIGHTS, 0.005),
        dict(r=[0.5, 1.5, 3.0], a=[0.0, 0.25], tau=[0.003, 0.01, 0.03], n_dec=[2, 3, 4], skip=300, holdout=0.2)),
    "log, a negative weight held at its bound, a state not at rest": (
        "log", log_record([0.8, 0.3, -0.05, 0.1], 0.002, np.array([0.4, -0.2, 1.0, 0.3, 0.1, -0.1, 0.2, 0, 0.05])),
        dict(r=[0.5, 1.5, 3.0], a=[0.0, 0.25], tau=0.01, n_dec=3,
             x0=[0.4, -0.2, 1.0, 0.3, 0.1, -0.1, 0.2, 0, 0.05])),
    "pow, drift searched from the grid": ("pow", pow_record(0.02), {}),
    "pow, drift searched from b and p, a state not at rest, skipped samples": (
        "pow", pow_record(0.005, MOVED), dict(r=[0.5, 1.5, 3.0], b=1.0, p=2.0, x0=MOVED, skip=300)),
    "pow, drift given": ("pow", pow_record(0.005), dict(r=[0.5, 1.5, 3.0], b=0.6, p=2.5, fit_drift=False)),
    "log, a sensor zero and a drift of degree 2 fitted": (
        "log", (log_record(LOG_WEIGHTS, 0.005)[0], log_record(LOG_WEIGHTS, 0.005)[1] + 0.7), dict(drift=2)),
    "log, no offset": ("log", log_record(LOG_WEIGHTS, 0.005), dict(offset=False)),
    "pow, no offset": ("pow", pow_record(0.005), dict(r=[0.5, 1.5, 3.0], offset=False)),
}
U_LOG, Y_LOG = log_record(LOG_WEIGHTS, 0.01)
# name: (fit, u, y, options): calls both refuse, with the same identifier.
REFUSED = {
    "lengths differ": ("log", U_LOG, Y_LOG[:-1], {}),
    "a NaN output": ("pow", U_LOG, np.where(np.arange(U_LOG.size) == 40, np.nan, Y_LOG), {}),
    "too short": ("log", U_LOG[:6], Y_LOG[:6], {}),
    "unstable creep step": ("log", U_LOG, Y_LOG, dict(tau=DT / 3)),
    "a constant input": ("pow", np.ones(100), np.arange(100.0), {}),
    "a threshold never reached": ("log", U_LOG, Y_LOG, dict(r=[1.0, 50.0])),
    "no linear gain": ("log", U_LOG, -Y_LOG, {}),
    "b without p": ("pow", U_LOG, Y_LOG, dict(b=1.0)),
    "the drift kept but not given": ("pow", U_LOG, Y_LOG, dict(fit_drift=False)),
    "a hold-out fraction of 2": ("log", U_LOG, Y_LOG, dict(tau=[0.01, 0.02], holdout=2.0)),
    "a drift outside the search": ("pow", U_LOG, Y_LOG, dict(b=1000.0, p=2.0)),
    "complex outputs": ("log", U_LOG, Y_LOG + 0j, {}),
}
OCTAVE_OPTIONS = {"r": "r", "a": "a", "tau": "tau", "n_dec": "nDec", "x0": "x0", "skip": "skip",
                  "holdout": "holdout", "b": "b", "p": "p", "fit_drift": "fitDrift", "offset": "offset",
                  "drift": "drift"}


def fit(kind, u, y, options):
    return (ct.fit_log_creep if kind == "log" else ct.fit_pow_creep)(u, y, DT, **options)


def octave_value(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, str):
        return "'%s'" % value
    return "[" + " ".join("%.17g" % v for v in np.ravel(value)) + "]"


def octave_prologue(toolbox):
    """The toolbox on the path; emit prints a 'name<TAB>key values...' line,
    readDoubles reads a file of doubles as a matrix of the rows given."""
    return ["addpath('%s');" % toolbox,
            "function emit(name, key, v), fprintf('%s\\t%s', name, key); fprintf(' %.17g', v); fprintf('\\n'); end",
            "function v = readDoubles(file, rows), f = fopen(file); v = fread(f, Inf, 'double');",
            "  fclose(f); v = reshape(v, rows, []); end"]


def octave_script(folder, toolbox, calls):
    """Octave code that runs each call and prints its results, one
    'name<TAB>key values...' line each, or its error's identifier."""
    lines = octave_prologue(toolbox)
    for k, (name, (kind, u, y, options)) in enumerate(calls.items()):
        for series, values in (("u", u), ("y", y)):
            np.ascontiguousarray(np.real(values)).tofile(os.path.join(folder, "%d%s.bin" % (k, series)))
        args = ", ".join("'%s', %s" % (OCTAVE_OPTIONS[key], octave_value(value)) for key, value in options.items())
        lines += [
            "u = readDoubles('%s/%du.bin', 1); y = readDoubles('%s/%dy.bin', 1);" % (folder, k, folder, k),
            "y = complex(y, 0);" if np.iscomplexobj(y) else "",
            "name = '%s';" % name,
            "try",
            "  [m, rep] = %s(u, y, %.17g%s);" % ("fitLogCreep" if kind == "log" else "fitPowCreep", DT,
                                                 ", " + args if args else ""),
            "  emit(name, 'w', m.w); emit(name, 'residualRms', rep.residualRms); emit(name, 'samples', rep.samples);",
            "  emit(name, 'offset', m.offset); if isfield(rep, 'drift'), emit(name, 'drift', rep.drift); end",
            "  fprintf('%s\\tatBound %s\\n', name, strjoin(rep.atBound, '|'));",
            "  if isfield(m, 'c'), emit(name, 'c', m.c); emit(name, 'tau', m.tau); emit(name, 'nDec', m.nDec);",
            "    emit(name, 'heldOutRms', [rep.candidates.heldOutRms]); end",
            "  if isfield(m, 'b'), emit(name, 'bp', [m.b m.p]); emit(name, 'start', rep.search.start); end",
            "catch err",
            "  fprintf('%s\\terror %s\\n', name, err.identifier);",
            "end",
        ]
    return "\n".join(["1;"] + lines) + "\n"


def run_octave(build_dir, tmp_path_factory, write_script, calls):
    """Runs the Octave code write_script(folder, toolbox, calls) gives and
    returns what it printed, by call name and key."""
    command = os.environ.get("CREEPTOOLBOX_OCTAVE") or shutil.which("octave-cli")
    if not command or not (build_dir / "toolbox" / "simplexWeights.mex").exists():
        pytest.skip("no Octave, or no Octave build of the modules")
    folder = tmp_path_factory.mktemp("octave")
    script = folder / "calls.m"
    script.write_text(write_script(str(folder), str(build_dir / "toolbox"), calls))
    out = subprocess.run([command, "--norc", "--no-history", "--quiet", "--no-window-system", str(script)],
                         capture_output=True, text=True, check=True).stdout
    results = {}
    for line in out.splitlines():
        name, rest = line.split("\t")
        key, _, values = rest.partition(" ")
        results.setdefault(name, {})[key] = values
    return results


@pytest.fixture(scope="module")
def octave(build_dir, tmp_path_factory):
    """Octave's results for every fit and refused call, by name and key."""
    calls = {name: (kind, u, y, options) for name, (kind, (u, y), options) in FITS.items()}
    calls.update(REFUSED)
    return run_octave(build_dir, tmp_path_factory, octave_script, calls)


def numbers(text):
    return np.array([float(v) for v in text.split()])


def python_names(octave_names):
    """Octave's names of weights ('w(3)') in Python's indexing ('w[2]')."""
    import re

    return [re.sub(r"^([wc])\((\d+)\)$", lambda m: "%s[%d]" % (m.group(1), int(m.group(2)) - 1), n)
            for n in octave_names.split("|") if n]


def assert_same(python, octave_values, what):
    """The same doubles, to the bit (Octave prints them with 17 digits)."""
    python = np.atleast_1d(np.asarray(python, dtype=float)).ravel()
    assert python.shape == octave_values.shape, what
    assert np.isnan(python).tolist() == np.isnan(octave_values).tolist(), what
    finite = ~np.isnan(python)
    assert bits(python[finite]) == bits(octave_values[finite]), "%s: Python %r, Octave %r" % (
        what, python.tolist(), octave_values.tolist())


@pytest.mark.parametrize("name", list(FITS))
def test_same_fit_as_octave(octave, name):
    kind, (u, y), options = FITS[name]
    model, report = fit(kind, u, y, options)
    theirs = octave[name]
    assert "error" not in theirs, theirs
    assert_same(model.w, numbers(theirs["w"]), name + ", w")
    assert_same(model.offset, numbers(theirs["offset"]), name + ", offset")
    assert (model.offset == 0.0) == (options.get("offset") is False), name + ", an offset fitted where asked"
    assert_same(report.residual_rms, numbers(theirs["residualRms"]), name + ", residual")
    assert report.samples.tolist() == (numbers(theirs["samples"]) - 1).tolist()
    assert report.at_bound == python_names(theirs["atBound"])
    if kind == "log":
        assert_same(model.c, numbers(theirs["c"]), name + ", c")
        assert_same(report.drift, numbers(theirs["drift"]), name + ", drift")
        assert np.any(report.drift != 0) == bool(options.get("drift")), name + ", a drift fitted where asked"
        assert (model.tau, model.n_dec) == (float(theirs["tau"]), int(float(theirs["nDec"])))
        assert_same([c.held_out_rms for c in report.candidates], numbers(theirs["heldOutRms"]),
                    name + ", held-out residuals")
    else:
        assert_same([model.b, model.p], numbers(theirs["bp"]), name + ", b and p")
        assert_same(report.search.start, numbers(theirs["start"]), name + ", the search's start")


@pytest.mark.parametrize("name", list(REFUSED))
def test_same_refusals_as_octave(octave, name):
    kind, u, y, options = REFUSED[name]
    with pytest.raises(ct.ToolboxError) as raised:
        fit(kind, u, y, options)
    assert raised.value.identifier == octave[name].get("error"), octave[name]


# ---- fit_creep against fitCreep ----


def one_reversal_record():
    """Up the range and down once: the play operators barely determined."""
    u = triangle_with_holds([0, 10, 0], 20, 0.3)
    X = ct.sim_log_creep(u.size + 1, DT, [0.5, 1.5, 3.0], [0.0, 0.25], 3, 0.01, 3, 2, np.zeros(9), u)
    return u, ct.log_creep_output(X, u, LOG_WEIGHTS, [0.05, 0.03], 3) + 0.01 * seeded_noise(u.size, 7)


U_NOISY, Y_NOISY = log_record(LOG_WEIGHTS, 0.01)
# name: ((u, y), dt, options, the family chosen, the warnings' identifiers)
CREEP_FITS = {
    "a clean record, the default search (misses the true thresholds)": (
        log_record(LOG_WEIGHTS, 0.0), DT, {}, "log", ["MyToolbox:fit:misfit"]),
    "a noisy record, the default search (candidates that fail)": ((U_NOISY, Y_NOISY), DT, {}, "log", []),
    "a noisy record, the thresholds given": ((U_NOISY, Y_NOISY), DT, dict(r=[0.5, 1.5, 3.0]), "log", []),
    "a noisy record, every part of the search narrowed, skipped samples": (
        (U_NOISY, Y_NOISY), DT, dict(n_play=[3, 6], a=[0.0, 0.25], tau=[0.005, 0.01], n_dec=[2, 3], skip=200),
        "log", ["MyToolbox:fit:misfit"]),
    "one reversal, decades slower than the record": (
        one_reversal_record(), DT, dict(tau=1.0, n_dec=2), "pow", ["MyToolbox:fit:notExcited"]),
    "the thresholds given, decades slower than the record": (
        (U_NOISY, Y_NOISY), DT, dict(r=[0.5, 1.5, 3.0], tau=1.0, n_dec=2), "log",
        ["MyToolbox:fit:misfit", "MyToolbox:fit:notExcited"]),
    "dt in milliseconds": ((U_NOISY, Y_NOISY), 1.0, {}, "log", ["MyToolbox:fit:dt"]),
    "the power-creep family alone": ((U_NOISY, Y_NOISY), DT, dict(family="pow"), "pow", ["MyToolbox:fit:misfit"]),
    "a record whose operators start from above, a sensor zero": (
        (U_NOISY, log_record(LOG_WEIGHTS, 0.01, np.array([0.5, 1.5, 3.0, 0, 0, 0, 0, 0, 0]))[1] + 0.4), DT,
        dict(r=[0.5, 1.5, 3.0]), "log", []),
    "the log-creep family alone, an output map and a drift of degree 3": (
        (U_NOISY, Y_NOISY + 0.05 * np.tanh(Y_NOISY)), DT, dict(family="log", map=True, drift=3, n_play=[4]), "log",
        ["MyToolbox:fit:misfit"]),
}
# name: (u, y, options, identifier): both refuse; an option fit_creep does
# not take is Python's TypeError.
CREEP_REFUSED = {
    "an option it does not take": (U_LOG, Y_LOG, dict(holdout=0.2), "MyToolbox:fit:option"),
    "no play operators": (U_LOG, Y_LOG, dict(n_play=0), "MyToolbox:arg:value"),
    "more than 64 play operators": (U_LOG, Y_LOG, dict(n_play=[8, 65]), "MyToolbox:arg:value"),
    "a fractional number of play operators": (U_LOG, Y_LOG, dict(n_play=4.5), "MyToolbox:arg:value"),
    "a constant input": (np.ones(100), np.arange(100.0), {}, "MyToolbox:fit:notExcited"),
    "unstable creep step": (U_LOG, Y_LOG, dict(tau=[0.01, DT / 3]), "MyToolbox:fit:unstable"),
    "too few samples after skipping": (U_LOG, Y_LOG, dict(skip=U_LOG.size - 11), "MyToolbox:fit:tooShort"),
    "progress neither true nor false": (U_LOG, Y_LOG, dict(progress=2), "MyToolbox:arg:value"),
    "a family neither log nor pow": (U_LOG, Y_LOG, dict(family="lin"), "MyToolbox:arg:value"),
    "a map neither true nor false": (U_LOG, Y_LOG, dict(map=2), "MyToolbox:arg:value"),
    "a drift of degree 7": (U_LOG, Y_LOG, dict(drift=7), "MyToolbox:arg:value"),
}
CREEP_OPTIONS = {"r": "r", "n_play": "nPlay", "a": "a", "tau": "tau", "n_dec": "nDec", "family": "family",
                 "map": "map", "drift": "drift", "skip": "skip", "progress": "progress", "holdout": "holdout"}


def octave_creep_script(folder, toolbox, calls):
    """Octave code that runs fitCreep on each call and prints the model, the
    report and the identifiers of the warnings raised (a command-line
    function warning records them before the builtin raises them), or the
    error's identifier."""
    lines = octave_prologue(toolbox) + [
        "function warning(varargin), global raised",
        "  if nargin >= 2 && any(varargin{1} == ':'), raised{end + 1} = varargin{1}; end",
        "  builtin('warning', varargin{:}); end",
        "function v = joined(c), v = cell2mat(cellfun(@(x) x(:)', c, 'UniformOutput', false)); end",
        "global raised",
    ]
    for k, (name, (u, y, dt, options)) in enumerate(calls.items()):
        for series, values in (("u", u), ("y", y)):
            np.ascontiguousarray(values).tofile(os.path.join(folder, "%d%s.bin" % (k, series)))
        args = "".join(", '%s', %s" % (CREEP_OPTIONS[key], octave_value(value)) for key, value in options.items())
        lines += [
            "u = readDoubles('%s/%du.bin', 1); y = readDoubles('%s/%dy.bin', 1);" % (folder, k, folder, k),
            "name = '%s';" % name,
            "raised = {};",
            "try",
            "  [m, rep] = fitCreep(u, y, %.17g%s);" % (dt, args),
            "  fprintf('%s\\tfamily %s\\n', name, m.family);",
            "  fields = {'w', 'c', 'r', 'a', 'tau', 'nDec', 'M'};",
            "  if strcmp(m.family, 'pow'), fields = {'w', 'r', 'b', 'p', 'nPlay'}; end",
            "  for f = [fields, {'offset', 'mapKnots', 'mapSlopes'}], emit(name, ['model.' f{1}], m.(f{1})); end",
            "  emit(name, 'drift', rep.drift);",
            "  emit(name, 'residualRms', rep.residualRms); emit(name, 'samples', rep.samples);",
            "  fprintf('%s\\tatBound %s\\n', name, strjoin(rep.atBound, '|'));",
            "  emit(name, 'chosenBest', [rep.chosen rep.best]); c = rep.candidates;",
            "  for f = {'tau', 'nDec', 'b', 'p', 'weights', 'heldOutRms', 'heldOutRmsError'}, emit(name, f{1}, [c.(f{1})]); end",
            "  emit(name, 'families', strcmp({c.family}, 'pow') + 1);",
            "  emit(name, 'maps', [c.map]); emit(name, 'drifts', [c.drift]); emit(name, 'fromAbove', [c.fromAbove]);",
            "  emit(name, 'x0', rep.structure.x0);",
            "  emit(name, 'failed', ~cellfun(@isempty, {c.failure}));",
            "  emit(name, 'counts', [cellfun(@numel, {c.r}); cellfun(@numel, {c.a})]);",
            "  emit(name, 'candidateR', joined({c.r})); emit(name, 'candidateA', joined({c.a}));",
            "  v = rep.verdict; emit(name, 'verdict', [v.noise v.ratio v.misfit v.reversals v.indistinguishable]);",
            "  fprintf('%s\\tmessages %s\\n', name, strjoin(v.messages, '|'));",
            "  fprintf('%s\\twarnings %s\\n', name, strjoin(raised, '|'));",
            "catch err",
            "  fprintf('%s\\terror %s\\n', name, err.identifier);",
            "end",
        ]
    return "\n".join(["1;"] + lines) + "\n"


@pytest.fixture(scope="module")
def octave_creep(build_dir, tmp_path_factory):
    """Octave's results for every fitCreep call and refused call."""
    calls = {name: (u, y, dt, options) for name, ((u, y), dt, options, _, _) in CREEP_FITS.items()}
    calls.update({name: (u, y, DT, options) for name, (u, y, options, _) in CREEP_REFUSED.items()})
    return run_octave(build_dir, tmp_path_factory, octave_creep_script, calls)


def listed(text):
    return [v for v in text.split("|") if v]


@pytest.mark.parametrize("name", list(CREEP_FITS))
def test_fit_creep_same_as_octave(octave_creep, name):
    (u, y), dt, options, family, identifiers = CREEP_FITS[name]
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        model, report = ct.fit_creep(u, y, dt, **options)
    theirs = octave_creep[name]
    assert "error" not in theirs, theirs
    # The model and the fit, to the bit.
    assert model.family == theirs["family"] == family
    fields = ((("w", "w"), ("c", "c"), ("r", "r"), ("a", "a"), ("tau", "tau"), ("n_dec", "nDec"),
               ("state_length", "M")) if family == "log" else
              (("w", "w"), ("r", "r"), ("b", "b"), ("p", "p"), ("n_play", "nPlay")))
    for field_name, key in fields + (("offset", "offset"), ("map_knots", "mapKnots"), ("map_slopes", "mapSlopes")):
        assert_same(getattr(model, field_name), numbers(theirs["model." + key]), "%s, %s" % (name, field_name))
    assert_same(report.drift, numbers(theirs["drift"]), name + ", drift")
    assert_same(report.residual_rms, numbers(theirs["residualRms"]), name + ", residual")
    assert report.samples.tolist() == (numbers(theirs["samples"]) - 1).tolist()
    assert report.at_bound == python_names(theirs["atBound"])
    # Every structure tried, its own thresholds and dead zones, its held-out
    # error; chosen and best 0-based.
    candidates = report.candidates
    for field_name, key in (("tau", "tau"), ("n_dec", "nDec"), ("b", "b"), ("p", "p"), ("weights", "weights"),
                            ("held_out_rms", "heldOutRms"), ("held_out_rms_error", "heldOutRmsError")):
        ours = [np.nan if getattr(c, field_name) is None else getattr(c, field_name) for c in candidates]
        assert_same(ours, numbers(theirs[key]), "%s, candidates' %s" % (name, field_name))
    assert [1 + (c.family == "pow") for c in candidates] == numbers(theirs["families"]).tolist()
    assert [c.map for c in candidates] == (numbers(theirs["maps"]) != 0).tolist()
    assert [c.drift for c in candidates] == numbers(theirs["drifts"]).tolist()
    assert [c.from_above for c in candidates] == (numbers(theirs["fromAbove"]) != 0).tolist()
    assert_same(report.structure["x0"], numbers(theirs["x0"]), name + ", x0")
    assert [bool(c.failure) for c in candidates] == (numbers(theirs["failed"]) != 0).tolist()
    counts = numbers(theirs["counts"]).reshape(-1, 2).T
    assert [[c.r.size for c in candidates], [c.a.size for c in candidates]] == counts.tolist()
    assert_same(np.concatenate([c.r for c in candidates]), numbers(theirs["candidateR"]), name + ", their r")
    assert_same(np.concatenate([c.a for c in candidates]), numbers(theirs["candidateA"]), name + ", their a")
    assert [report.chosen + 1, report.best + 1] == numbers(theirs["chosenBest"]).tolist()
    # The verdict, its messages and warnings, each with fitCreep's identifier.
    v = report.verdict
    assert_same([v.noise, v.ratio, v.misfit, v.reversals, v.indistinguishable], numbers(theirs["verdict"]),
                name + ", verdict")
    assert v.messages == [m.replace("fitCreep: ", "fit_creep: ", 1) for m in listed(theirs["messages"])]
    raised = [w.message for w in caught if issubclass(w.category, ct.ToolboxWarning)]
    assert [w.identifier for w in raised] == listed(theirs["warnings"]) == identifiers
    assert [str(w) for w in raised] == [m for m in v.messages if m.startswith("fit_creep: ")]


@pytest.mark.parametrize("name", list(CREEP_REFUSED))
def test_fit_creep_same_refusals_as_octave(octave_creep, name):
    u, y, options, identifier = CREEP_REFUSED[name]
    assert octave_creep[name].get("error") == identifier, octave_creep[name]
    if identifier == "MyToolbox:fit:option":
        with pytest.raises(TypeError, match=list(options)[0]) as raised:
            ct.fit_creep(u, y, DT, **options)
        assert not isinstance(raised.value, ct.ToolboxError)
    else:
        with pytest.raises(ct.ToolboxError) as raised:
            ct.fit_creep(u, y, DT, **options)
        assert raised.value.identifier == identifier


# ---- simplex_fit against simplexFit ----


def spread(low, high, count):
    """count points evenly spread over the box from low to high, as columns
    (the additive sequence of tests/octave/testSimplexFit.m)."""
    steps = np.array([0.8191725133961645, 0.6710436067037893, 0.5497004779019703])
    low, high = np.asarray(low, dtype=float), np.asarray(high, dtype=float)
    fraction = np.mod(np.arange(1, count + 1)[:, None] * steps[: low.size], 1).T
    return low[:, None] + (high - low)[:, None] * fraction


GRID_2D = (np.array([[0, 0.3, 1, 1.7, 2.5, 3, 4, 4.2, 5], [-1, -0.5, 0.5, 1, 2, 3.5, 4, 0, 0]]), [8, 6], [0, -1],
           [5, 4])
X_2D = spread([-0.5, -1.5], [5.5, 4.5], 600)  # some points outside the domain
Y_2D = np.vstack([np.sin(X_2D[0]) * np.cos(X_2D[1] / 2), 0.1 * X_2D[0] * X_2D[1]]) + 0.01 * seeded_noise(600, 5)
X_LINE = np.vstack([np.linspace(0, 5, 40), np.full(40, 1.5)])  # one line: multilinear parts left open
X_FINE = spread([0, -2], [1, 2], 8000)
X_3D = spread([0, 10, -1], [4, 30, 1], 400)
GRID_3D = (np.array([[0, 1, 1.5, 4], [10, 20, 25, 30], [-1, 0, 1, 0]]), [3, 3, 2], [0, 10, -1], [4, 30, 1])
# name: (grid, points, samples, options)
SIMPLEX_FITS = {
    "2-D, two outputs, points outside, the default lambda": (GRID_2D, X_2D, Y_2D, {}),
    "2-D, sample weights, lambda candidates on a held-out part": (
        GRID_2D, X_2D, Y_2D, dict(weights=1 + np.mod(np.arange(600), 3), lambda_=[1e-7, 1e-5, 1e-3, 1e-1],
                                  holdout=0.25)),
    "2-D, all samples on one line": (GRID_2D, X_LINE, np.cos(X_LINE[0]), dict(lambda_=1e-4)),
    "3-D, uneven breakpoints, a large lambda": (GRID_3D, X_3D, X_3D[0] * X_3D[2] + np.sin(X_3D[1] / 5),
                                                dict(lambda_=1e3)),
    "2-D, an 81-by-81 grid solved on two levels": (
        (np.vstack([np.linspace(0, 1, 81), np.linspace(-2, 2, 81)]), [80, 80], [0, -2], [1, 2]), X_FINE,
        np.exp(-X_FINE[0] * X_FINE[1] ** 2) + 0.01 * seeded_noise(8000, 3), {}),
    "1-D, samples over part of the range": ((np.array([[0, 0.1, 0.5, 2, 2.25, 3]]), [5], [0], [3]),
                                            np.linspace(0, 1.9, 30)[None, :], np.exp(-np.linspace(0, 1.9, 30)), {}),
}
# name: (grid, points, samples, options): calls both refuse, with the same identifier.
SIMPLEX_REFUSED = {
    "a sample count other than the points'": (GRID_2D, X_2D, Y_2D[:, :-1], {}),
    "a NaN point": (GRID_2D, np.where(np.arange(600) == 7, np.nan, X_2D), Y_2D, {}),
    "an infinite sample": (GRID_2D, X_2D, np.where(np.arange(600) == 3, np.inf, Y_2D), {}),
    "a negative weight": (GRID_2D, X_2D, Y_2D, dict(weights=np.where(np.arange(600) == 2, -1.0, 1.0))),
    "weights of another count": (GRID_2D, X_2D, Y_2D, dict(weights=np.ones(5))),
    "a lambda of 0": (GRID_2D, X_2D, Y_2D, dict(lambda_=0.0)),
    "a hold-out fraction of 1": (GRID_2D, X_2D, Y_2D, dict(lambda_=[1e-4, 1e-2], holdout=1.0)),
    "no point inside the domain": (GRID_2D, X_2D[:, :1] + 100, Y_2D[:, :1], {}),
    "all weights 0": (GRID_2D, X_2D, Y_2D, dict(weights=np.zeros(600))),
}
SIMPLEX_OPTIONS = {"weights": "weights", "lambda_": "lambda", "holdout": "holdout"}


def simplex_fit(grid, X, Y, options):
    return ct.simplex_fit(*grid, X, Y, **options)


def octave_simplex_script(folder, toolbox, calls):
    """Octave code that runs simplexFit on each call, printing V and the
    report's entries as 'name<TAB>key values...' lines, or the error's
    identifier; the arrays travel as files of doubles."""
    lines = octave_prologue(toolbox)
    for k, (name, ((B, N, L, U), X, Y, options)) in enumerate(calls.items()):
        Y = np.atleast_2d(Y)
        arrays = {"B": np.asarray(B, dtype=float), "X": X, "Y": Y}
        arrays.update({key: np.atleast_2d(np.asarray(value, dtype=float)) for key, value in options.items()})
        for key, value in arrays.items():
            # Column-major files, read back with the row count.
            np.asfortranarray(value).ravel(order="F").tofile(os.path.join(folder, "%d%s.bin" % (k, key)))
            lines.append("%s = readDoubles('%s/%d%s.bin', %d);" % (key, folder, k, key, value.shape[0]))
        args = "".join(", '%s', %s" % (SIMPLEX_OPTIONS[key], key) for key in options)
        lines += [
            "name = '%s';" % name.replace("'", "''"),
            "try",
            "  [V, rep] = simplexFit(B, %s, %s, %s, X, Y%s);" % (octave_value(N) + "'", octave_value(L),
                                                                 octave_value(U), args),
            "  emit(name, 'V', V); emit(name, 'residualRms', rep.residualRms); emit(name, 'samples', rep.samples);",
            "  emit(name, 'outside', rep.outside); emit(name, 'emptyVertices', rep.emptyVertices);",
            "  emit(name, 'lambda', rep.lambda); emit(name, 'undetermined', rep.undetermined);",
            "  emit(name, 'iterations', rep.iterations);",
            "  if ~isempty(rep.candidates), emit(name, 'heldOutRms', [rep.candidates.heldOutRms]); end",
            "catch err",
            "  fprintf('%s\\terror %s\\n', name, err.identifier);",
            "end",
        ]
    return "\n".join(["1;"] + lines) + "\n"


@pytest.fixture(scope="module")
def octave_simplex(build_dir, tmp_path_factory):
    """Octave's results for every simplex fit and refused call."""
    return run_octave(build_dir, tmp_path_factory, octave_simplex_script, {**SIMPLEX_FITS, **SIMPLEX_REFUSED})


@pytest.mark.parametrize("name", list(SIMPLEX_FITS))
def test_same_simplex_fit_as_octave(octave_simplex, name):
    grid, X, Y, options = SIMPLEX_FITS[name]
    V, report = simplex_fit(grid, X, Y, options)
    theirs = octave_simplex[name]
    assert "error" not in theirs, theirs
    # One compiled fit under both: the same bits.
    assert_same(V.ravel(order="F"), numbers(theirs["V"]), name + ", V")
    assert_same(report.residual_rms, numbers(theirs["residualRms"]), name + ", residual")
    assert report.iterations == int(float(theirs["iterations"]))
    for key, python in (("samples", report.samples), ("outside", report.outside),
                        ("emptyVertices", report.empty_vertices)):
        assert np.asarray(python).tolist() == (numbers(theirs[key]) - 1).tolist(), key
    assert (report.lambda_, report.undetermined) == (float(theirs["lambda"]), int(float(theirs["undetermined"])))
    if "heldOutRms" in theirs:
        assert_same([c.held_out_rms for c in report.candidates], numbers(theirs["heldOutRms"]),
                    name + ", held-out residuals")


@pytest.mark.parametrize("name", list(SIMPLEX_REFUSED))
def test_same_simplex_refusals_as_octave(octave_simplex, name):
    grid, X, Y, options = SIMPLEX_REFUSED[name]
    with pytest.raises(ct.ToolboxError) as raised:
        simplex_fit(grid, X, Y, options)
    assert raised.value.identifier == octave_simplex[name].get("error"), octave_simplex[name]
