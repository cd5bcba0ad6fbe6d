"""The model outputs and the fits: identifying a model from a measured record.

The fits work as the toolbox's fitLogCreep and fitPowCreep do: the states
do not depend on the weights, so a structure is simulated once (with the
compiled simulators) and the weights follow from a least-squares fit over
the regressors with every weight but the linear gain held at 0 or above
(SciPy's nnls); fit_pow_creep searches the drift's b and p around that
inner fit (SciPy's Nelder-Mead, started from the simplex Octave's
fminsearch starts from). Indices in messages and reports are Python's:
w[0] is the linear gain.
"""
from dataclasses import dataclass, field
from typing import List, Optional, Tuple

import numpy as np

from . import _core
from ._errors import ToolboxTypeError, ToolboxValueError

__all__ = [
    "log_creep_output",
    "pow_creep_output",
    "fit_log_creep",
    "fit_pow_creep",
    "LogCreepModel",
    "PowCreepModel",
    "FitReport",
    "LogCreepReport",
    "PowCreepReport",
    "Candidate",
    "DriftSearch",
]


# ---- results ----


@dataclass
class LogCreepModel:
    """A log-creep model, its fields named as the arguments of sim_log_creep
    and inv_log_creep: dt (s), r (input units), a (input units), n_dec, tau
    (s), n_play, n_creep, state_length (n_play + n_dec*n_creep), w (n_play + 1
    weights, output units per input unit: w[0] the linear gain) and c
    (n_creep creep weights)."""

    dt: float
    r: np.ndarray
    a: np.ndarray
    n_dec: int
    tau: float
    n_play: int
    n_creep: int
    state_length: int
    w: np.ndarray
    c: np.ndarray


@dataclass
class PowCreepModel:
    """A power-creep model, its fields named as the arguments of
    sim_pow_creep and inv_pow_creep: dt (s), r (input units), n_play, w
    (n_play + 1 weights: w[0] the linear gain), b (input units per second)
    and p."""

    dt: float
    r: np.ndarray
    n_play: int
    w: np.ndarray
    b: float
    p: float


@dataclass
class Candidate:
    """A candidate structure of fit_log_creep: tau, n_dec, its residual RMS
    on the held-out part (nan with one candidate, inf for one that failed)
    and why it failed ('' if it did not)."""

    tau: float
    n_dec: int
    held_out_rms: float = float("nan")
    failure: str = ""


@dataclass
class DriftSearch:
    """fit_pow_creep's search: its start (b, p), the inner fits it evaluated,
    and whether it converged (None when the drift was not searched)."""

    start: Tuple[float, float]
    evaluations: int = 0
    converged: Optional[bool] = None


@dataclass
class FitReport:
    """What every fit reports: the fitted model's output over the record
    (output units), the RMS and the largest magnitude of the residual over
    the samples used, those samples (indices into the record), and the
    parameters held at a bound (a negative weight would have fitted better:
    a sign of a structure that does not suit the record)."""

    output: np.ndarray
    residual_rms: float
    residual_max: float
    samples: np.ndarray
    bound_active: bool
    at_bound: List[str]


@dataclass
class LogCreepReport(FitReport):
    """fit_log_creep's report: structure holds r, a, tau, n_dec and x0 as
    chosen; candidates every candidate structure."""

    structure: dict = field(default_factory=dict)
    candidates: List[Candidate] = field(default_factory=list)


@dataclass
class PowCreepReport(FitReport):
    """fit_pow_creep's report: structure holds r and x0; search the drift
    search."""

    structure: dict = field(default_factory=dict)
    search: Optional[DriftSearch] = None


# ---- checks ----


def _type_error(label, what):
    raise ToolboxTypeError(
        "%s must be a dense array of real numbers (float64, or an integer or float dtype "
        "converted to float64); it is %s." % (label, what),
        "MyToolbox:arg:type",
    )


def _doubles(value, label, logical=False):
    """The value as a float64 array; booleans are numbers only where logical."""
    if type(value).__module__.startswith("scipy.sparse"):
        _type_error(label, "a sparse matrix (%s); pass it as a dense array" % type(value).__name__)
    try:
        array = np.asarray(value)
    except (TypeError, ValueError):
        _type_error(label, "a %s, which is not an array of numbers" % type(value).__name__)
    kind = array.dtype.kind
    if kind in "iu" or (kind == "f" and array.dtype.itemsize <= 8) or (kind == "b" and logical):
        return array.astype(np.float64)
    _type_error(label, ("complex (dtype %s)" if kind == "c" else "of dtype %s") % array.dtype)


def _describe(value):
    """A short description of a value for a message."""
    value = np.asarray(value, dtype=float)
    if value.size == 0:
        return "an empty array of shape %s" % (value.shape,)
    if value.size <= 6:
        text = " ".join("%.6g" % v for v in value.ravel())
        return text if value.size == 1 else "[" + text + "]"
    return "%d elements from %g to %g" % (value.size, value.min(), value.max())


def _require_value(ok, label, expected, value):
    if not ok:
        raise ToolboxValueError("%s must be %s; got %s." % (label, expected, _describe(value)), "MyToolbox:arg:value")


def _round(x):
    """Rounding half away from zero, as MATLAB's round."""
    x = np.asarray(x, dtype=float)
    magnitude = np.abs(x)
    whole = np.floor(magnitude)
    return np.copysign(whole + (magnitude - whole >= 0.5), x)


def _record(u, y, dt):
    """The record checked, u and y as flat float64 arrays."""
    u = _doubles(u, "Argument 1 (u)")
    y = _doubles(y, "Argument 2 (y)")
    dt_array = _doubles(dt, "Argument 3 (dt)")
    if u.size != y.size:
        raise ToolboxValueError(
            "Arguments 1 (u) and 2 (y) must hold the same number of samples, one output per input; "
            "u holds %d and y holds %d." % (u.size, y.size),
            "MyToolbox:fit:length",
        )
    _require_value(
        dt_array.size == 1 and np.isfinite(dt_array).all() and (dt_array > 0).all(),
        "Argument 3 (dt)",
        "a positive finite scalar (the sample time in s)",
        dt_array,
    )
    if u.size < 2:
        raise ToolboxValueError(
            "Arguments 1 (u) and 2 (y) hold %d samples; a fit needs more samples than the structure "
            "has weights, and at least 2." % u.size,
            "MyToolbox:fit:tooShort",
        )
    for values, name, position in ((u, "u", 1), (y, "y", 2)):
        bad = np.flatnonzero(~np.isfinite(values.ravel()))
        if bad.size:
            raise ToolboxValueError(
                "Argument %d (%s) must be finite: %s[%d] is %g. A record with gaps or overflows cannot be "
                "fitted; cut it or fill those samples." % (position, name, name, bad[0], values.ravel()[bad[0]]),
                "MyToolbox:fit:nonFinite",
            )
    return u.ravel(), y.ravel(), float(dt_array.ravel()[0])


def _option(value, name, logical=False):
    """A given option as a flat float64 array, or None."""
    return None if value is None else _doubles(value, "Option '%s'" % name, logical).ravel()


def _initial_state(x0, length, layout):
    if x0 is None:
        return np.zeros(length)
    if x0.size != length:
        raise ToolboxValueError(
            "Option 'x0' must hold %d elements (%s); it holds %d." % (length, layout, x0.size),
            "MyToolbox:fit:length",
        )
    if not np.isfinite(x0).all():
        raise ToolboxValueError("Option 'x0' must be finite; got %s." % _describe(x0), "MyToolbox:fit:nonFinite")
    return x0


def _play_thresholds(r, u):
    """Option r, checked, or eight thresholds at the midpoints of eight equal
    parts of half the input's range."""
    if r is not None:
        _require_value(bool(np.all(np.isfinite(r) & (r > 0))), "Option 'r'",
                       "positive finite play thresholds (input units)", r)
        return r
    span = u.max() - u.min()
    if not span > 0:
        raise ToolboxValueError(
            "Argument 1 (u) is constant (%g throughout): it moves no play operator, so no hysteresis "
            "follows from the record; the play thresholds are derived from its range." % u[0],
            "MyToolbox:fit:notExcited",
        )
    n = 8
    return (2.0 * np.arange(1, n + 1) - 1.0) / (2.0 * n) * span / 2.0


def _samples(skip, n, n_parameters, parameters, holdout):
    """The samples used (all from skip on) and, with a hold-out fraction, the
    part fitted and the part held out: of ten equal blocks of the samples
    used, round(10*holdout) blocks evenly spread."""
    first = 0
    if skip is not None:
        _require_value(
            skip.size == 1 and skip[0] >= 0 and skip[0] < n and skip[0] == _round(skip[0]),
            "Option 'skip'",
            "an integer from 0 to %d (the samples before the fit)" % (n - 1),
            skip,
        )
        first = int(skip[0])
    used = np.arange(first, n)
    fit_part, held_out, part = used, used[:0], ""
    if holdout is not None:
        block = np.minimum(10, np.floor(np.arange(used.size) / used.size * 10) + 1)
        n_held = max(1, int(_round(holdout * 10)))
        held = np.isin(block, _round(np.arange(1, n_held + 1) * 10 / (n_held + 1)))
        fit_part, held_out = used[~held], used[held]
        part = ", %d of them outside the held-out part" % fit_part.size
    if fit_part.size <= n_parameters:
        raise ToolboxValueError(
            "The record holds %d samples, %d of them used after skipping %d%s; the model has %d parameters "
            "(%s), so more than %d samples must be fitted."
            % (n, used.size, first, part, n_parameters, parameters, n_parameters),
            "MyToolbox:fit:tooShort",
        )
    return used, fit_part, held_out


def _terms(u, r, a):
    """The weights' names in the order of the regressors, and what a record
    needs to excite them, for the messages."""
    terms = ["w[0] (the linear gain)"]
    terms += ["w[%d] (play operator %d, threshold %g)" % (i + 1, i, r[i]) for i in range(r.size)]
    terms += ["c[%d] (creep elements %d, dead zone %g)" % (k, k, a[k]) for k in range(a.size)]
    creep = ", a creep element only an input beyond its dead zone" if a.size else ""
    hint = (
        "The input spans %g to %g: a play operator moves only where the input gets farther than its threshold "
        "from the operator's state%s. Leave that term out, or record an input that excites it."
        % (u.min(), u.max(), creep)
    )
    return terms, hint


# ---- the weights ----


def _scaled_nonnegative(A, y):
    """theta >= 0 minimising |A theta - y|, with every column of A and y
    scaled to unit norm (so that the tolerances are relative) and the
    problem reduced to its triangular factor; misfit is the squared
    residual relative to |y|^2."""
    from scipy.linalg import qr
    from scipy.optimize import nnls

    scale = np.sqrt(np.sum(A**2, axis=0))
    scale[scale == 0] = 1.0
    y_scale = np.linalg.norm(y)
    if y_scale == 0:
        y_scale = 1.0
    k = A.shape[1]
    R = qr(np.column_stack([A / scale, y / y_scale]), mode="r")[0][: k + 1]
    theta_scaled = nnls(R[:k, :k], R[:k, k])[0]
    misfit = np.linalg.norm(R[:k, :k] @ theta_scaled - R[:k, k]) ** 2 + R[k, k] ** 2
    return theta_scaled / scale * y_scale, misfit


def _nonnegative_fit(A, y, terms, hint):
    """Weights theta >= 0 with theta[0] > 0 (the conditions under which the
    compensators' one-pass inverse is exact), and which are held at 0."""
    from scipy.linalg import qr

    if np.linalg.norm(y) == 0:
        raise ToolboxValueError(
            "Argument 2 (y) is zero over the samples used: no model with a positive linear gain w[0] "
            "follows from it, and the one-pass inverse of the compensators needs w[0] > 0.",
            "MyToolbox:fit:noLinearGain",
        )
    scale = np.sqrt(np.sum(A**2, axis=0))
    zero = np.flatnonzero(scale == 0)
    dependent = zero[0] if zero.size else None
    if dependent is None:
        # Pivoted QR of the unit columns: a small diagonal element marks a
        # column that the columns before it almost span.
        _, R, order = qr(A / scale, mode="economic", pivoting=True)
        distance = np.abs(np.diag(R))
        small = np.flatnonzero(distance <= 1e-9 * distance[0])
        dependent = order[small[0]] if small.size else None
    if dependent is not None:
        raise ToolboxValueError(
            "The record does not determine %s: over the samples used its regressor is zero or (nearly) a "
            "combination of the others. %s" % (terms[dependent], hint),
            "MyToolbox:fit:notExcited",
        )
    theta, _ = _scaled_nonnegative(A, y)
    if not theta[0] > 0:
        raise ToolboxValueError(
            "The record gives no model with a positive linear gain: the best fit with nonnegative weights has "
            "w[0] = 0, and the one-pass inverse of the compensators divides by w[0], so it needs w[0] > 0. "
            "Check that y rises with u (the sign of the measurement) and that no play threshold is so small "
            "that its operator stands in for the linear term.",
            "MyToolbox:fit:noLinearGain",
        )
    return theta, theta == 0


def _report(cls, y, output, used, at_bound, **fields):
    residual = y[used] - output[used]
    return cls(
        output=output,
        residual_rms=float(np.sqrt(np.mean(residual**2))),
        residual_max=float(np.max(np.abs(residual))),
        samples=used,
        bound_active=bool(at_bound),
        at_bound=at_bound,
        **fields,
    )


# ---- model outputs ----


def _weighted_rows(T, v):
    """The sum over i of T[i, :]*v[i] from +0 in increasing i."""
    s = np.zeros(T.shape[1])
    for i in range(T.shape[0]):
        s = s + T[i, :] * v[i]
    return s


def _creep_sums(X, n_play, n_dec, n_creep, n):
    """For each creep element k, its states summed over the decades from +0
    in increasing decade, in columns 0 to n - 1."""
    S = np.zeros((n_creep, n))
    for k in range(n_creep):
        for d in range(n_dec):
            S[k, :] = S[k, :] + X[n_play + d * n_creep + k, :n]
    return S


def _trajectory_shape(X, rows, rows_text, n):
    if X.ndim != 2 or X.shape[0] != rows:
        raise ToolboxValueError(
            "Argument 1 (x) must have %s rows; it has shape %s." % (rows_text, X.shape), "MyToolbox:arg:shape"
        )
    if X.shape[1] != n + 1:
        raise ToolboxValueError(
            "Argument 1 (x) must have u.size + 1 = %d columns (a simulation of N + 1 samples driven by the N "
            "inputs); it has shape %s." % (n + 1, X.shape),
            "MyToolbox:arg:shape",
        )


def _weights(w):
    w = _doubles(w, "Argument 3 (w)").ravel()
    if w.size == 0:
        raise ToolboxValueError(
            "Argument 3 (w) must hold at least 1 element (the linear gain w[0]); it holds 0.", "MyToolbox:arg:length"
        )
    return w


def log_creep_output(x, u, w, c, n_dec):
    """The log-creep model's output from its simulated states.

    log_creep_output(x, u, w, c, n_dec) -> y

    The output for each of the N inputs u from x = sim_log_creep(N + 1, ...,
    u), with the output map inv_log_creep inverts: y[j] = (w[0]*u[j] + P) + C
    from column j of x, P summing w[i+1]*x[i, j] over the play operators and
    C summing S[k]*c[k], S[k] being creep element k summed over the decades;
    every sum runs from +0 in increasing index, as in the compensator.

    Parameters
    ----------
    x : (M, N + 1) array, the trajectory, M = n_play + n_dec*n_creep with
        n_play = w.size - 1 and n_creep = c.size; its last column is not used.
    u : array, the N inputs in input units (V for a piezo stage).
    w : array, n_play + 1 weights in output units per input unit.
    c : array, n_creep creep weights in output units per input unit.
    n_dec : number, the decades (a nonnegative integer).

    Returns
    -------
    y : ndarray (N,), the output in output units (e.g. um).

    Example
    -------
    >>> import creeptoolbox as ct
    >>> x = ct.sim_log_creep(3, 0.5, [1.0], [0.1], 1, 2.0, 1, 1, [0.0, 0.0], [3.0, 3.0])
    >>> ct.log_creep_output(x, [3.0, 3.0], [1.0, 0.5], [0.2], 1)
    array([4.   , 4.145])
    """
    X = _doubles(x, "Argument 1 (x)")
    u = _doubles(u, "Argument 2 (u)").ravel()
    w = _doubles(w, "Argument 3 (w)").ravel()
    c = _doubles(c, "Argument 4 (c)").ravel()
    decades = _doubles(n_dec, "Argument 5 (n_dec)")
    _require_value(
        decades.size == 1 and np.isfinite(decades).all() and decades.ravel()[0] >= 0
        and decades.ravel()[0] == _round(decades.ravel()[0]),
        "Argument 5 (n_dec)",
        "a nonnegative integer (the number of decades)",
        decades,
    )
    w = _weights(w)
    n_dec = int(decades.ravel()[0])
    n_play, n_creep, n = w.size - 1, c.size, u.size
    m = n_play + n_dec * n_creep
    _trajectory_shape(X, m, "M = n_play + n_dec*n_creep = %d + %d*%d = %d" % (n_play, n_dec, n_creep, m), n)
    return (w[0] * u + _weighted_rows(X[:n_play, :n], w[1:])) + _weighted_rows(
        _creep_sums(X, n_play, n_dec, n_creep, n), c
    )


def pow_creep_output(x, u, w):
    """The power-creep model's output from its simulated states.

    pow_creep_output(x, u, w) -> y

    y[j] = w[0]*u[j] + sum over k of w[k+1]*x[k, j], from
    x = sim_pow_creep(N + 1, ..., u), summed from +0 in increasing k as
    inv_pow_creep sums.

    Parameters
    ----------
    x : (n_play, N + 1) array, the trajectory (n_play = w.size - 1); its last
        column is not used.
    u : array, the N inputs in input units.
    w : array, n_play + 1 weights in output units per input unit.

    Returns
    -------
    y : ndarray (N,), the output in output units.

    Example
    -------
    >>> import creeptoolbox as ct
    >>> x = ct.sim_pow_creep(3, 0.1, [1.0], 0.5, 2.0, 1, [0.0], [1.0, 1.0])
    >>> ct.pow_creep_output(x, [1.0, 1.0], [1.0, 0.5])
    array([1.   , 1.025])
    """
    X = _doubles(x, "Argument 1 (x)")
    u = _doubles(u, "Argument 2 (u)").ravel()
    w = _weights(w)
    n_play, n = w.size - 1, u.size
    _trajectory_shape(X, n_play, "n_play = w.size - 1 = %d" % n_play, n)
    return w[0] * u + _weighted_rows(X[:, :n], w[1:])


# ---- fit_log_creep ----


def _unstable(dt, tau, n_creep):
    """The creep step of decade 0 multiplies by dt/tau: it diverges from 2 on."""
    if n_creep >= 1 and not dt / tau < 2:
        raise ToolboxValueError(
            "Option 'tau': tau = %g s with dt = %g s gives dt/tau = %g: the explicit Euler creep step of decade d "
            "multiplies by dt/(10**d*tau) and diverges once that reaches 2 (decade 0 first), so tau must exceed "
            "dt/2 = %g s; tau >= dt also keeps the step from overshooting." % (tau, dt, dt / tau, dt / 2),
            "MyToolbox:fit:unstable",
        )


def _log_creep_regressors(u, dt, r, a, tau, n_dec, x0):
    """The trajectory over the record and the regressors: one column each for
    u, the play states and the creep sums, one row per sample."""
    n, n_play, n_creep = u.size, r.size, a.size
    X = _core.sim_log_creep(n + 1, dt, r, a, n_dec, tau, n_play, n_creep, x0, u)
    A = np.column_stack([u, X[:n_play, :n].T, _creep_sums(X, n_play, n_dec, n_creep, n).T])
    return X, A


def fit_log_creep(u, y, dt, *, r=None, a=None, tau=None, n_dec=None, x0=None, skip=None, holdout=None):
    """Identify the log-creep model from a measured record.

    fit_log_creep(u, y, dt, *, r=None, a=None, tau=None, n_dec=None, x0=None,
                  skip=None, holdout=None) -> (model, report)

    Finds the weights w and c that minimise the output error over the record
    (w[1:] >= 0, c >= 0, w[0] > 0 required), simulating the structure once
    with sim_log_creep.

    Parameters
    ----------
    u : array, the input record, N samples in input units (V for a piezo
        stage), read flat in C order.
    y : array, the output record, N samples in output units (e.g. um), y[j]
        measured while u[j] was applied; both finite.
    dt : float, the sample time in seconds (also the Euler step).
    r : play thresholds, positive, input units. Default: eight at the
        midpoints of eight equal parts of [0, R/2], R = u.max() - u.min();
        [] for none.
    a : creep dead-zone half-widths, nonnegative, input units. Default 0 (one
        plain creep element per decade); [] for none.
    tau : time constants of decade 0 (s), one or more candidates. Default
        10*dt.
    n_dec : decades, positive integers, one or more candidates. Default:
        every decade whose time constant 10**d*tau is at most N*dt.
    x0 : the initial state, n_play + n_dec*n_creep elements. Default: at rest.
    skip : samples at the start left out of the fit (the model still runs
        through them). Default 0.
    holdout : with several candidate structures, the fraction of the samples
        used held out to choose among them (ten blocks, round(10*holdout) of
        them held out, spread over the record). Default 0.3.

    Returns
    -------
    model : LogCreepModel, the arguments of sim_log_creep and inv_log_creep.
    report : LogCreepReport, the fitted output, the residual, the weights at
        their bound ('w[2]', 'c[0]'), the structure and the candidates.

    Structures with dt/tau >= 2, whose creep step diverges, are refused
    (ToolboxValueError, identifier MyToolbox:fit:unstable); so is a record
    that does not determine a weight (MyToolbox:fit:notExcited) or gives no
    positive linear gain (MyToolbox:fit:noLinearGain).

    Example
    -------
    A record of a known model (two operators, one decade) is fitted with
    that structure: the weights come back.

    >>> import numpy as np, creeptoolbox as ct
    >>> dt = 1e-3; t = np.arange(2000) * dt
    >>> u = 10 * (1 - np.cos(2 * np.pi * t)) * (1 - t / 2)
    >>> X = ct.sim_log_creep(2001, dt, [2.0, 5.0], [0.0], 1, 0.05, 2, 1, np.zeros(3), u)
    >>> y = ct.log_creep_output(X, u, [0.1, 0.05, 0.02], [0.03], 1)
    >>> m, report = ct.fit_log_creep(u, y, dt, r=[2, 5], a=0, tau=0.05, n_dec=1)
    >>> np.round(m.w, 6), np.round(m.c, 6)
    (array([0.1 , 0.05, 0.02]), array([0.03]))
    """
    u, y, dt = _record(u, y, dt)
    r, a, taus, decades, x0, skip = (
        _option(r, "r"), _option(a, "a"), _option(tau, "tau"), _option(n_dec, "n_dec"), _option(x0, "x0"),
        _option(skip, "skip"))
    holdout = _option(holdout, "holdout")
    n = u.size
    r = _play_thresholds(r, u)
    if a is not None:
        _require_value(bool(np.all(np.isfinite(a) & (a >= 0))), "Option 'a'",
                       "nonnegative finite creep dead zones (input units)", a)
    else:
        a = np.zeros(1)
    if taus is not None:
        _require_value(taus.size > 0 and bool(np.all(np.isfinite(taus) & (taus > 0))), "Option 'tau'",
                       "one or more positive finite time constants (s)", taus)
    else:
        taus = np.array([10 * dt])
    if decades is not None:
        _require_value(
            decades.size > 0 and bool(np.all(np.isfinite(decades) & (decades >= 1) & (decades == _round(decades)))),
            "Option 'n_dec'", "one or more positive integers", decades)
        # Every pair, tau varying fastest.
        pairs = [(t, d) for d in decades for t in taus]
    else:
        # Every decade whose time constant 10**d*tau is at most the duration.
        pairs = [(t, max(1.0, np.floor(np.log10(n * dt / t) + 1e-9) + 1)) for t in taus]
    n_play, n_creep = r.size, a.size
    candidates, states = [], []
    for t, d in pairs:
        _unstable(dt, t, n_creep)
        candidates.append(Candidate(tau=float(t), n_dec=int(d)))
        states.append(_initial_state(x0, n_play + int(d) * n_creep,
                                     "M = n_play + n_dec*n_creep, a state laid out as for sim_log_creep"))
    if holdout is not None:
        _require_value(holdout.size == 1 and 0 < holdout[0] < 1, "Option 'holdout'",
                       "a fraction between 0 and 1 (exclusive)", holdout)
        holdout = float(holdout[0])
    else:
        holdout = 0.3
    used, fit_part, held_out = _samples(skip, n, 1 + n_play + n_creep, "w: %d, c: %d" % (n_play + 1, n_creep),
                                        holdout if len(candidates) > 1 else None)
    terms, hint = _terms(u, r, a)

    chosen = 0
    if len(candidates) > 1:
        first_error = None
        for candidate, state in zip(candidates, states):
            X, A = _log_creep_regressors(u, dt, r, a, candidate.tau, candidate.n_dec, state)
            try:
                theta, _ = _nonnegative_fit(A[fit_part], y[fit_part], terms, hint)
            except ToolboxValueError as error:
                if not error.identifier.startswith("MyToolbox:fit:"):
                    raise
                first_error = first_error or error
                candidate.held_out_rms, candidate.failure = float("inf"), str(error)
                continue
            output = log_creep_output(X, u, theta[: n_play + 1], theta[n_play + 1:], candidate.n_dec)
            candidate.held_out_rms = float(np.sqrt(np.mean((y[held_out] - output[held_out]) ** 2)))
        chosen = int(np.argmin([c.held_out_rms for c in candidates]))
        if np.isinf(candidates[chosen].held_out_rms):
            raise first_error

    structure, state = candidates[chosen], states[chosen]
    X, A = _log_creep_regressors(u, dt, r, a, structure.tau, structure.n_dec, state)
    theta, held = _nonnegative_fit(A[used], y[used], terms, hint)
    w, c = theta[: n_play + 1], theta[n_play + 1:]
    model = LogCreepModel(dt=dt, r=r, a=a, n_dec=structure.n_dec, tau=structure.tau, n_play=n_play,
                          n_creep=n_creep, state_length=n_play + structure.n_dec * n_creep, w=w, c=c)
    names = ["w[%d]" % i for i in range(n_play + 1)] + ["c[%d]" % k for k in range(n_creep)]
    report = _report(LogCreepReport, y, log_creep_output(X, u, w, c, structure.n_dec), used,
                     [name for name, h in zip(names, held) if h],
                     structure=dict(r=r, a=a, tau=structure.tau, n_dec=structure.n_dec, x0=state),
                     candidates=candidates)
    return model, report


# ---- fit_pow_creep ----

# The bounds of the drift search, each on a coordinate of its own: log10 of
# the drift step dt*c/min(r) from -9 (no drift to speak of) to log10(0.5),
# and log10(p - 1) from -3 to log10(9), that is 1.001 <= p <= 10
# (c = b/(p - 1)). The search runs over one angle per coordinate, the
# coordinate being lower + (upper - lower)*(1 + sin(angle))/2: it stays
# within the bounds and can reach them.
_LOWER = np.array([-9.0, -3.0])
_UPPER = np.array([np.log10(0.5), np.log10(9.0)])


class _Drift:
    def __init__(self, dt, r):
        self.dt = dt
        self.smallest = r.min() if r.size else float("nan")
        self.describe = (
            "1.001 <= p <= 10, b/(p - 1) > 0 (toward the input) and a drift step dt*b/(p - 1) from 1e-9 to 0.5 "
            "times the smallest threshold (%g)" % self.smallest
        )

    def inside(self, b, p):
        step = self.dt * (b / (p - 1)) / self.smallest
        return 1 + 10 ** _LOWER[1] <= p <= 1 + 10 ** _UPPER[1] and 10 ** _LOWER[0] <= step <= 0.5

    @staticmethod
    def param(x):
        return np.arcsin(np.minimum(1, np.maximum(-1, 2 * (x - _LOWER) / (_UPPER - _LOWER) - 1)))

    def to_param(self, b, p):
        return self.param(np.array([np.log10(self.dt * (b / (p - 1)) / self.smallest), np.log10(p - 1)]))

    def from_param(self, param):
        x = _LOWER + (_UPPER - _LOWER) * (1 + np.sin(param)) / 2
        p = 1 + 10 ** x[1]
        b = (10 ** x[0] * (self.smallest / self.dt)) * (p - 1)
        return float(b), float(p)

    @staticmethod
    def at_bound(param):
        """The drift parameters within 1e-6 of a bound of the search."""
        fraction = (1 + np.sin(param)) / 2
        names = []
        if fraction[0] < 1e-6 or fraction[0] > 1 - 1e-6:
            names.append("b (drift step bounds 1e-9 and 0.5 times min(r))")
        if fraction[1] < 1e-6 or fraction[1] > 1 - 1e-6:
            names.append("p (bounds 1.001 and 10)")
        return names

    @staticmethod
    def grid():
        """The starting grid: drift steps 1e-6 ... 0.1 times min(r), p 1.5 ... 8,
        the steps varying fastest."""
        return [np.array([np.log10(10.0**e), np.log10(p - 1)]) for p in (1.5, 2, 3, 5, 8) for e in range(-6, 0)]


def _octave_simplex(x0):
    """The first simplex of Octave's fminsearch: regular, its edges scaled
    by the largest magnitude of x0 (at least 1)."""
    n = x0.size
    scale = max(np.linalg.norm(x0, np.inf), 1)
    alpha = scale / (n * np.sqrt(2)) * np.array([np.sqrt(n + 1) - 1 + n, np.sqrt(n + 1) - 1])
    simplex = np.tile(x0, (n + 1, 1))
    simplex[1:] += alpha[1]
    for j in range(n):
        simplex[j + 1, j] = x0[j] + alpha[0]
    return simplex


def _pow_creep_regressors(u, dt, r, b, p, x0):
    """The trajectory over the record and the regressors: one column each for
    u and the play states, one row per sample."""
    n = u.size
    X = _core.sim_pow_creep(n + 1, dt, r, b, p, r.size, x0, u)
    return X, np.column_stack([u, X[:, :n].T])


def fit_pow_creep(u, y, dt, *, r=None, b=None, p=None, fit_drift=None, x0=None, skip=None):
    """Identify the power-creep model from a measured record.

    fit_pow_creep(u, y, dt, *, r=None, b=None, p=None, fit_drift=None, x0=None,
                  skip=None) -> (model, report)

    The weights as in fit_log_creep (over the states of sim_pow_creep), and b
    and p by an outer search around that inner fit, which keeps the drift
    physical: c = b/(p - 1) > 0 (toward the input), 1.001 <= p <= 10, and a
    drift step dt*c from 1e-9 to 0.5 times the smallest threshold. It starts
    from the best of a grid of 30 points (drift steps 1e-6 ... 0.1 times
    min(r), p from 1.5 to 8) or from b and p, and ends when the parameters
    change by less than 1e-10 or after 400 evaluations.

    Parameters
    ----------
    u, y, dt : the record, as for fit_log_creep.
    r : play thresholds, positive, input units; default as for fit_log_creep,
        [] for a linear model (w[0] alone).
    b, p : the search's start, given together, within its bounds.
    fit_drift : False keeps the given b and p and fits the weights alone.
        Default True.
    x0 : initial play states, n_play elements. Default: at rest.
    skip : samples at the start left out of the fit. Default 0.

    Returns
    -------
    model : PowCreepModel, the arguments of sim_pow_creep and inv_pow_creep.
    report : PowCreepReport, as fit_log_creep's, with 'b' or 'p' in at_bound
        when the search ends at a bound, and the search's start, evaluations
        and convergence.

    Example
    -------
    >>> import numpy as np, creeptoolbox as ct
    >>> dt = 1e-3; t = np.arange(2000) * dt
    >>> u = 10 * (1 - np.cos(2 * np.pi * t)) * (1 - t / 2)
    >>> X = ct.sim_pow_creep(2001, dt, [2.0, 5.0], 4.0, 3.0, 2, [0.0, 0.0], u)
    >>> y = ct.pow_creep_output(X, u, [0.1, 0.05, 0.02])
    >>> m, report = ct.fit_pow_creep(u, y, dt, r=[2, 5], b=4, p=3, fit_drift=False)
    >>> np.round(m.w, 6)
    array([0.1 , 0.05, 0.02])
    """
    from scipy.optimize import minimize

    u, y, dt = _record(u, y, dt)
    r, b, p, fit_drift, x0, skip = (
        _option(r, "r"), _option(b, "b"), _option(p, "p"), _option(fit_drift, "fit_drift", logical=True),
        _option(x0, "x0"), _option(skip, "skip"))
    n = u.size
    r = _play_thresholds(r, u)
    n_play = r.size
    x0 = _initial_state(x0, n_play, "n_play, one state per play operator")
    if fit_drift is not None:
        _require_value(fit_drift.size == 1 and fit_drift[0] in (0, 1), "Option 'fit_drift'", "true or false",
                       fit_drift)
        fit_drift = bool(fit_drift[0])
    else:
        fit_drift = True
    drift = _Drift(dt, r)
    if (b is None) != (p is None):
        raise ToolboxValueError(
            "Options 'b' and 'p' go together (the drift factor is b/(p - 1)); got only '%s'."
            % ("b" if p is None else "p"),
            "MyToolbox:fit:option",
        )
    start = None
    if b is None:
        if not fit_drift and n_play > 0:
            raise ToolboxValueError(
                "Option 'fit_drift' false keeps b and p as given; give them with the options 'b' and 'p'.",
                "MyToolbox:fit:option",
            )
    else:
        _require_value(b.size == 1 and p.size == 1 and (n_play == 0 or drift.inside(b[0], p[0])),
                       "Options 'b' and 'p'", "a drift inside the bounds of the search: " + drift.describe,
                       np.concatenate([b, p]))
        start = (float(b[0]), float(p[0]))
    if fit_drift and n_play > 0:
        used, _, _ = _samples(skip, n, n_play + 3, "w: %d, b and p" % (n_play + 1), None)
    else:
        used, _, _ = _samples(skip, n, n_play + 1, "w: %d" % (n_play + 1), None)
    terms, hint = _terms(u, r, np.zeros(0))

    def misfit(param):
        """The relative squared residual of the weights' fit for the drift."""
        _, A = _pow_creep_regressors(u, dt, r, *drift.from_param(param), x0)
        return _scaled_nonnegative(A[used], y[used])[1]

    search = DriftSearch(start=start)
    param = None
    if n_play == 0 and start is None:
        # Without play operators nothing drifts.
        b, p = 0.0, 2.0
    elif n_play == 0 or not fit_drift:
        b, p = start
    else:
        evaluations = 0
        if start is None:
            best = float("inf")
            for x in drift.grid():
                candidate = drift.param(x)
                value = misfit(candidate)
                if value < best:
                    best, param = value, candidate
            evaluations = len(drift.grid())
            search.start = drift.from_param(param)
        else:
            param = drift.to_param(*start)
        result = minimize(misfit, param, method="Nelder-Mead",
                          options=dict(xatol=1e-10, fatol=1e-20, maxfev=400, maxiter=400,
                                       initial_simplex=_octave_simplex(param)))
        param = result.x
        search.evaluations = evaluations + int(result.nfev)
        search.converged = bool(result.success)
        b, p = drift.from_param(param)
    if search.start is None:
        search.start = (b, p)

    X, A = _pow_creep_regressors(u, dt, r, b, p, x0)
    w, held = _nonnegative_fit(A[used], y[used], terms, hint)
    model = PowCreepModel(dt=dt, r=r, n_play=n_play, w=w, b=b, p=p)
    names = ["w[%d]" % i for i, h in enumerate(held) if h]
    if param is not None:
        names += drift.at_bound(param)
    report = _report(PowCreepReport, y, pow_creep_output(X, u, w), used, names, structure=dict(r=r, x0=x0),
                     search=search)
    return model, report
