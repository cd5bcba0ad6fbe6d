"""The model outputs and the fits: identifying a model from a measured record.

The fits are those of the toolbox's fitLogCreep, fitPowCreep and
fitCreep, run by the same compiled core (fitEngine, here _core.fit_engine),
so that they give the same bits as in Octave and MATLAB; this module passes the
arguments in and builds the models and reports. Indices in messages the
core forms are the toolbox's (1-based, as in MATLAB); those in reports
and in the messages formed here are Python's: w[0] is the linear gain.
"""
import logging
import time
import warnings
from dataclasses import dataclass, field, fields
from typing import List, Optional, Tuple

import numpy as np

from . import _core
from ._errors import ToolboxTypeError, ToolboxValueError, ToolboxWarning

__all__ = [
    "log_creep_output",
    "pow_creep_output",
    "fit_log_creep",
    "fit_pow_creep",
    "fit_creep",
    "LogCreepModel",
    "PowCreepModel",
    "FitReport",
    "LogCreepReport",
    "PowCreepReport",
    "Candidate",
    "DriftSearch",
    "CreepReport",
    "CreepCandidate",
    "Verdict",
    "ToolboxWarning",
]


# ---- results ----


class _CreepModel:
    """What both model classes do: simulate, compensate, give the state
    after a history, and read and write the model format. Two models are
    equal where they are of one class and every field is equal (arrays
    element by element)."""

    def __eq__(self, other):
        if type(other) is not type(self):
            return NotImplemented
        return all(np.array_equal(getattr(self, f.name), getattr(other, f.name)) for f in fields(self))

    def simulate(self, u, state=None, dt=None):
        """The model's output for the inputs u, and the state after them.

        model.simulate(u, state=None, dt=None) -> (y, state)

        Parameters
        ----------
        u : 1-D array
            N inputs in input units (V for a piezo stage), or a 1-D Dask array,
            simulated block after block to the bits of one call (y and state are
            then Dask arrays).
        state : array, optional
            state_length (log) or n_play (pow) elements to start from, as a
            previous call returned it. Default None: at rest.
        dt : float, optional
            The step of u in seconds. Default the model's dt.

        Returns
        -------
        y : ndarray (N,)
            The output in output units, offset and output map included.
        state : ndarray
            The state after the last input; passed on, it continues the sequence
            to the bit.

        Notes
        -----
        This is sim_creep(model, u, dt, state).

        Examples
        --------
        >>> import numpy as np, creeptoolbox as ct
        >>> m = ct.PowCreepModel(dt=0.1, r=np.array([1.0]), n_play=1, w=np.array([1.0, 0.5]), b=0.5, p=2.0,
        ...                      offset=0.25)
        >>> y, s = m.simulate([1.0, 1.0])
        >>> y
        array([1.25 , 1.275])
        """
        return _models._simulate(self, u, dt, state, _models._SIMULATE_LABELS)

    def compensate(self, yd, state=None, dt=None, u_range=None):
        """The inputs that make the model give the desired outputs yd.

        model.compensate(yd, state=None, dt=None, u_range=None) -> (u, state)

        Parameters
        ----------
        yd : 1-D array
            N desired outputs in the sensor's units (offset included), or a 1-D
            Dask array, compensated block after block to the bits of one call (u
            and state are then Dask arrays).
        state : array, optional
            The state to start from, as for simulate. Default None: at rest.
        dt : float, optional
            The step of yd in seconds. Default the model's dt.
        u_range : (u_min, u_max), optional
            The actuator's input range in input units: each input clamped into it
            and the state advanced with the clamped input. Default None: no
            limits.

        Returns
        -------
        u : ndarray (N,)
            The inputs in input units.
        state : ndarray
            The state after the last input.

        Notes
        -----
        This is inv_creep(model, yd, dt, state, u_range); for a loop that calls it
        sample by sample, model.compensator(dt, u_range) checks the model once.

        Examples
        --------
        >>> import numpy as np, creeptoolbox as ct
        >>> m = ct.PowCreepModel(dt=0.1, r=np.array([1.0]), n_play=1, w=np.array([1.0, 0.5]), b=0.5, p=2.0,
        ...                      offset=0.25)
        >>> m.compensate([1.25, 2.0], u_range=(0.0, 1.1))[0]
        array([1. , 1.1])
        """
        return _models._compensate(self, yd, dt, state, u_range, _models._COMPENSATE_LABELS)

    def state_after(self, u_history, state=None, dt=None):
        """The state after a known input history (a wipe-out sequence, say), to start compensation from.

        model.state_after(u_history, state=None, dt=None) -> state

        Parameters
        ----------
        u_history : 1-D array
            The K inputs in input units (or a Dask array, as for simulate).
        state : array, optional
            The state before the history. Default None: at rest.
        dt : float, optional
            The step of the history in seconds. Default the model's.

        Returns
        -------
        state : ndarray
            The state after the history: creep_state(model, u_history, dt,
            state).

        Examples
        --------
        >>> import numpy as np, creeptoolbox as ct
        >>> m = ct.PowCreepModel(dt=0.1, r=np.array([1.0]), n_play=1, w=np.array([1.0, 0.5]), b=0.5, p=2.0)
        >>> m.state_after([1.0, 1.0])
        array([0.095125])
        """
        return _models._state_after(self, u_history, dt, state, _models._HISTORY_LABELS)

    def compensator(self, dt=None, u_range=None):
        """A Compensator of this model, checked once, for a loop that calls it sample by sample.

        model.compensator(dt=None, u_range=None) -> Compensator

        Parameters
        ----------
        dt : float, optional
            The loop's step in seconds. Default the model's dt.
        u_range : (u_min, u_max), optional
            The actuator's input range in input units, as for compensate. Default
            None: no limits.

        Returns
        -------
        compensator : Compensator
            compensator(yd, state) gives the bits of compensate(yd, state, dt,
            u_range).
        """
        return _models.Compensator(self, dt, u_range)

    def to_json(self):
        """The model as a model file's text (JSON).

        model.to_json() -> str

        Returns
        -------
        text : str
            The text save_creep_model writes and loadCreepModel reads.

        Examples
        --------
        >>> import numpy as np, creeptoolbox as ct
        >>> m = ct.PowCreepModel(dt=0.1, r=np.array([1.0]), n_play=1, w=np.array([1.0, 0.5]), b=0.5, p=2.0)
        >>> ct.PowCreepModel.from_json(m.to_json()) == m
        True
        """
        return _models._model_text(self, "the model")

    @classmethod
    def from_json(cls, text):
        """The model a model file's text holds (to the bit), as load_creep_model reads it.

        cls.from_json(text) -> model

        Parameters
        ----------
        text : str
            A model file's JSON text; the model must be of this class's family.

        Returns
        -------
        model : LogCreepModel or PowCreepModel
            An instance of this class.
        """
        if not isinstance(text, str):
            raise ToolboxTypeError("Argument text must be a str, a model file's JSON text; it is a %s." %
                                   type(text).__name__, "MyToolbox:arg:type")
        model = _models._model_from_text(text, "(the JSON text given)")
        if not isinstance(model, cls):
            raise ToolboxValueError("The JSON text holds a %s, not a %s." % (type(model).__name__, cls.__name__),
                                    "MyToolbox:model:format")
        return model


@dataclass(eq=False)
class LogCreepModel(_CreepModel):
    """A log-creep model, its fields named as the arguments of sim_log_creep and inv_log_creep.

    Attributes
    ----------
    dt : float
        The sample time in seconds.
    r : ndarray
        n_play play thresholds in input units.
    a : ndarray
        n_creep creep dead-zone half-widths in input units.
    n_dec : int
        The number of decades.
    tau : float
        The time constant of decade 0 in seconds.
    n_play : int
        The number of play operators.
    n_creep : int
        The number of creep elements per decade.
    state_length : int
        The number of elements of a state: n_play + n_dec*n_creep.
    w : ndarray
        n_play + 1 weights, output units per input unit: w[0] the linear gain.
    c : ndarray
        n_creep creep weights.
    offset : float
        The sensor's zero in output units: the model's output is the
        hysteresis model's plus offset; the fits fit it unless offset=False
        (0 then).
    family : str
        'log', as in the model file.
    map_knots, map_slopes : ndarray
        An output map G, as fit_creep describes it: the model's output is
        G^-1(hysteresis model's output + offset); both empty without one.

    Examples
    --------
    One play operator (threshold 1 V, weight 0.5) and one decade of one creep
    element (dead zone 0.1 V, tau = 2 s, weight 0.2), stepped by 0.5 s:

    >>> import numpy as np, creeptoolbox as ct
    >>> m = ct.LogCreepModel(dt=0.5, r=np.array([1.0]), a=np.array([0.1]), n_dec=1, tau=2.0, n_play=1, n_creep=1,
    ...                      state_length=2, w=np.array([1.0, 0.5]), c=np.array([0.2]))
    >>> y, s = m.simulate([3.0, 3.0])
    >>> y
    array([4.   , 4.145])
    """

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
    offset: float = 0.0
    family: str = "log"
    map_knots: np.ndarray = field(default_factory=lambda: np.zeros(0))
    map_slopes: np.ndarray = field(default_factory=lambda: np.zeros(0))


@dataclass(eq=False)
class PowCreepModel(_CreepModel):
    """A power-creep model, its fields named as the arguments of sim_pow_creep and inv_pow_creep.

    Attributes
    ----------
    dt : float
        The sample time in seconds.
    r : ndarray
        n_play play thresholds in input units.
    n_play : int
        The number of play operators.
    w : ndarray
        n_play + 1 weights: w[0] the linear gain.
    b : float
        The creep coefficient in input units per second.
    p : float
        The creep exponent.
    offset : float
        The sensor's zero in output units.
    family : str
        'pow', as in the model file.
    map_knots, map_slopes : ndarray
        The output map, as for LogCreepModel.

    Examples
    --------
    One operator (threshold 1 V, weight 0.5) with drift, and a sensor zero of
    0.25 um, as in sim_creep's example:

    >>> import numpy as np, creeptoolbox as ct
    >>> m = ct.PowCreepModel(dt=0.1, r=np.array([1.0]), n_play=1, w=np.array([1.0, 0.5]), b=0.5, p=2.0,
    ...                      offset=0.25)
    >>> y, s = m.simulate([1.0, 1.0])
    >>> y, s
    (array([1.25 , 1.275]), array([0.095125]))
    """

    dt: float
    r: np.ndarray
    n_play: int
    w: np.ndarray
    b: float
    p: float
    offset: float = 0.0
    family: str = "pow"
    map_knots: np.ndarray = field(default_factory=lambda: np.zeros(0))
    map_slopes: np.ndarray = field(default_factory=lambda: np.zeros(0))


@dataclass
class Candidate:
    """A candidate structure of fit_log_creep.

    Attributes
    ----------
    tau : float
        Its time constant of decade 0 in seconds.
    n_dec : int
        Its number of decades.
    held_out_rms : float
        Its residual RMS on the held-out part (nan with one candidate, inf for
        one that failed).
    failure : str
        Why it failed ('' if it did not).
    """

    tau: float
    n_dec: int
    held_out_rms: float = float("nan")
    failure: str = ""


@dataclass
class DriftSearch:
    """fit_pow_creep's search of the drift's b and p.

    Attributes
    ----------
    start : (float, float)
        Its start (b, p).
    evaluations : int
        The inner fits it evaluated.
    converged : bool or None
        Whether it converged (None when the drift was not searched).
    """

    start: Tuple[float, float]
    evaluations: int = 0
    converged: Optional[bool] = None


@dataclass
class FitReport:
    """What every fit reports.

    Attributes
    ----------
    output : ndarray
        The fitted model's output over the record (output units).
    residual_rms, residual_max : float
        The RMS and the largest magnitude of the residual over the samples
        used.
    samples : ndarray
        The samples used (indices into the record).
    bound_active : bool
        Whether any parameter is held at a bound (at_bound is not empty).
    at_bound : list of str
        The parameters held at a bound (a negative weight would have fitted
        better: a sign of a structure that does not suit the record).
    """

    output: np.ndarray
    residual_rms: float
    residual_max: float
    samples: np.ndarray
    bound_active: bool
    at_bound: List[str]


@dataclass
class LogCreepReport(FitReport):
    """fit_log_creep's report.

    Attributes
    ----------
    output, residual_rms, residual_max, samples, bound_active, at_bound
        As for FitReport.
    structure : dict
        r, a, tau, n_dec and x0 as chosen.
    candidates : list of Candidate
        Every candidate structure.
    drift : ndarray
        The fitted drift over the record (zeros without one), which output
        includes.
    """

    structure: dict = field(default_factory=dict)
    candidates: List[Candidate] = field(default_factory=list)
    drift: Optional[np.ndarray] = None


@dataclass
class PowCreepReport(FitReport):
    """fit_pow_creep's report.

    Attributes
    ----------
    output, residual_rms, residual_max, samples, bound_active, at_bound
        As for FitReport.
    structure : dict
        r and x0.
    search : DriftSearch
        The drift search.
    """

    structure: dict = field(default_factory=dict)
    search: Optional[DriftSearch] = None


@dataclass
class CreepCandidate:
    """A structure fit_creep tried.

    Attributes
    ----------
    r : ndarray
        Its play thresholds (input units).
    a : ndarray
        Its creep dead zones (input units); empty for a power-creep one.
    tau : float
        Its time constant of decade 0 (s); nan for a power-creep one.
    n_dec : int or None
        Its number of decades; None for a power-creep one.
    weights : int
        Its number of parameters.
    held_out_rms, held_out_rms_error : float
        The RMS of its cross-validated held-out error and that RMS's standard
        error (inf for one that failed).
    failure : str
        Why it failed ('' if it did not).
    family : str
        'log' or 'pow'.
    b, p : float
        For a power-creep one, its b and p.
    map : bool
        True for a log-creep one with an output map, whose held-out error is
        taken in y.
    drift : int
        The degree of its output drift.
    from_above : bool
        True for one whose play operators start from above, at u[0] + r.
    """

    r: np.ndarray
    a: np.ndarray
    tau: float
    n_dec: object
    weights: int
    held_out_rms: float
    held_out_rms_error: float
    failure: str = ""
    family: str = "log"
    b: float = float("nan")
    p: float = float("nan")
    map: bool = False
    drift: int = 0
    from_above: bool = False


@dataclass
class Verdict:
    """fit_creep's verdict on the record and the model.

    Attributes
    ----------
    noise : float
        The output's noise estimated from its second differences.
    ratio : float
        residual_rms/noise.
    misfit : bool
        The ratio above 2.
    reversals : int
        The input's reversals by a tenth of its range.
    indistinguishable : int
        How many structures lie within one standard error of the best
        held-out error (more than one means the record cannot tell them
        apart).
    messages : list of str
        The texts of the warnings raised and of the notes.
    """

    noise: float
    ratio: float
    misfit: bool
    reversals: int
    indistinguishable: int
    messages: List[str] = field(default_factory=list)


@dataclass
class CreepReport(FitReport):
    """fit_creep's report.

    Attributes
    ----------
    output, residual_rms, residual_max, samples, bound_active, at_bound
        As for FitReport.
    structure : dict
        r, a, tau, n_dec and x0 as chosen.
    candidates : list of CreepCandidate
        Every structure tried.
    chosen, best : int
        The indices (0-based) into candidates of the structure returned and of
        the one with the smallest held-out error.
    verdict : Verdict
        The verdict.
    drift : ndarray
        The fitted drift over the record (zero without drift), which output
        includes and the model leaves out.
    """

    structure: dict = field(default_factory=dict)
    candidates: List[CreepCandidate] = field(default_factory=list)
    chosen: int = 0
    best: int = 0
    verdict: Optional[Verdict] = None
    drift: Optional[np.ndarray] = None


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


def _engine_argument(value, name):
    """An option's value as the core takes it: a float64 array (booleans as
    0 and 1)."""
    return _doubles(value, "Option '%s'" % name, logical=True)


def _record_arguments(u, y, dt):
    return [_doubles(u, "Argument 1 (u)"), _doubles(y, "Argument 2 (y)"), _doubles(dt, "Argument 3 (dt)")]


def _option_arguments(options):
    """The given options as the core's name-value pairs, in MATLAB's names."""
    arguments = []
    for name, value in options:
        if value is not None:
            arguments += [name, _engine_argument(value, name)]
    return arguments


_log = logging.getLogger("creeptoolbox")


def _run_fit(kind, count, arguments, progress):
    """Runs the core's job `kind` on the arguments in calls of half a second:
    progress (if given) is called with the share done after each, and a fit
    that runs longer than 2 s logs its progress on the logger
    "creeptoolbox" every few seconds (unless its option 'progress' is
    false). Returns its first `count` results."""
    job, lines = _core.fit_engine(kind, *arguments, results=2)
    lines = bool(lines[0, 0])
    try:
        started, reported = time.monotonic(), 0.0
        while True:
            done, share = _core.fit_engine("run", job, 0.5, results=2)
            if done[0, 0]:
                break
            if progress is not None:
                progress(float(share[0, 0]))
            elapsed = time.monotonic() - started
            if lines and elapsed >= 2 and elapsed - reported >= 3:
                _log.info("%s: %.0f%% done after %.0f s", kind, 100 * float(share[0, 0]), elapsed)
                reported = elapsed
        results = _core.fit_engine("result", job, results=count)
        job = None
        return list(results)
    finally:
        if job is not None:
            _core.fit_engine("delete", job)


def _family_codes(family):
    """The option family as the core takes it: 1 log, 2 pow."""
    if family is None:
        return None
    names = [family] if isinstance(family, str) else family
    try:
        names = list(names)
    except TypeError:
        names = None
    if not names or not all(isinstance(n, str) and n in ("log", "pow") for n in names):
        raise ToolboxValueError(
            "Option family must be 'log', 'pow' or ['log', 'pow']; got %r." % (family,), "MyToolbox:arg:value")
    return [1.0 if n == "log" else 2.0 for n in names]


def _extra_terms(candidate):
    """The terms a log-creep candidate (a column of the core's table) fits
    after its creep weights: the offset, the drift's, the output map's (on
    the search's four knots)."""
    if candidate[7] != 1:
        return []
    return (["the output offset"] + ["the drift's term of degree %d" % d for d in range(1, int(candidate[10]) + 1)]
            + ["the output map's slope %d" % m for m in range(1, 4 * int(candidate[11]) + 1)])


def _failure(outcome, term, u, r, a, extras=()):
    """The error of a fit that gives no model (outcome and term as the core
    reports them: 2 y zero, 3 the term's regressor zero or a combination
    of the others, 4 no positive linear gain); extras names the terms after
    the creep weights."""
    if outcome == 2:
        return ToolboxValueError(
            "Argument 2 (y) is zero over the samples used: no model with a positive linear gain w[0] "
            "follows from it, and the one-pass inverse of the compensators needs w[0] > 0.",
            "MyToolbox:fit:noLinearGain",
        )
    if outcome == 3:
        terms = ["w[0] (the linear gain)"]
        terms += ["w[%d] (play operator %d, threshold %g)" % (i + 1, i, r[i]) for i in range(r.size)]
        terms += ["c[%d] (creep elements %d, dead zone %g)" % (k, k, a[k]) for k in range(a.size)]
        terms += list(extras)
        creep = ", a creep element only an input beyond its dead zone" if a.size else ""
        return ToolboxValueError(
            "The record does not determine %s: over the samples used its regressor is zero or (nearly) a "
            "combination of the others. The input spans %g to %g: a play operator moves only where the input "
            "gets farther than its threshold from the operator's state%s. Leave that term out, or record an "
            "input that excites it." % (terms[int(term) - 1], np.min(u), np.max(u), creep),
            "MyToolbox:fit:notExcited",
        )
    return ToolboxValueError(
        "The record gives no model with a positive linear gain: the best fit with nonnegative weights has "
        "w[0] = 0, and the one-pass inverse of the compensators divides by w[0], so it needs w[0] > 0. "
        "Check that y rises with u (the sign of the measurement) and that no play threshold is so small "
        "that its operator stands in for the linear term.",
        "MyToolbox:fit:noLinearGain",
    )


def _report(cls, output, summary, first, at_bound, **fields):
    return cls(
        output=output,
        residual_rms=float(summary[0]),
        residual_max=float(summary[1]),
        samples=np.arange(int(first), output.size),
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
    x : (M, N + 1) array
        The trajectory, M = n_play + n_dec*n_creep with n_play = w.size - 1
        and n_creep = c.size; its last column is not used.
    u : array
        The N inputs in input units (V for a piezo stage).
    w : array
        n_play + 1 weights in output units per input unit.
    c : array
        n_creep creep weights in output units per input unit.
    n_dec : number
        The decades (a nonnegative integer).

    Returns
    -------
    y : ndarray (N,)
        The output in output units (e.g. um).

    Examples
    --------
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
    x : (n_play, N + 1) array
        The trajectory (n_play = w.size - 1); its last column is not used.
    u : array
        The N inputs in input units.
    w : array
        n_play + 1 weights in output units per input unit.

    Returns
    -------
    y : ndarray (N,)
        The output in output units.

    Examples
    --------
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


def fit_log_creep(u, y, dt, *, r=None, a=None, tau=None, n_dec=None, x0=None, skip=None, holdout=None,
                  offset=None, drift=None, progress=None):
    """Identify the log-creep model from a measured record.

    fit_log_creep(u, y, dt, *, r=None, a=None, tau=None, n_dec=None, x0=None,
                  skip=None, holdout=None, offset=None, drift=None,
                  progress=None) -> (model, report)

    Finds the weights w and c that minimise the output error over the record
    (w[1:] >= 0, c >= 0, w[0] > 0 required), simulating each structure once;
    the compiled core of fitLogCreep, with the same bits.

    Parameters
    ----------
    u : array
        The input record, N samples in input units (V for a piezo stage): a
        1-D array (or a row or a column).
    y : array
        The output record, N samples in output units (e.g. um), y[j] measured
        while u[j] was applied; both finite.
    dt : float
        The sample time in seconds (also the Euler step).
    r : array, optional
        Play thresholds, positive, input units. Default: eight at the
        midpoints of eight equal parts of [0, R/2], R = u.max() - u.min(); []
        for none.
    a : array, optional
        Creep dead-zone half-widths, nonnegative, input units. Default 0 (one
        plain creep element per decade); [] for none.
    tau : float or array, optional
        Time constants of decade 0 (s), one or more candidates. Default
        10*dt.
    n_dec : int or array, optional
        Decades, positive integers, one or more candidates. Default: every
        decade whose time constant 10**d*tau is at most N*dt.
    x0 : array, optional
        The initial state, n_play + n_dec*n_creep elements. Default: at rest.
    skip : int, optional
        Samples at the start left out of the fit (the model still runs through
        them). Default 0.
    holdout : float, optional
        With several candidate structures, the fraction of the samples used
        held out to choose among them (ten blocks, round(10*holdout) of them
        held out, spread over the record). Default 0.3.
    offset : bool, optional
        True (the default) fits an output offset of either sign with the
        weights (the sensor's zero); False none.
    drift : int, optional
        The degree of a slow drift of the output fitted beside the model (a
        polynomial in time of either sign, reported apart as report.drift and
        left out of the model), 0 (the default) to 6.
    progress : bool or callable, optional
        False for no progress lines; True or None (the default) logs the
        progress of a fit that runs longer than 2 s on the logger
        "creeptoolbox" (INFO); a callable is called with the share of the
        work done (0 to 1) about every half second, and the lines logged.

    Returns
    -------
    model : LogCreepModel
        The arguments of sim_log_creep and inv_log_creep, and the offset
        (which sim_creep, inv_creep and creep_state apply; with the modules
        directly, inv_log_creep compensates yd - model.offset).
    report : LogCreepReport
        The fitted output, the residual, the weights at their bound ('w[2]',
        'c[0]'), the structure and the candidates.

    Raises
    ------
    ToolboxValueError
        Structures with dt/tau >= 2, whose creep step diverges, are refused
        (identifier MyToolbox:fit:unstable); so is a record that does not
        determine a weight (MyToolbox:fit:notExcited) or gives no positive
        linear gain (MyToolbox:fit:noLinearGain).

    Examples
    --------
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
    callback = progress if callable(progress) else None
    arguments = _record_arguments(u, y, dt) + _option_arguments(
        [("r", r), ("a", a), ("tau", tau), ("nDec", n_dec), ("x0", x0), ("skip", skip), ("holdout", holdout),
         ("offset", offset), ("drift", drift), ("progress", None if callback else progress)])
    theta, held, output, summary, candidates, r, a, x0, fitted_offset, fitted_drift = (
        v.ravel() if k != 4 else v for k, v in enumerate(_run_fit("logCreep", 10, arguments, callback)))
    chosen, outcome, term = int(summary[0]) - 1, int(summary[1]), int(summary[2])
    u = arguments[0]

    def extras(candidate):
        # The terms after the creep weights: the offset, the drift's.
        return (["the output offset"] * int(candidate[7])
                + ["the drift's term of degree %d" % d for d in range(1, int(candidate[8]) + 1)])

    if outcome:
        raise _failure(outcome, term, u, r, a, extras(candidates[:, chosen]))
    n_play, n_creep = r.size, a.size
    tau, n_dec = float(candidates[0, chosen]), int(candidates[1, chosen])
    w, c = theta[: n_play + 1], theta[n_play + 1:]
    model = LogCreepModel(dt=float(arguments[2].ravel()[0]), r=r, a=a, n_dec=n_dec, tau=tau, n_play=n_play,
                          n_creep=n_creep, state_length=n_play + n_dec * n_creep, w=w, c=c,
                          offset=float(fitted_offset[0]))
    names = ["w[%d]" % i for i in range(n_play + 1)] + ["c[%d]" % k for k in range(n_creep)]
    listed = [Candidate(tau=float(k[0]), n_dec=int(k[1]), held_out_rms=float(k[2]),
                        failure=str(_failure(k[3], k[4], u, r, a, extras(k))) if k[3] else "") for k in candidates.T]
    report = _report(LogCreepReport, output, summary[3:5], summary[6], [n for n, h in zip(names, held) if h],
                     structure=dict(r=r, a=a, tau=tau, n_dec=n_dec, x0=x0.ravel()), candidates=listed,
                     drift=fitted_drift if fitted_drift.size else np.zeros(output.size))
    return model, report


# ---- fit_pow_creep ----


def fit_pow_creep(u, y, dt, *, r=None, b=None, p=None, fit_drift=None, x0=None, skip=None, offset=None,
                  progress=None):
    """Identify the power-creep model from a measured record.

    fit_pow_creep(u, y, dt, *, r=None, b=None, p=None, fit_drift=None, x0=None,
                  skip=None, offset=None, progress=None) -> (model, report)

    The weights as in fit_log_creep (over the states of sim_pow_creep), and b
    and p by an outer search around that inner fit, which keeps the drift
    physical: c = b/(p - 1) > 0 (toward the input), 1.001 <= p <= 10, and a
    drift step dt*c from 1e-9 to 0.5 times the smallest threshold. It starts
    from the best of a grid of 30 points (drift steps 1e-6 ... 0.1 times
    min(r), p from 1.5 to 8) or from b and p, takes damped Gauss-Newton steps
    over log10(dt*c/min(r)) and log10(p - 1), and ends when the parameters
    change by less than 1e-10, the misfit no longer falls, or after 200
    evaluations. The compiled core of fitPowCreep, with the same bits.

    Parameters
    ----------
    u, y, dt
        The record, as for fit_log_creep.
    r : array, optional
        Play thresholds, positive, input units; default as for fit_log_creep,
        [] for a linear model (w[0] alone).
    b, p : float, optional
        The search's start, given together, within its bounds.
    fit_drift : bool, optional
        False keeps the given b and p and fits the weights alone. Default
        True.
    x0 : array, optional
        Initial play states, n_play elements. Default: at rest.
    skip : int, optional
        Samples at the start left out of the fit. Default 0.
    offset : bool, optional
        True (the default) fits an output offset of either sign with the
        weights (the sensor's zero); False none.
    progress : bool or callable, optional
        As for fit_log_creep.

    Returns
    -------
    model : PowCreepModel
        The arguments of sim_pow_creep and inv_pow_creep, and the offset (as
        for fit_log_creep).
    report : PowCreepReport
        As fit_log_creep's, with 'b' or 'p' in at_bound when the search ends
        at a bound, and the search's start, evaluations and convergence.

    Examples
    --------
    >>> import numpy as np, creeptoolbox as ct
    >>> dt = 1e-3; t = np.arange(2000) * dt
    >>> u = 10 * (1 - np.cos(2 * np.pi * t)) * (1 - t / 2)
    >>> X = ct.sim_pow_creep(2001, dt, [2.0, 5.0], 4.0, 3.0, 2, [0.0, 0.0], u)
    >>> y = ct.pow_creep_output(X, u, [0.1, 0.05, 0.02])
    >>> m, report = ct.fit_pow_creep(u, y, dt, r=[2, 5], b=4, p=3, fit_drift=False)
    >>> np.round(m.w, 6)
    array([0.1 , 0.05, 0.02])
    """
    callback = progress if callable(progress) else None
    arguments = _record_arguments(u, y, dt) + _option_arguments(
        [("r", r), ("b", b), ("p", p), ("fitDrift", fit_drift), ("x0", x0), ("skip", skip), ("offset", offset),
         ("progress", None if callback else progress)])
    theta, held, output, summary, search, r, x0, fitted_offset = (
        v.ravel() for v in _run_fit("powCreep", 8, arguments, callback))
    outcome, term = int(summary[0]), int(summary[1])
    if outcome:
        # The only term after the weights is the offset.
        raise _failure(outcome, term, arguments[0], r, np.zeros(0), ["the output offset"])
    model = PowCreepModel(dt=float(arguments[2].ravel()[0]), r=r, n_play=r.size, w=theta, b=float(search[0]),
                          p=float(search[1]), offset=float(fitted_offset[0]))
    names = ["w[%d]" % i for i, h in enumerate(held) if h]
    if search[7]:
        names.append("b (drift step bounds 1e-9 and 0.5 times min(r))")
    if search[8]:
        names.append("p (bounds 1.001 and 10)")
    drift = DriftSearch(start=(float(search[2]), float(search[3])), evaluations=int(search[4]),
                        converged=bool(search[5]) if search[6] else None)
    report = _report(PowCreepReport, output, summary[2:4], summary[5], names, structure=dict(r=r, x0=x0.ravel()),
                     search=drift)
    return model, report


# ---- fit_creep ----


def _text(value, conversion):
    """A number as printf's conversion writes it; non-finite ones as MATLAB's
    sprintf (Inf, -Inf, NaN), so that the messages are the M function's."""
    if np.isnan(value):
        return "NaN"
    if np.isinf(value):
        return "Inf" if value > 0 else "-Inf"
    return conversion % value


def _verdict(report, judge, model, duration):
    """The verdict on the record and the model, each of its warnings raised
    (ToolboxWarning) as fitCreep raises them."""
    noise = float(judge[2])
    with np.errstate(divide="ignore", invalid="ignore"):
        ratio = float(np.float64(report.residual_rms) / np.float64(noise))
    verdict = Verdict(noise=noise, ratio=ratio, misfit=ratio > 2, reversals=int(judge[3]),
                      indistinguishable=int(judge[1]))

    def say(identifier, text):
        verdict.messages.append(text)
        warnings.warn(ToolboxWarning(text, identifier), stacklevel=4)

    if verdict.misfit:
        say("MyToolbox:fit:misfit", "fit_creep: the model's residual, %s RMS, is %s times the noise estimated from "
            "the record (%s): the model misses part of the stage's behaviour." % (
                _text(report.residual_rms, "%.3g"), _text(ratio, "%.3g"), _text(noise, "%.3g")))
    if verdict.reversals < 2:
        say("MyToolbox:fit:notExcited", "fit_creep: the input turns back by a tenth of its range %d times; "
            "hysteresis shows in such reversals, and a record with fewer than 2 determines the play operators "
            "poorly." % verdict.reversals)
    slowest = 10.0 ** (model.n_dec - 1) * model.tau if model.family == "log" else 0.0
    if model.family == "log" and model.n_creep > 0 and slowest > duration:
        say("MyToolbox:fit:notExcited", "fit_creep: the slowest creep decade (%s s) is slower than the record is "
            "long (%s s), which cannot show it." % (_text(slowest, "%.3g"), _text(duration, "%.3g")))
    if model.dt > 0.01 or duration > 86400:
        say("MyToolbox:fit:dt", "fit_creep: dt = %s s makes the record %s s long; stage records are sampled at "
            "100 Hz or faster and last minutes. Is dt in seconds?" % (_text(model.dt, "%g"),
                                                                      _text(duration, "%.3g")))
    # What the model assumed of the record: an initial state other than
    # rest, and an offset or drift that outweighs the residual.
    chosen = report.candidates[report.chosen]
    if chosen.from_above and model.r.size:
        verdict.messages.append(
            "The play operators start from above (u(1) + r, as a descent to the record's first input leaves them): "
            "a stage whose loops close at %s is at that state whenever it returns there. Start compensation from "
            "the structure's x0, or from the state of a history started there."
            % _text(report.structure["x0"][0] - model.r[0], "%.3g"))
    if abs(model.offset) > 3 * report.residual_rms:
        verdict.messages.append(
            "The output offset, %s, is %s times the residual: the sensor's zero lies away from the stage's rest. "
            "The model's functions apply it; with the modules directly, compensate yd - offset."
            % (_text(model.offset, "%.3g"), _text(abs(model.offset) / report.residual_rms, "%.3g")))
    drift_rms = float(np.sqrt(np.mean(report.drift ** 2)))
    if drift_rms > 3 * report.residual_rms:
        verdict.messages.append(
            "The fitted drift, %s RMS over the record, is %s times the residual: the record drifts (a stage "
            "warming up?); the model leaves it out." % (_text(drift_rms, "%.3g"),
                                                         _text(drift_rms / report.residual_rms, "%.3g")))
    if verdict.indistinguishable > 1:
        if report.chosen == report.best:
            text = ("%d structures lie within one standard error of the best held-out error; the best has the "
                    "fewest weights among them.")
        else:
            text = ("%d structures lie within one standard error of the best held-out error: the record cannot "
                    "tell them apart, so the one with the fewest weights was taken.")
        verdict.messages.append(text % verdict.indistinguishable)
    return verdict


def fit_creep(u, y, dt, *, r=None, n_play=None, a=None, tau=None, n_dec=None, family=None, map=None, drift=None,
              skip=0, progress=True):
    """Identify a creep model from a record, choosing its structure.

    fit_creep(u, y, dt, *, r=None, n_play=None, a=None, tau=None, n_dec=None,
              family=None, map=None, drift=None, skip=0, progress=True)
              -> (model, report)

    Fits log-creep models of many structures and a power-creep model to a
    measured record, chooses one by how well it predicts parts of the
    record it was not fitted on, and says how good the chosen model is: the
    sensor noise estimated from the record, the residual against it, and
    warnings where the record or the model falls short. The compiled core
    of fitCreep, with the same bits.

    Parameters
    ----------
    u : array
        The input record, N samples in input units (V for a piezo stage): a
        1-D array (or a row or a column).
    y : array
        The output record, N samples in output units (e.g. um), finite.
    dt : float
        The sample time of the record in seconds.
    r : array, optional
        Play thresholds, positive, input units ([] for none). Default:
        searched, as in the Notes.
    n_play : int or array, optional
        Numbers of play operators to try (1 to 64). Default [4, 8, 16].
    a : array, optional
        Creep dead zones, nonnegative, input units ([] for none). Default:
        searched.
    tau : float or array, optional
        Time constants of decade 0 to try (s). Default 10*dt and
        10*sqrt(10)*dt.
    n_dec : int or array, optional
        Numbers of decades to try. Default: for each tau every decade up to
        the record's duration N*dt, and one fewer.
    family : str or list of str, optional
        'log', 'pow' or ['log', 'pow'] (the default): the families to try.
    map : bool or list of bool, optional
        False, True or [False, True] (the default): log-creep structures
        without an output map, with one, or both.
    drift : int or array, optional
        Degrees of the output drift to try (0 none, up to 6). Default 0: a
        drift is fitted only where asked (on a record not much longer than the
        slowest creep, a drift stands in for that creep and the compensator
        tracks worse).
    skip : int, optional
        Samples at the start left out of the fit. Default 0.
    progress : bool or callable, optional
        False for no progress lines; True (the default) logs the progress of a
        fit that runs longer than 2 s on the logger "creeptoolbox" (INFO); a
        callable is called with the share of the work done (0 to 1) about
        every half second, and the lines logged.

    Returns
    -------
    model : LogCreepModel or PowCreepModel
        LogCreepModel (family 'log'), the arguments of sim_log_creep and
        inv_log_creep, or PowCreepModel (family 'pow'), those of sim_pow_creep
        and inv_pow_creep; tau, b and p are per second: the model runs at any
        step.
    report : CreepReport
        fit_log_creep's report (the fitted output, the residual, the weights
        at their bound, the structure) with every structure tried (candidates,
        each with its held-out error and that error's standard error; inf for
        one that failed), chosen and best (0-based indices into candidates:
        the structure returned and the one with the smallest held-out error)
        and the verdict.

    Raises
    ------
    ToolboxValueError, ToolboxTypeError
        As fit_log_creep's.

    Warns
    -----
    ToolboxWarning
        Its identifier that of fitCreep's warning: MyToolbox:fit:misfit when
        the residual is more than twice the noise (the model misses part of
        the stage's behaviour); MyToolbox:fit:notExcited when the input turns
        back by a tenth of its range fewer than twice (hysteresis shows only
        in reversals), or when the slowest creep decade chosen is slower than
        the record is long; MyToolbox:fit:dt when dt is above 0.01 s or the
        record longer than a day, which suggests dt in another unit than
        seconds. The texts are also in report.verdict.messages.

    Notes
    -----
    The search: with R = u.max() - u.min() the input's range, n play
    thresholds j*S/n (j = 1 ... n, below R/2) for each n of n_play and each
    spread S of R/2 and R/4 (an operator of threshold R/2 or more moves
    only while the input first rises, a constant after it, which the offset
    takes); creep dead zones [0] or [0, z] for z = R/16, R/8
    and R/4; each tau with each n_dec. All of them take their thresholds
    and dead zones from one set, which the record is simulated over once.
    Each structure is fitted with each tenth of the samples used held out
    in turn (ten-fold cross-validation), which gives the mean of its ten
    held-out squared errors and the standard error of that mean. The model
    returned has the structure with the fewest weights whose mean lies
    within one standard error of the smallest (structures the record cannot
    tell apart give the simplest, and the report says so), fitted again on
    every sample used. The power-creep candidate takes the most play
    thresholds spread over R/2 (or r), its b and p searched as
    fit_pow_creep searches them (at most 50 inner fits) on every sample
    used, and its weights scored on the same folds at that b and p; b and p
    count among its parameters.

    Every log-creep structure fits an output offset (of either sign); with
    drift, each is tried with a slow drift of the output (a polynomial in
    time of the degrees given, of either sign; reported apart, left out of
    the model). Each is tried without and with an output map: a static
    monotone map G from the stage's output to the hysteresis model's,
    piecewise linear with knots at the quantiles 1/5 ... 4/5 of y, slope 1
    on its middle segment and a nonnegative slope on each other one, fitted
    with the weights. Its held-out error is taken in y (each held-out error
    of G(y) divided by G's slope there); a map is chosen only where the
    chosen structure predicts better with one than without by more than the
    standard error of the difference, and the structure is then chosen
    again among those with a map. The model's output is G^-1(hysteresis model's output +
    offset); sim_creep, inv_creep and creep_state apply it, the
    compensators inverting G exactly.

    Examples
    --------
    A stage with two play operators and creep, recorded at 1 kHz while the
    input sweeps back and forth; its thresholds are known, and the search
    finds its dead zones, tau and decades.

    >>> import numpy as np, creeptoolbox as ct
    >>> dt = 1e-3; t = np.arange(4000) * dt
    >>> u = 10 * (1 - np.cos(2 * np.pi * t)) * (1 - t / 5)
    >>> X = ct.sim_log_creep(4001, dt, [2.5, 5.0], [0.0], 2, 0.01, 2, 1, np.zeros(4), u)
    >>> y = ct.log_creep_output(X, u, [0.1, 0.05, 0.02], [0.03], 2)
    >>> m, report = ct.fit_creep(u, y, dt, r=[2.5, 5])
    >>> m.a, m.tau, m.n_dec
    (array([0.]), 0.01, 2)
    >>> np.round(m.w, 6)
    array([0.1 , 0.05, 0.02])
    """
    callback = progress if callable(progress) else None
    arguments = _record_arguments(u, y, dt) + _option_arguments(
        [("r", r), ("nPlay", n_play), ("a", a), ("tau", tau), ("nDec", n_dec), ("family", _family_codes(family)),
         ("map", map), ("drift", drift), ("skip", skip), ("progress", None if callback else progress)])
    results = _run_fit("creep", 17, arguments, callback)
    theta, held, output, summary, _, r, a, x0, judge, all_r, all_a = (v.ravel() for v in results[:11])
    candidates, plays, zones = results[4], results[11], results[12]
    offset, drift, map_knots, map_slopes = (v.ravel() for v in results[13:17])
    chosen, outcome, term = int(summary[0]) - 1, int(summary[1]), int(summary[2])
    u = arguments[0]
    if outcome:
        raise _failure(outcome, term, u, r, a, _extra_terms(candidates[:, chosen]))
    n_play, n_creep = r.size, a.size
    dt = float(arguments[2].ravel()[0])
    names = ["w[%d]" % i for i in range(n_play + 1)]
    extras = dict(offset=float(offset[0]), map_knots=map_knots, map_slopes=map_slopes)
    if judge[4] == 1:
        tau, n_dec = float(candidates[0, chosen]), int(candidates[1, chosen])
        model = LogCreepModel(dt=dt, r=r, a=a, n_dec=n_dec, tau=tau, n_play=n_play, n_creep=n_creep,
                              state_length=n_play + n_dec * n_creep, w=theta[: n_play + 1], c=theta[n_play + 1:],
                              **extras)
        names += ["c[%d]" % k for k in range(n_creep)]
        structure = dict(family="log", r=r, a=a, tau=tau, n_dec=n_dec, x0=x0)
    else:
        model = PowCreepModel(dt=dt, r=r, n_play=n_play, w=theta, b=float(judge[5]), p=float(judge[6]), **extras)
        structure = dict(family="pow", r=r, b=model.b, p=model.p, x0=x0)
    listed = []
    for k, column in enumerate(candidates.T):
        kr, ka = all_r[plays[:, k] != 0], all_a[zones[:, k] != 0]
        log = column[7] == 1
        listed.append(CreepCandidate(
            r=kr, a=ka, tau=float(column[0]), n_dec=int(column[1]) if log else None, weights=int(column[6]),
            held_out_rms=float(column[2]), held_out_rms_error=float(column[5]),
            failure=str(_failure(column[3], column[4], u, kr, ka, _extra_terms(column))) if column[3] else "",
            family="log" if log else "pow", b=float(column[8]), p=float(column[9]), map=bool(column[11]),
            drift=int(column[10]), from_above=bool(column[12])))
    report = _report(CreepReport, output, summary[3:5], summary[6], [n for n, h in zip(names, held) if h],
                     structure=structure, candidates=listed, chosen=chosen, best=int(judge[0]) - 1,
                     drift=drift if drift.size else np.zeros(output.size))
    report.verdict = _verdict(report, judge, model, u.size * model.dt)
    return model, report


# The model classes' methods call the model functions, which need this
# module's classes and outputs first.
from . import _models  # noqa: E402
