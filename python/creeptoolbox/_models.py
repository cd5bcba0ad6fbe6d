"""Models as objects: simulating and compensating a LogCreepModel or a
PowCreepModel as fit_log_creep and fit_pow_creep return them, the state
after a known input history, and model files.

The functions check the model and their arguments, name any fault in
their own terms, and call the compiled simulators and compensators and the
model outputs; the numbers are theirs. A model file is a JSON text shared
with the MATLAB and Octave functions saveCreepModel and loadCreepModel.
"""
import json
import math
import os
import sys

import numpy as np

from . import _core
from ._errors import ToolboxTypeError, ToolboxValueError
from ._fits import LogCreepModel, PowCreepModel, _describe, _doubles, log_creep_output, pow_creep_output

__all__ = ["sim_creep", "inv_creep", "creep_state", "save_creep_model", "load_creep_model", "Compensator"]

# How messages name the arguments: the functions by position, the model
# methods by name.
_SIM_LABELS = {"model": "argument 1 (model)", "samples": "Argument 2 (u)", "dt": "Argument 3 (dt)",
               "state": "Argument 4 (state)"}
_INV_LABELS = dict(_SIM_LABELS, samples="Argument 2 (yd)", range="Argument 5 (range)")
_STATE_LABELS = dict(_SIM_LABELS, samples="Argument 2 (u_history)")


def _method_labels(samples):
    return {"model": "the model", "samples": "Argument " + samples, "dt": "Argument dt", "state": "Argument state",
            "range": "Argument u_range"}


_SIMULATE_LABELS, _COMPENSATE_LABELS, _HISTORY_LABELS = (_method_labels(name) for name in ("u", "yd", "u_history"))


# ---- the model and the arguments ----


class _Fields:
    """A model's fields, checked: the arrays as flat float64 arrays, the
    counts as ints, the other numbers as floats; family 'log' or 'pow'."""

    def __init__(self, **fields):
        self.__dict__.update(fields)


def _field_label(name, argument):
    return "Field %s of %s" % (name, argument)


def _model_number(model, name, argument):
    label = _field_label(name, argument)
    value = _doubles(getattr(model, name), label)
    if value.size != 1:
        raise ToolboxValueError("%s must be a number; got %s." % (label, _describe(value)), "MyToolbox:arg:value")
    return float(value.ravel()[0])


def _model_count(model, name, argument):
    label = _field_label(name, argument)
    value = _doubles(getattr(model, name), label)
    number = value.ravel()[0] if value.size == 1 else math.nan
    if not (math.isfinite(number) and number >= 0 and number == math.floor(number)):
        raise ToolboxValueError("%s must be a nonnegative integer; got %s." % (label, _describe(value)),
                                "MyToolbox:arg:value")
    return int(number)


def _model_array(model, name, argument, length, length_text):
    label = _field_label(name, argument)
    value = _doubles(getattr(model, name), label).ravel()
    if value.size != length:
        raise ToolboxValueError("%s must hold %s = %d element%s; it holds %d." % (
            label, length_text, length, "" if length == 1 else "s", value.size), "MyToolbox:arg:length")
    return value


def _positive(value, label, what):
    if not (math.isfinite(value) and value > 0):
        raise ToolboxValueError("%s must be positive and finite (%s); got %s." % (label, what, _describe(value)),
                                "MyToolbox:arg:value")


def _model_fields(model, argument="argument 1 (model)"):
    """The model's fields after checking that they make one model."""
    if isinstance(model, LogCreepModel):
        counts = {name: _model_count(model, name, argument) for name in ("n_dec", "n_play", "n_creep", "state_length")}
        n_play, n_creep, n_dec = counts["n_play"], counts["n_creep"], counts["n_dec"]
        length = n_play + n_dec * n_creep
        if counts["state_length"] != length:
            raise ToolboxValueError(
                "%s must be n_play + n_dec*n_creep = %d + %d*%d = %d; got %d." % (
                    _field_label("state_length", argument), n_play, n_dec, n_creep, length, counts["state_length"]),
                "MyToolbox:arg:value")
        fields = _Fields(
            family="log", **counts,
            r=_model_array(model, "r", argument, n_play, "n_play"),
            a=_model_array(model, "a", argument, n_creep, "n_creep"),
            w=_model_array(model, "w", argument, n_play + 1, "n_play + 1"),
            c=_model_array(model, "c", argument, n_creep, "n_creep"),
            tau=_model_number(model, "tau", argument))
        _positive(fields.tau, _field_label("tau", argument), "the time constant of decade 0 in seconds")
        fields.state_text = "state_length = n_play + n_dec*n_creep = %d" % length
    elif isinstance(model, PowCreepModel):
        n_play = _model_count(model, "n_play", argument)
        fields = _Fields(
            family="pow", n_play=n_play, state_length=n_play,
            r=_model_array(model, "r", argument, n_play, "n_play"),
            w=_model_array(model, "w", argument, n_play + 1, "n_play + 1"),
            b=_model_number(model, "b", argument), p=_model_number(model, "p", argument))
        fields.state_text = "n_play = %d" % n_play
    else:
        raise ToolboxTypeError(
            "%s must be a LogCreepModel or a PowCreepModel (as fit_log_creep, fit_pow_creep and load_creep_model "
            "return them); it is a %s." % (argument[0].upper() + argument[1:], type(model).__name__),
            "MyToolbox:arg:type")
    fields.dt = _model_number(model, "dt", argument)
    _positive(fields.dt, _field_label("dt", argument), "the sample time in seconds")
    fields.offset = _model_number(model, "offset", argument)
    if not math.isfinite(fields.offset):
        raise ToolboxValueError("%s must be finite (the sensor's zero in output units); got %s." % (
            _field_label("offset", argument), _describe(fields.offset)), "MyToolbox:arg:value")
    knots = _doubles(getattr(model, "map_knots"), _field_label("map_knots", argument)).ravel()
    if not (np.all(np.isfinite(knots)) and np.all(np.diff(knots) > 0)):
        raise ToolboxValueError("%s must be empty (no output map) or finite and increasing (the output map's "
                                "knots); got %s." % (_field_label("map_knots", argument), _describe(knots)),
                                "MyToolbox:arg:value")
    fields.map_knots = knots
    fields.map_slopes = _model_array(model, "map_slopes", argument, knots.size + 1 if knots.size else 0,
                                     "map_knots.size + 1 (the output map's slope on each segment), or 0 without "
                                     "map_knots,")
    if not np.all(np.isfinite(fields.map_slopes) & (fields.map_slopes >= 0)):
        raise ToolboxValueError("%s must be finite and nonnegative (the output map is monotone); got %s." % (
            _field_label("map_slopes", argument), _describe(fields.map_slopes)), "MyToolbox:arg:value")
    return fields


def _output_map(f, values, inverse):
    """The model's output map G at values (the compensators' side), or
    with inverse G^-1 (the stage's side); values themselves without one."""
    if not f.map_knots.size:
        return values
    return _core.fit_engine("outputMap", f.map_knots, f.map_slopes, values, float(inverse), results=1)[0].ravel()


def _step(dt, fields, label="Argument 3 (dt)"):
    """The step in seconds: the model's, or dt, which a log-creep model's
    creep step takes only below 2*tau (beyond, decade 0 diverges)."""
    if dt is None:
        return fields.dt
    value = _doubles(dt, label)
    if value.size != 1:
        raise ToolboxValueError("%s must be a number (the step in seconds); got %s." % (label, _describe(value)),
                                "MyToolbox:arg:value")
    number = float(value.ravel()[0])
    _positive(number, label, "the step in seconds")
    if fields.family == "log" and fields.n_dec * fields.n_creep > 0 and not number / fields.tau < 2:
        raise ToolboxValueError(
            "%s must be below 2*tau = %g s: from dt/tau = 2 on the creep step of decade 0 diverges; got %g "
            "(dt/tau = %g)." % (label, 2 * fields.tau, number, number / fields.tau),
            "MyToolbox:arg:value")
    return number


def _require_samples(shape, label):
    if len(shape) != 1:
        raise ToolboxValueError("%s must be a 1-D array of samples; it has shape %s." % (label, shape),
                                "MyToolbox:arg:shape")


def _samples(value, label):
    samples = _doubles(value, label)
    _require_samples(samples.shape, label)
    return samples


def _start(state, fields, label="Argument 4 (state)"):
    """The state to start from, flat: at rest for None."""
    if state is None:
        return np.zeros(fields.state_length)
    start = _doubles(state, label).ravel()
    if start.size != fields.state_length:
        raise ToolboxValueError("%s must hold the model's %s elements; it holds %d." % (
            label, fields.state_text, start.size), "MyToolbox:arg:length")
    return start


def _range(limits, label="Argument 5 (range)"):
    value = _doubles(limits, label)
    if value.size != 2:
        raise ToolboxValueError("%s must be (u_min, u_max), two numbers in input units; got %s." % (
            label, _describe(value)), "MyToolbox:arg:length")
    u_min, u_max = (float(v) for v in value.ravel())
    if math.isnan(u_min) or math.isnan(u_max) or u_min > u_max:
        raise ToolboxValueError("%s must be (u_min, u_max) with neither NaN and u_min <= u_max; got %s." % (
            label, _describe(value)), "MyToolbox:arg:value")
    return u_min, u_max


def _trajectory(f, u, dt, start):
    """The simulation of u.size + 1 samples driven by u from start."""
    if f.family == "log":
        return _core.sim_log_creep(u.size + 1, dt, f.r, f.a, f.n_dec, f.tau, f.n_play, f.n_creep, start, u)
    return _core.sim_pow_creep(u.size + 1, dt, f.r, f.b, f.p, f.n_play, start, u)


def _output(f, u, dt, start):
    """The model's output for u from start, and the state after it."""
    X = _trajectory(f, u, dt, start)
    if f.family == "log":
        y = log_creep_output(X, u, f.w, f.c, f.n_dec)
    else:
        y = pow_creep_output(X, u, f.w)
    return _output_map(f, y + f.offset, True), np.array(X[:, -1])


def _compensator(f, dt, limits):
    """The compiled compensator of the model and its arguments before the
    state: compensate(n, *model, state, y, *limits)."""
    if f.family == "log":
        return (_core.inv_log_creep_limited if limits else _core.inv_log_creep,
                (dt, f.r, f.a, f.w, f.c, f.n_dec, f.tau, f.n_play, f.n_creep))
    return _core.inv_pow_creep_limited if limits else _core.inv_pow_creep, (dt, f.r, f.w, f.b, f.p, f.n_play)


def _compensation(f, yd, dt, start, limits):
    """The compensator's inputs for yd from start, and the state after them."""
    y = _output_map(f, yd, False) - f.offset
    compensate, model = _compensator(f, dt, limits)
    return compensate(y.size, *model, start, y, *limits)


def _dask_array(value):
    """value if it is a Dask array (Dask is imported only where one is given)."""
    array = sys.modules.get("dask.array")
    return value if array is not None and isinstance(value, array.Array) else None


def _in_blocks(run, samples, start, label):
    """run(block, state) -> (out, state) over a 1-D Dask array, block after
    block, each from the state the one before left: the bits of one call
    over all samples (a state passed on continues to the bit). Returns the
    outputs and the last state as Dask arrays; nothing runs until they are
    computed."""
    import dask
    import dask.array as da

    _require_samples(samples.shape, label)
    if any(math.isnan(n) for n in samples.chunks[0]):
        samples = samples.compute_chunk_sizes()
    step = dask.delayed(run, nout=2, pure=True)
    pieces, state = [], start
    for block, n in zip(samples.to_delayed().ravel(), samples.chunks[0]):
        out, state = step(block, state)
        pieces.append(da.from_delayed(out, shape=(n,), dtype=np.float64))
    outputs = da.concatenate(pieces) if pieces else da.zeros(0)
    return outputs, da.from_delayed(dask.delayed(np.asarray)(state), shape=(start.size,), dtype=np.float64)


def _simulate(model, u, dt, state, labels):
    f = _model_fields(model, labels["model"])
    step = _step(dt, f, labels["dt"])
    start = _start(state, f, labels["state"])
    if _dask_array(u) is not None:
        return _in_blocks(lambda block, s: _output(f, _samples(block, labels["samples"]), step, s), u, start,
                          labels["samples"])
    return _output(f, _samples(u, labels["samples"]), step, start)


def _compensate(model, yd, dt, state, limits, labels):
    f = _model_fields(model, labels["model"])
    step = _step(dt, f, labels["dt"])
    start = _start(state, f, labels["state"])
    limits = () if limits is None else _range(limits, labels["range"])
    if _dask_array(yd) is not None:
        return _in_blocks(lambda block, s: _compensation(f, _samples(block, labels["samples"]), step, s, limits), yd,
                          start, labels["samples"])
    return _compensation(f, _samples(yd, labels["samples"]), step, start, limits)


def _state_after(model, u_history, dt, state, labels):
    f = _model_fields(model, labels["model"])
    step = _step(dt, f, labels["dt"])
    start = _start(state, f, labels["state"])
    if _dask_array(u_history) is not None:
        return _in_blocks(
            lambda block, s: (None, np.array(_trajectory(f, _samples(block, labels["samples"]), step, s)[:, -1])),
            u_history, start, labels["samples"])[1]
    return np.array(_trajectory(f, _samples(u_history, labels["samples"]), step, start)[:, -1])


# ---- simulation and compensation ----


def sim_creep(model, u, dt=None, state=None):
    """The model's output for an input sequence.

    sim_creep(model, u, dt=None, state=None) -> (y, state)

    Simulates the model over u.size + 1 samples driven by u (sim_log_creep
    or sim_pow_creep) and forms the output from the trajectory
    (log_creep_output or pow_creep_output), plus the model's offset.

    Parameters
    ----------
    model : LogCreepModel or PowCreepModel
        As fit_log_creep, fit_pow_creep or load_creep_model return it.
    u : 1-D array
        The N inputs in input units (V for a piezo stage).
    dt : float, optional
        The step of u in seconds. Default model.dt. tau, b and p are physical,
        so a model fitted at one sample time serves another: pass the control
        loop's step. A log-creep model needs dt < 2*tau.
    state : array, optional
        The state to start from (model.state_length elements for a log-creep
        model, n_play for a power-creep one, laid out as the simulators'
        columns). Default None: at rest.

    Returns
    -------
    y : ndarray (N,)
        The output in output units (e.g. um).
    state : ndarray
        The state after the last sample (1-D): passing it as state continues
        the sequence, to the bit of one call. A compensator (inv_creep) also
        continues from it.

    Examples
    --------
    One operator (threshold 1 V, weight 0.5) with drift, and a sensor zero
    of 0.25 um:

    >>> import numpy as np, creeptoolbox as ct
    >>> m = ct.PowCreepModel(dt=0.1, r=np.array([1.0]), n_play=1, w=np.array([1.0, 0.5]), b=0.5, p=2.0,
    ...                      offset=0.25)
    >>> y, s = ct.sim_creep(m, [1.0, 1.0])
    >>> y, s
    (array([1.25 , 1.275]), array([0.095125]))
    """
    return _simulate(model, u, dt, state, _SIM_LABELS)


def inv_creep(model, yd, dt=None, state=None, range=None):
    """The compensator: the inputs that make the model follow a desired output.

    inv_creep(model, yd, dt=None, state=None, range=None) -> (u, state)

    Compensates yd - model.offset with inv_log_creep or inv_pow_creep (with
    range given, inv_log_creep_limited or inv_pow_creep_limited), one pass
    per sample.

    Parameters
    ----------
    model : LogCreepModel or PowCreepModel
        The model to compensate.
    yd : 1-D array
        The N desired outputs in the sensor's output units (e.g. um), offset
        included.
    dt : float, optional
        The step of yd in seconds. Default model.dt; pass the control loop's
        step (as for sim_creep).
    state : array, optional
        The state to start from, as for sim_creep: None (at rest), the state a
        previous call returned, or one from creep_state or sim_creep after a
        known input history.
    range : (u_min, u_max), optional
        The actuator's input range in input units (neither NaN,
        u_min <= u_max; either may be infinite). Each input is clamped to it
        and the state advanced with the clamped input; a NaN input becomes 0
        clamped into the range. Default None: no limits.

    Returns
    -------
    u : ndarray (N,)
        The inputs in input units.
    state : ndarray
        The state after the last sample (1-D); passing it on continues the
        sequence, to the bit of one call.

    Examples
    --------
    The model of sim_creep's example: the inputs for its output come back
    (to rounding), and within 0 to 1.1 V the second one is clamped.

    >>> import numpy as np, creeptoolbox as ct
    >>> m = ct.PowCreepModel(dt=0.1, r=np.array([1.0]), n_play=1, w=np.array([1.0, 0.5]), b=0.5, p=2.0,
    ...                      offset=0.25)
    >>> u, s = ct.inv_creep(m, [1.25, 1.275])
    >>> np.round(u, 12)
    array([1., 1.])
    >>> ct.inv_creep(m, [1.25, 2.0], range=(0.0, 1.1))[0]
    array([1. , 1.1])
    """
    return _compensate(model, yd, dt, state, range, _INV_LABELS)


def creep_state(model, u_history, dt=None, state=None):
    """The state after a known input history, to start compensation from.

    creep_state(model, u_history, dt=None, state=None) -> state

    The last column of a simulation of K + 1 samples driven by the K inputs
    of the history (a wipe-out sequence, say), from state. The compensators
    continue from it as from their own state; it can differ from the one
    inv_creep would reach in the last bit of the creep states and where an
    input lies exactly a threshold away from a play state.

    Parameters
    ----------
    model : LogCreepModel or PowCreepModel
        The model to simulate.
    u_history : 1-D array
        The K inputs in input units (V for a piezo stage).
    dt : float, optional
        Their step in seconds. Default model.dt.
    state : array, optional
        The state before the history. Default None: at rest.

    Returns
    -------
    state : ndarray
        The state after the history (1-D), as sim_creep's.

    Examples
    --------
    An oscillation decaying to 0 V, then 0 V held, before compensating:

    >>> import numpy as np, creeptoolbox as ct
    >>> m = ct.PowCreepModel(dt=1e-3, r=np.array([1.0]), n_play=1, w=np.array([1.0, 0.5]), b=0.5, p=2.0)
    >>> t = np.arange(2000) * 1e-3
    >>> history = np.concatenate([100 * np.exp(-t / 0.4) * np.cos(2 * np.pi * 10 * t), np.zeros(1000)])
    >>> s = ct.creep_state(m, history)
    >>> u, s = ct.inv_creep(m, [0.5, 0.6], state=s)
    """
    return _state_after(model, u_history, dt, state, _STATE_LABELS)


# ---- model files ----

_FORMAT, _VERSION = "creep-model", 1
# The keys of each family after format, version and family, in the order
# written: (key, kind) with kind 'number', 'array' or 'count'.
_KEYS = {
    "log": [("dt", "number"), ("r", "array"), ("a", "array"), ("nDec", "count"), ("tau", "number"), ("w", "array"),
            ("c", "array"), ("offset", "number"), ("mapKnots", "array"), ("mapSlopes", "array")],
    "pow": [("dt", "number"), ("r", "array"), ("w", "array"), ("b", "number"), ("p", "number"), ("offset", "number"),
            ("mapKnots", "array"), ("mapSlopes", "array")],
}
# Keys a file may leave out: a model without an output map.
_OPTIONAL = {"mapKnots", "mapSlopes"}
_FIELD = {"nDec": "n_dec", "mapKnots": "map_knots", "mapSlopes": "map_slopes"}
_FAMILY = {"log": "log-creep", "pow": "power-creep"}


def _path(file):
    """file as a path (str) or None for an open file; a message's name."""
    if isinstance(file, (str, os.PathLike)):
        path = os.fspath(file)
        return path, "'%s'" % os.fsdecode(path)
    name = getattr(file, "name", None)
    return None, ("'%s'" % name) if isinstance(name, str) else "(the open file given)"


def _file_type_error(label, file, mode):
    raise ToolboxTypeError(
        "%s must be a path (str or os.PathLike) or a file open for %s in text mode; it is a %s." % (
            label, mode, type(file).__name__),
        "MyToolbox:arg:type")


def _file_error(name, reason):
    return ToolboxValueError("Model file %s: %s." % (name, reason), "MyToolbox:model:file")


def save_creep_model(model, file):
    """Save a model to a file that load_creep_model and loadCreepModel read.

    save_creep_model(model, file) -> None

    The file is a JSON text of one object: "format": "creep-model",
    "version": 1, "family": "log" or "pow", then the model's fields under
    the toolbox's MATLAB names: "dt" (s), "r" (input units), "w" (output
    units per input unit), "offset" (output units), and for a log-creep
    model "a" (input units), "nDec" (an integer), "tau" (s), "c", for a
    power-creep model "b" (input units per second), "p". n_dec is written
    as "nDec"; n_play, n_creep and state_length follow from the lengths of
    r and a and are not written. Arrays are JSON arrays, also of one or no
    element; every number is written exactly (the shortest digits that
    read back as the same double), so that loading gives the same bits.

    Parameters
    ----------
    model : LogCreepModel or PowCreepModel
        Every value finite (JSON has no NaN or Inf).
    file : str or os.PathLike or file
        The file to write (replaced if it exists), or a file open for writing
        in text mode.

    Raises
    ------
    ToolboxValueError
        A model that is not finite or not consistent is refused before
        anything is written (identifier MyToolbox:arg:value or
        MyToolbox:arg:length); a path that cannot be written raises
        MyToolbox:model:file.

    Examples
    --------
    >>> import io, numpy as np, creeptoolbox as ct
    >>> m = ct.PowCreepModel(dt=1e-3, r=np.array([0.5, 1.5]), n_play=2, w=np.array([0.8, 0.3, 0.1]), b=0.6,
    ...                      p=2.5, offset=-0.1)
    >>> text = io.StringIO()
    >>> ct.save_creep_model(m, text)
    >>> print(text.getvalue(), end="")
    {
      "format": "creep-model",
      "version": 1,
      "family": "pow",
      "dt": 0.001,
      "r": [0.5, 1.5],
      "w": [0.8, 0.3, 0.1],
      "b": 0.6,
      "p": 2.5,
      "offset": -0.1,
      "mapKnots": [],
      "mapSlopes": []
    }
    >>> ct.load_creep_model(io.StringIO(text.getvalue())).w
    array([0.8, 0.3, 0.1])
    """
    content = _model_text(model, "argument 1 (model)")
    path, name = _path(file)
    if path is None and not callable(getattr(file, "write", None)):
        _file_type_error("Argument 2 (file)", file, "writing")
    if path is None:
        try:
            file.write(content)
        except TypeError:
            _file_type_error("Argument 2 (file)", file, "writing")
        return
    try:
        with open(path, "w", encoding="utf-8") as out:
            out.write(content)
    except OSError as error:
        raise _file_error(name, "cannot be written (%s)" % (error.strerror or error)) from None


def _model_text(model, argument):
    """The model file's text of the model, once it is checked and finite."""
    f = _model_fields(model, argument)
    lines = ['  "format": %s' % json.dumps(_FORMAT), '  "version": %d' % _VERSION,
             '  "family": %s' % json.dumps(f.family)]
    for key, kind in _KEYS[f.family]:
        value = getattr(f, _FIELD.get(key, key))
        if kind == "count":
            text = str(value)
        else:
            values = np.atleast_1d(value)
            bad = np.flatnonzero(~np.isfinite(values))
            if bad.size:
                where = " (element %d)" % bad[0] if kind == "array" else ""
                raise ToolboxValueError(
                    "%s must be finite to be saved (a model file holds no NaN or Inf); it holds %s%s." % (
                        _field_label(_FIELD.get(key, key), argument), values[bad[0]], where),
                    "MyToolbox:arg:value")
            text = json.dumps(values.tolist() if kind == "array" else float(value), allow_nan=False)
        lines.append('  "%s": %s' % (key, text))
    return "{\n" + ",\n".join(lines) + "\n}\n"


def _format_error(name, reason):
    return ToolboxValueError("Model file %s is not a creep model file of version %d: %s." % (
        name, _VERSION, reason), "MyToolbox:model:format")


def _read_json(text, name):
    def refuse_constant(constant):
        raise _format_error(name, "it holds %s, which is no JSON number" % constant)

    def object_of(pairs):
        keys = [key for key, _ in pairs]
        for key in keys:
            if keys.count(key) > 1:
                raise _format_error(name, 'the key "%s" appears more than once' % key)
        return dict(pairs)

    try:
        return json.loads(text, parse_constant=refuse_constant, object_pairs_hook=object_of)
    except json.JSONDecodeError as error:
        raise _format_error(name, "it is not JSON text (%s at line %d, column %d)" % (
            error.msg, error.lineno, error.colno)) from None


def _is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def _number(value, key, name):
    """A JSON number as a finite double."""
    if _is_number(value):
        try:
            number = float(value)
        except OverflowError:
            number = math.inf
        if math.isfinite(number):
            return number
    raise _format_error(name, '"%s" must be a finite number; it is %s' % (key, json.dumps(value)[:60]))


def load_creep_model(file):
    """Load a model from a file that save_creep_model or saveCreepModel wrote.

    load_creep_model(file) -> model

    Reads the JSON text described in save_creep_model and returns a
    LogCreepModel ("family": "log") or a PowCreepModel ("pow") with the
    file's values to the bit: "nDec" gives n_dec, and n_play = len(r),
    n_creep = len(a) and state_length = n_play + n_dec*n_creep follow. The
    arrays are float64 arrays, the time fields in seconds and the weights in
    output units per input unit, as the file holds them.

    Parameters
    ----------
    file : str or os.PathLike or file
        The file to read, or a file open for reading in text mode.

    Returns
    -------
    model : LogCreepModel or PowCreepModel
        The model the file holds.

    Raises
    ------
    ToolboxValueError
        A file that does not exist or cannot be read raises identifier
        MyToolbox:model:file. One that is not JSON, or whose "format",
        "version" (1) or "family" is not one this function reads, lacks a key
        its family needs or holds another, or holds a value of the wrong kind
        (a number where an array belongs, a non-integral "nDec"), non-finite
        numbers, a "w" that is not one longer than "r", a "c" not as long as
        "a", or a "dt" or "tau" that is not positive raises identifier
        MyToolbox:model:format; the message names the file and what is wrong.

    Examples
    --------
    >>> import io, creeptoolbox as ct
    >>> text = '''{"format": "creep-model", "version": 1, "family": "log", "dt": 0.001,
    ...   "r": [1.0], "a": [0.1], "nDec": 2, "tau": 0.01, "w": [0.8, 0.2], "c": [0.05], "offset": 0.0}'''
    >>> m = ct.load_creep_model(io.StringIO(text))
    >>> m.n_play, m.n_creep, m.state_length, m.w
    (1, 1, 3, array([0.8, 0.2]))
    """
    path, name = _path(file)
    if path is None:
        if not callable(getattr(file, "read", None)):
            _file_type_error("Argument 1 (file)", file, "reading")
        text = file.read()
        if not isinstance(text, str):
            _file_type_error("Argument 1 (file)", file, "reading")
    else:
        try:
            with open(path, encoding="utf-8") as source:
                text = source.read()
        except FileNotFoundError:
            raise _file_error(name, "no such file") from None
        except OSError as error:
            raise _file_error(name, "cannot be read (%s)" % (error.strerror or error)) from None
        except UnicodeDecodeError as error:
            raise _format_error(name, "it is not UTF-8 text (byte %d)" % error.start) from None
    return _model_from_text(text, name)


def _model_from_text(text, name):
    """The model a model file's text holds; name names it in messages."""
    data = _read_json(text, name)
    if not isinstance(data, dict):
        raise _format_error(name, "it holds a JSON %s, not one object" % type(data).__name__)
    if data.get("format") != _FORMAT:
        got = json.dumps(data["format"])[:60] if "format" in data else "missing"
        raise _format_error(name, '"format" must be "%s"; it is %s' % (_FORMAT, got))
    version = data.get("version")
    if not (_is_number(version) and version == _VERSION):
        got = json.dumps(version)[:60] if "version" in data else "missing"
        raise _format_error(name, '"version" must be %d; it is %s' % (_VERSION, got))
    family = data.get("family")
    if family not in _KEYS:
        got = json.dumps(family)[:60] if "family" in data else "missing"
        raise _format_error(name, '"family" must be "log" or "pow"; it is %s' % got)
    keys = _KEYS[family]
    known = ["format", "version", "family"] + [key for key, _ in keys]
    for key in data:
        if key not in known:
            raise _format_error(name, 'the key "%s" is not one of a %s model\'s (%s)' % (
                key, _FAMILY[family], ", ".join(known)))
    values = {}
    for key, kind in keys:
        if key not in data and key in _OPTIONAL:
            values[key] = np.zeros(0)
            continue
        if key not in data:
            raise _format_error(name, 'the key "%s" is missing, which a %s model needs' % (key, _FAMILY[family]))
        value = data[key]
        if kind == "array":
            if not isinstance(value, list):
                raise _format_error(name, '"%s" must be an array of numbers (also of one element); it is %s' % (
                    key, json.dumps(value)[:60]))
            values[key] = np.array([_number(v, "%s[%d]" % (key, i), name) for i, v in enumerate(value)],
                                   dtype=np.float64)
        else:
            number = _number(value, key, name)
            if kind == "count" and not (number >= 0 and number == math.floor(number)):
                raise _format_error(name, '"%s" must be a nonnegative integer; it is %s' % (key, json.dumps(value)))
            values[key] = int(number) if kind == "count" else number
    for key in ("dt", "tau"):
        if key in values and not values[key] > 0:
            raise _format_error(name, '"%s" must be positive (seconds); it is %r' % (key, values[key]))
    r, w = values["r"], values["w"]
    if w.size != r.size + 1:
        raise _format_error(name, '"w" must hold one element more than "r" (the linear gain, then one weight per '
                                  'threshold): %d; it holds %d' % (r.size + 1, w.size))
    knots, slopes = values["mapKnots"], values["mapSlopes"]
    if slopes.size != (knots.size + 1 if knots.size else 0) or not np.all(np.diff(knots) > 0) or np.any(slopes < 0):
        raise _format_error(name, '"mapKnots" must increase and "mapSlopes" hold one nonnegative slope more than it '
                                  '(both empty without an output map); they hold %d and %d' % (knots.size, slopes.size))
    extras = dict(offset=values["offset"], map_knots=knots, map_slopes=slopes)
    if family == "pow":
        return PowCreepModel(dt=values["dt"], r=r, n_play=r.size, w=w, b=values["b"], p=values["p"], **extras)
    a, c = values["a"], values["c"]
    if c.size != a.size:
        raise _format_error(name, '"c" must hold as many elements as "a" (one weight per creep element): %d; it '
                                  'holds %d' % (a.size, c.size))
    n_dec = values["nDec"]
    return LogCreepModel(dt=values["dt"], r=r, a=a, n_dec=n_dec, tau=values["tau"], n_play=r.size, n_creep=a.size,
                         state_length=r.size + n_dec * a.size, w=w, c=c, **extras)


# ---- a compensator for a control loop ----


class Compensator:
    """A model's compensator, checked once, for a loop that calls it sample by sample.

    Compensator(model, dt=None, u_range=None), or model.compensator(...)

    Takes the model's values when made: later changes of the model are not
    seen (make a new one). Each call gives the bits of model.compensate with
    the same arguments, without checking the model again.

    Parameters
    ----------
    model : LogCreepModel or PowCreepModel
        The model to compensate.
    dt : float, optional
        The loop's step in seconds. Default model.dt.
    u_range : (u_min, u_max), optional
        The actuator's input range, as for model.compensate. Default None: no
        limits.

    Attributes
    ----------
    state_length : int
        The number of elements of a state.

    Examples
    --------
    >>> import numpy as np, creeptoolbox as ct
    >>> m = ct.PowCreepModel(dt=0.1, r=np.array([1.0]), n_play=1, w=np.array([1.0, 0.5]), b=0.5, p=2.0,
    ...                      offset=0.25)
    >>> step = m.compensator(u_range=(0.0, 1.1))
    >>> u, s = step([1.25])
    >>> u, s = step([2.0], s)
    >>> u
    array([1.1])
    """

    def __init__(self, model, dt=None, u_range=None):
        labels = _COMPENSATE_LABELS
        f = _model_fields(model, labels["model"])
        self._fields = f
        step = _step(dt, f, labels["dt"])
        limits = () if u_range is None else _range(u_range, labels["range"])
        self._rest = np.zeros(f.state_length)
        self._rest.flags.writeable = False
        # The compiled compensator and its arguments around the state and yd,
        # bound once.
        self._compensate, self._model = _compensator(f, step, limits)
        self._limits = limits

    @property
    def state_length(self):
        """The number of elements of a state."""
        return self._fields.state_length

    def __call__(self, yd, state=None, out_state=None):
        """The inputs for the desired outputs yd, and the state after them.

        compensator(yd, state=None, out_state=None) -> (u, state)

        Parameters
        ----------
        yd : 1-D array
            The desired outputs, in the sensor's units.
        state : array, optional
            The state to start from. Default None: at rest.
        out_state : float64 array, optional
            state_length elements that receive the new state in place (it may be
            state itself), as out_state of inv_log_creep; the state returned is
            then out_state.

        Returns
        -------
        u : ndarray
            The inputs in input units.
        state : ndarray
            The state after the last input (out_state where given).
        """
        f = self._fields
        start = self._rest if state is None else state
        y = _output_map(f, yd, False) - f.offset if f.map_knots.size else np.subtract(yd, f.offset)
        if y.ndim != 1:
            y = y.reshape(1) if y.ndim == 0 else _samples(y, "Argument yd")
        if (start.size if type(start) is np.ndarray else np.size(start)) != f.state_length:
            _start(start, f, "Argument state")
        if out_state is None:
            return self._compensate(y.size, *self._model, start, y, *self._limits)
        return self._compensate(y.size, *self._model, start, y, *self._limits, out_state=out_state)
