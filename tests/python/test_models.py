"""sim_creep, inv_creep and creep_state against the compiled simulators,
compensators and model outputs they call, on a model of each family;
continuing across calls, another step, input limits and the sensor's
offset; model files written and read back to the bit, hand-written bad
files, the refused arguments; and files shared with Octave's
saveCreepModel and loadCreepModel."""
import dataclasses
import doctest
import io
import json
import os
import pathlib
import shutil
import subprocess

import numpy as np
import pytest

import creeptoolbox as ct
import creeptoolbox._models
from conftest import bits

SOURCE_TOOLBOX = pathlib.Path(__file__).parents[2] / "toolbox"


def log_model(**changes):
    fields = dict(dt=1e-3, r=np.array([0.5, 1.5, 3.0]), a=np.array([0.0, 0.25]), n_dec=3, tau=0.01, n_play=3,
                  n_creep=2, state_length=9, w=np.array([0.8, 0.3, 0.2, 0.1]), c=np.array([0.05, 0.03]), offset=1.5)
    fields.update(changes)
    return ct.LogCreepModel(**fields)


def pow_model(**changes):
    fields = dict(dt=1e-3, r=np.array([0.5, 1.5, 3.0]), n_play=3, w=np.array([0.8, 0.3, 0.2, 0.1]), b=0.6, p=2.5,
                  offset=-0.75)
    fields.update(changes)
    return ct.PowCreepModel(**fields)


MODELS = {"log": log_model(), "pow": pow_model()}
# With an output map too (knots in output units, slopes per segment).
MODEL_VARIANTS = dict(MODELS, **{
    name + " with a map": model(map_knots=np.array([0.5, 2.0, 4.0]), map_slopes=np.array([0.7, 1.0, 1.2, 0.9]))
    for name, model in (("log", log_model), ("pow", pow_model))})
# States away from rest, of each model's length.
MOVED = {"log": np.array([0.4, -0.2, 1.0, 0.3, 0.1, -0.1, 0.2, 0.0, 0.05]), "pow": np.array([0.4, -0.2, 1.0])}
rng = np.random.default_rng(20270114)
U = 3 * np.sin(np.arange(400) / 25.0) + rng.normal(0, 0.2, 400)
T = np.arange(1500) * 1e-3
YD = 4 * (1 - np.cos(2 * np.pi * T)) * (1 - T / 3)  # desired outputs before the sensor's offset


def direct_sim(m, u, dt, x0):
    """The output and final state by the compiled simulator and the model
    output, called as the toolbox's help says."""
    if isinstance(m, ct.LogCreepModel):
        X = ct.sim_log_creep(u.size + 1, dt, m.r, m.a, m.n_dec, m.tau, m.n_play, m.n_creep, x0, u)
        return ct.log_creep_output(X, u, m.w, m.c, m.n_dec) + m.offset, X[:, -1]
    X = ct.sim_pow_creep(u.size + 1, dt, m.r, m.b, m.p, m.n_play, x0, u)
    return ct.pow_creep_output(X, u, m.w) + m.offset, X[:, -1]


def direct_inv(m, yd, dt, x0, limits=()):
    y = yd - m.offset
    if isinstance(m, ct.LogCreepModel):
        f = ct.inv_log_creep_limited if limits else ct.inv_log_creep
        return f(y.size, dt, m.r, m.a, m.w, m.c, m.n_dec, m.tau, m.n_play, m.n_creep, x0, y, *limits)
    f = ct.inv_pow_creep_limited if limits else ct.inv_pow_creep
    return f(y.size, dt, m.r, m.w, m.b, m.p, m.n_play, x0, y, *limits)


def test_docstring_examples():
    finder = doctest.DocTestFinder()
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    tests = [t for t in finder.find(creeptoolbox._models) if t.examples]
    for test in tests:
        runner.run(test)
    assert len(tests) == 6 and runner.failures == 0


# ---- against the compiled functions ----


@pytest.mark.parametrize("family", MODELS)
@pytest.mark.parametrize("dt, moved", [(None, False), (2.5e-3, True), (4e-4, False)], ids=["model dt, at rest",
                                                                                          "another dt, moved",
                                                                                          "a shorter dt"])
def test_the_compiled_functions_bits(family, dt, moved):
    m = MODELS[family]
    step = m.dt if dt is None else dt
    start = MOVED[family] if moved else None
    x0 = MOVED[family] if moved else np.zeros(MOVED[family].size)
    y, state = ct.sim_creep(m, U, dt=dt, state=start)
    y_ref, state_ref = direct_sim(m, U, step, x0)
    assert bits(y) == bits(y_ref) and bits(state) == bits(state_ref)
    assert state.shape == (x0.size,)
    assert bits(ct.creep_state(m, U, dt=dt, state=start)) == bits(state_ref)
    yd = YD + m.offset
    u, s = ct.inv_creep(m, yd, dt=dt, state=start)
    u_ref, s_ref = direct_inv(m, yd, step, x0)
    assert bits(u) == bits(u_ref) and bits(s) == bits(s_ref)
    # Within a range the drive reaches: the limited compensator's bits.
    u, s = ct.inv_creep(m, yd, dt=dt, state=start, range=(0.0, 4.0))
    u_ref, s_ref = direct_inv(m, yd, step, x0, (0.0, 4.0))
    assert bits(u) == bits(u_ref) and bits(s) == bits(s_ref)
    assert u.max() == 4.0 and u.min() >= 0.0


# Each model method and the function it stands for, called with the same
# arguments (the methods' state and dt in their own order).
METHODS = {
    "simulate": (lambda m, x, state, dt: m.simulate(x, state, dt),
                 lambda m, x, state, dt: ct.sim_creep(m, x, dt, state)),
    "compensate": (lambda m, x, state, dt: m.compensate(x + m.offset, state, dt),
                   lambda m, x, state, dt: ct.inv_creep(m, x + m.offset, dt, state)),
    "compensate within a range": (
        lambda m, x, state, dt: m.compensate(x + m.offset, state, dt, u_range=(-1.0, 2.5)),
        lambda m, x, state, dt: ct.inv_creep(m, x + m.offset, dt, state, range=(-1.0, 2.5))),
    "state_after": (lambda m, x, state, dt: (m.state_after(x, state, dt),),
                    lambda m, x, state, dt: (ct.creep_state(m, x, dt, state),)),
    "a compensator, sample by sample": (
        lambda m, x, state, dt: compensate_each(m.compensator(dt, (-1.0, 2.5)), x + m.offset, state),
        lambda m, x, state, dt: ct.inv_creep(m, x + m.offset, dt, state, range=(-1.0, 2.5))),
    "a compensator into out_state": (
        lambda m, x, state, dt: compensate_each(m.compensator(dt), x + m.offset, state, in_place=True),
        lambda m, x, state, dt: ct.inv_creep(m, x + m.offset, dt, state)),
}


def compensate_each(compensator, yd, state, in_place=False):
    """The compensator called once per sample, each sample a float, the
    state passed on (or written over in place)."""
    u = np.empty(yd.size)
    state = np.zeros(compensator.state_length) if state is None and in_place else state
    state = None if state is None else np.array(state, dtype=np.float64)
    for k, value in enumerate(yd):
        if in_place:
            drive, returned = compensator(float(value), state, out_state=state)
            assert returned is state
        else:
            drive, state = compensator(float(value), state)
        u[k] = drive[0]
    return u, state


@pytest.mark.parametrize("family", MODEL_VARIANTS)
@pytest.mark.parametrize("method", METHODS)
@pytest.mark.parametrize("moved, dt", [(False, None), (True, 2.5e-3)], ids=["at rest, model dt", "moved, another dt"])
def test_the_methods_give_the_functions_bits(family, method, moved, dt):
    m = MODEL_VARIANTS[family]
    called, function = METHODS[method]
    state = MOVED[family[:3]] if moved else None
    samples = U[:150] if "compensator" in method else U
    got, expected = called(m, samples, state, dt), function(m, samples, state, dt)
    assert [bits(g) for g in got] == [bits(e) for e in expected]


@pytest.mark.parametrize("method, call, error, identifier, words", [
    ("simulate", lambda m: m.simulate(U.reshape(20, 20)), ct.ToolboxValueError, "MyToolbox:arg:shape",
     "Argument u must be a 1-D array of samples; it has shape (20, 20)."),
    ("compensate", lambda m: m.compensate(YD, state=np.zeros(8)), ct.ToolboxValueError, "MyToolbox:arg:length",
     "Argument state must hold the model's state_length = n_play + n_dec*n_creep = 9 elements; it holds 8."),
    ("compensate", lambda m: m.compensate(YD, u_range=(2.0, 1.0)), ct.ToolboxValueError, "MyToolbox:arg:value",
     "Argument u_range must be (u_min, u_max) with neither NaN"),
    ("state_after", lambda m: m.state_after(U, dt=0.05), ct.ToolboxValueError, "MyToolbox:arg:value",
     "Argument dt must be below 2*tau = 0.02 s"),
    ("compensator", lambda m: m.compensator()(np.ones((2, 2))), ct.ToolboxValueError, "MyToolbox:arg:shape",
     "Argument yd must be a 1-D array of samples"),
    ("compensator", lambda m: m.compensator()(YD, np.zeros(3)), ct.ToolboxValueError, "MyToolbox:arg:length",
     "Argument state must hold the model's state_length"),
    ("a field", lambda m: log_model(w=np.ones(3)).simulate(U), ct.ToolboxValueError, "MyToolbox:arg:length",
     "Field w of the model must hold n_play + 1 = 4 elements; it holds 3."),
], ids=lambda v: v if isinstance(v, str) and " " not in v else None)
def test_the_methods_name_their_arguments(method, call, error, identifier, words):
    with pytest.raises(error) as raised:
        call(MODELS["log"])
    assert raised.value.identifier == identifier and words in str(raised.value)


def test_a_compensator_keeps_the_model_it_was_made_from():
    m = log_model()
    compensator = m.compensator()
    u, _ = compensator(YD[:20] + m.offset)
    m.w = m.w * 2
    again, _ = compensator(YD[:20] + m.offset)
    assert bits(again) == bits(u) and bits(m.compensate(YD[:20] + m.offset)[0]) != bits(u)


@pytest.mark.parametrize("family", MODELS)
def test_compensating_from_a_history_and_simulating_gives_yd(family):
    # The round trip in the sensor's coordinates, from the state after a
    # history: yd comes back to rounding except at the few samples where
    # the one-pass first guess misses an operator that starts to move.
    m = MODELS[family]
    state = ct.creep_state(m, U)
    yd = YD + m.offset
    u, s = ct.inv_creep(m, yd, state=state)
    y, s_sim = ct.sim_creep(m, u, state=state)
    error = np.abs(y - yd)
    assert np.count_nonzero(error > 1e-12) <= 5 and error.max() < 5e-3
    np.testing.assert_allclose(s_sim, s, rtol=0, atol=1e-12)


def map_inverse(knots, slopes, g):
    # The y whose map value G(y) is g: G is 0 at the first knot and linear
    # between the knots with the segments' slopes.
    at_knots = np.concatenate([[0.0], np.cumsum(slopes[1:-1] * np.diff(knots))])
    y = np.interp(g, at_knots, knots)
    y[g < 0] = knots[0] + g[g < 0] / slopes[0]
    above = g > at_knots[-1]
    y[above] = knots[-1] + (g[above] - at_knots[-1]) / slopes[-1]
    return y


@pytest.mark.parametrize("family", MODELS)
def test_an_output_map_is_inverted_after_the_model_and_applied_before_the_compensator(family):
    plain = MODELS[family]
    g = ct.sim_creep(plain, U)[0]
    knots = g.min() + np.array([0.25, 0.5, 0.75]) * np.ptp(g)
    m = dataclasses.replace(plain, map_knots=knots, map_slopes=np.array([0.6, 1.3, 1.0, 0.4]),
                            offset=plain.offset - knots[0])
    y, s = ct.sim_creep(m, U)
    np.testing.assert_allclose(y, map_inverse(m.map_knots, m.map_slopes, g - knots[0]), rtol=0,
                               atol=1e-12 * np.abs(g).max())
    assert bits(s) == bits(ct.sim_creep(plain, U)[1])
    # Compensated from a history, the mapped model gives yd back.
    state = ct.creep_state(m, U)
    yd = YD + plain.offset
    u, _ = ct.inv_creep(m, yd, state=state)
    error = np.abs(ct.sim_creep(m, u, state=state)[0] - yd)
    assert np.count_nonzero(error > 1e-12) <= 5 and error.max() < 5e-3 / m.map_slopes.min()


CONTINUED = {
    "sim_creep": lambda m, x, state: ct.sim_creep(m, x, state=state),
    "inv_creep": lambda m, x, state: ct.inv_creep(m, x + m.offset, state=state),
    "inv_creep within a range": lambda m, x, state: ct.inv_creep(m, x + m.offset, state=state, range=(-1.0, 2.5)),
    "creep_state": lambda m, x, state: (np.zeros(0), ct.creep_state(m, x, state=state)),
}


@pytest.mark.parametrize("family", MODELS)
@pytest.mark.parametrize("call", CONTINUED)
def test_two_calls_give_the_bits_of_one(family, call):
    m, f = MODELS[family], CONTINUED[call]
    whole, end = f(m, U, MOVED[family])
    first, middle = f(m, U[:123], MOVED[family])
    second, end2 = f(m, U[123:], middle)
    assert bits(np.concatenate([first, second])) == bits(whole) and bits(end2) == bits(end)


@pytest.mark.parametrize("family", MODELS)
def test_the_offset_is_added_to_the_output_and_taken_from_yd(family):
    m = MODELS[family]
    zero = dataclasses.replace(m, offset=0.0)
    assert m.offset != 0
    y, s = ct.sim_creep(m, U, state=MOVED[family])
    y0, s0 = ct.sim_creep(zero, U, state=MOVED[family])
    assert bits(y) == bits(y0 + m.offset) and bits(s) == bits(s0)
    u, s = ct.inv_creep(m, YD, state=MOVED[family])
    u0, s0 = ct.inv_creep(zero, YD - m.offset, state=MOVED[family])
    assert bits(u) == bits(u0) and bits(s) == bits(s0)


@pytest.mark.parametrize("family", MODELS)
def test_a_range_never_reached_gives_the_unlimited_bits(family):
    m = MODELS[family]
    free = ct.inv_creep(m, YD + m.offset, state=MOVED[family])
    wide = ct.inv_creep(m, YD + m.offset, state=MOVED[family], range=(-np.inf, np.inf))
    assert bits(np.concatenate(free)) == bits(np.concatenate(wide))


@pytest.mark.parametrize("model", [
    log_model(r=np.zeros(0), n_play=0, w=np.array([2.0]), state_length=6),
    log_model(n_dec=0, state_length=3),
    pow_model(r=np.zeros(0), n_play=0, w=np.array([2.0])),
], ids=["log without play operators", "log without creep", "pow without play operators"])
def test_models_without_some_elements(model):
    rest = np.zeros(getattr(model, "state_length", model.n_play))
    y, s = ct.sim_creep(model, U)
    y_ref, s_ref = direct_sim(model, U, model.dt, rest)
    assert bits(y) == bits(y_ref) and bits(s) == bits(s_ref)
    u, s = ct.inv_creep(model, y, range=(-2.0, 2.0))
    u_ref, s_ref = direct_inv(model, y, model.dt, rest, (-2.0, 2.0))
    assert bits(u) == bits(u_ref) and bits(s) == bits(s_ref)


def test_no_samples():
    m = MODELS["log"]
    y, s = ct.sim_creep(m, [], state=MOVED["log"])
    assert y.shape == (0,) and bits(s) == bits(MOVED["log"])
    u, s = ct.inv_creep(m, np.zeros(0), state=MOVED["log"], range=(0, 1))
    assert u.shape == (0,) and bits(s) == bits(MOVED["log"])
    assert bits(ct.creep_state(m, [])) == bits(np.zeros(9))


@pytest.mark.parametrize("offset", [None, False])
def test_a_fitted_model_simulates_its_record(offset):
    dt = 1e-3
    t = np.arange(2000) * dt
    u = 10 * (1 - np.cos(2 * np.pi * t)) * (1 - t / 2)
    X = ct.sim_pow_creep(2001, dt, [2.0, 5.0], 4.0, 3.0, 2, [0.0, 0.0], u)
    y = ct.pow_creep_output(X, u, [0.1, 0.05, 0.02]) + 0.3
    m, report = ct.fit_pow_creep(u, y, dt, r=[2, 5], b=4, p=3, fit_drift=False, offset=offset)
    assert (m.offset == 0.0) if offset is False else abs(m.offset - 0.3) < 1e-12
    assert bits(ct.sim_creep(m, u)[0]) == bits(report.output)


# ---- argument errors ----

LOG, POW = MODELS["log"], MODELS["pow"]
# name: (call, error, identifier, words of the message)
REFUSED = {
    "not a model": (lambda: ct.sim_creep(vars(LOG), U), ct.ToolboxTypeError, "MyToolbox:arg:type",
                    "Argument 1 (model) must be a LogCreepModel or a PowCreepModel"),
    "w too short": (lambda: ct.inv_creep(log_model(w=np.ones(3)), YD), ct.ToolboxValueError, "MyToolbox:arg:length",
                    "Field w of argument 1 (model) must hold n_play + 1 = 4 elements; it holds 3."),
    "c not one per creep element": (lambda: ct.sim_creep(log_model(c=np.ones(3)), U), ct.ToolboxValueError,
                                    "MyToolbox:arg:length", "Field c of argument 1 (model) must hold n_creep = 2"),
    "r not one per operator": (lambda: ct.creep_state(pow_model(n_play=2), U), ct.ToolboxValueError,
                               "MyToolbox:arg:length", "Field r of argument 1 (model) must hold n_play = 2"),
    "state_length not the counts'": (lambda: ct.sim_creep(log_model(state_length=8), U), ct.ToolboxValueError,
                                     "MyToolbox:arg:value", "must be n_play + n_dec*n_creep = 3 + 3*2 = 9; got 8"),
    "a count not an integer": (lambda: ct.sim_creep(log_model(n_dec=2.5), U), ct.ToolboxValueError,
                               "MyToolbox:arg:value", "Field n_dec of argument 1 (model) must be a nonnegative"),
    "tau not positive": (lambda: ct.sim_creep(log_model(tau=0.0), U), ct.ToolboxValueError, "MyToolbox:arg:value",
                         "Field tau of argument 1 (model) must be positive and finite"),
    "the model's dt NaN": (lambda: ct.sim_creep(pow_model(dt=np.nan), U, dt=1e-3), ct.ToolboxValueError,
                           "MyToolbox:arg:value", "Field dt of argument 1 (model) must be positive and finite"),
    "an offset of Inf": (lambda: ct.inv_creep(pow_model(offset=np.inf), YD), ct.ToolboxValueError,
                         "MyToolbox:arg:value", "Field offset of argument 1 (model) must be finite"),
    "u a matrix": (lambda: ct.sim_creep(LOG, U.reshape(20, 20)), ct.ToolboxValueError, "MyToolbox:arg:shape",
                   "Argument 2 (u) must be a 1-D array of samples; it has shape (20, 20)."),
    "u complex": (lambda: ct.sim_creep(POW, U + 0j), ct.ToolboxTypeError, "MyToolbox:arg:type",
                  "Argument 2 (u) must be a dense array of real numbers"),
    "yd a scalar": (lambda: ct.inv_creep(POW, 1.0), ct.ToolboxValueError, "MyToolbox:arg:shape",
                    "Argument 2 (yd) must be a 1-D array of samples; it has shape ()."),
    "u_history a column": (lambda: ct.creep_state(POW, U[:, None]), ct.ToolboxValueError, "MyToolbox:arg:shape",
                           "Argument 2 (u_history) must be a 1-D array"),
    "dt zero": (lambda: ct.sim_creep(POW, U, dt=0), ct.ToolboxValueError, "MyToolbox:arg:value",
                "Argument 3 (dt) must be positive and finite (the step in seconds); got 0."),
    "dt two numbers": (lambda: ct.inv_creep(POW, YD, dt=[1e-3, 2e-3]), ct.ToolboxValueError, "MyToolbox:arg:value",
                       "Argument 3 (dt) must be a number"),
    "dt a string": (lambda: ct.creep_state(POW, U, dt="1e-3"), ct.ToolboxTypeError, "MyToolbox:arg:type",
                    "Argument 3 (dt) must be a dense array of real numbers"),
    "dt where decade 0 diverges": (lambda: ct.inv_creep(LOG, YD, dt=0.02), ct.ToolboxValueError,
                                   "MyToolbox:arg:value", "Argument 3 (dt) must be below 2*tau = 0.02 s"),
    "state too short": (lambda: ct.sim_creep(LOG, U, state=np.zeros(8)), ct.ToolboxValueError,
                        "MyToolbox:arg:length",
                        "Argument 4 (state) must hold the model's state_length = n_play + n_dec*n_creep = 9 "
                        "elements; it holds 8."),
    "state too long": (lambda: ct.inv_creep(POW, YD, state=np.zeros(4)), ct.ToolboxValueError,
                       "MyToolbox:arg:length", "Argument 4 (state) must hold the model's n_play = 3 elements"),
    "range of one number": (lambda: ct.inv_creep(LOG, YD, range=5.0), ct.ToolboxValueError, "MyToolbox:arg:length",
                            "Argument 5 (range) must be (u_min, u_max), two numbers in input units; got 5."),
    "range reversed": (lambda: ct.inv_creep(POW, YD, range=(2.0, 1.0)), ct.ToolboxValueError,
                       "MyToolbox:arg:value", "Argument 5 (range) must be (u_min, u_max) with neither NaN and "
                                              "u_min <= u_max; got [2 1]."),
    "range with NaN": (lambda: ct.inv_creep(LOG, YD, range=(np.nan, 1.0)), ct.ToolboxValueError,
                       "MyToolbox:arg:value", "with neither NaN"),
}


@pytest.mark.parametrize("name", REFUSED)
def test_refused_arguments(name):
    call, error, identifier, words = REFUSED[name]
    kept = {key: np.copy(v) for key, v in vars(LOG).items()}
    with pytest.raises(error) as raised:
        call()
    assert raised.value.identifier == identifier and words in str(raised.value)
    assert all(v == kept[key] if isinstance(v, str) else bits(np.atleast_1d(v)) == bits(np.atleast_1d(kept[key]))
               for key, v in vars(LOG).items())


def test_a_refused_call_changes_no_argument():
    state, yd = MOVED["log"].copy(), YD.copy()
    with pytest.raises(ct.ToolboxValueError):
        ct.inv_creep(LOG, yd, state=state, range=(1.0, 0.0))
    assert bits(state) == bits(MOVED["log"]) and bits(yd) == bits(YD)


# ---- model files ----

EXACT = [0.1, 1 / 3, 1e-300, 5e-324, -0.0, 1.7976931348623157e308, -2.5e-310]
FILE_MODELS = {
    "log": log_model(dt=0.1, r=np.array([1 / 3, 1e-300, 5e-324]), a=np.array([-0.0]), n_dec=4, tau=1 / 3,
                     n_creep=1, state_length=7, w=np.array(EXACT[:4]), c=np.array([-2.5e-310]), offset=-0.0),
    "log, no operators, no creep elements": log_model(r=np.zeros(0), a=np.zeros(0), n_play=0, n_creep=0,
                                                      state_length=0, w=np.array([0.1]), c=np.zeros(0)),
    "pow": pow_model(dt=5e-324, r=np.array(EXACT[:3]), w=np.array([1.7976931348623157e308, 0.1, -0.0, 1 / 3]),
                     b=1e-300, p=1 / 3, offset=0.1),
    "pow, one operator": pow_model(r=np.array([0.1]), n_play=1, w=np.array([1 / 3, 5e-324]), offset=-0.0),
    "pow, an output map": pow_model(map_knots=np.array([-1 / 3, 0.5, 2.0]), map_slopes=np.array([0.1, 1.0, 1 / 3, 0.0])),
}


def same_model(got, expected):
    assert type(got) is type(expected)
    for f in dataclasses.fields(expected):
        a, b = getattr(got, f.name), getattr(expected, f.name)
        if isinstance(b, np.ndarray):
            assert isinstance(a, np.ndarray) and a.dtype == np.float64 and a.shape == b.shape, f.name
        else:
            assert type(a) is type(b), f.name
        assert (a == b) if isinstance(b, str) else bits(np.atleast_1d(a)) == bits(np.atleast_1d(b)), f.name


@pytest.mark.parametrize("name", FILE_MODELS)
@pytest.mark.parametrize("target", ["str", "pathlib.Path", "open file", "to_json"])
def test_saved_models_load_to_the_bit(name, target, tmp_path):
    model = FILE_MODELS[name]
    path = tmp_path / "model.json"
    if target == "to_json":
        path.write_text(model.to_json())
        loaded = type(model).from_json(path.read_text())
        assert loaded == model
        same_model(ct.load_creep_model(path), model)
    elif target == "open file":
        with open(path, "w") as out:
            assert ct.save_creep_model(model, out) is None
        with open(path) as source:
            loaded = ct.load_creep_model(source)
    else:
        file = str(path) if target == "str" else path
        ct.save_creep_model(model, file)
        loaded = ct.load_creep_model(file)
    same_model(loaded, model)
    data = json.loads(path.read_text())
    assert data["format"] == "creep-model" and data["version"] == 1 and data["family"] == name[:3]
    assert all(isinstance(data[key], list) for key in ("r", "w") + (("a", "c") if name[:3] == "log" else ()))
    if name[:3] == "log":
        assert data["nDec"] == model.n_dec and isinstance(data["nDec"], int)
        assert set(data) == {"format", "version", "family", "dt", "r", "a", "nDec", "tau", "w", "c", "offset",
                             "mapKnots", "mapSlopes"}
    else:
        assert set(data) == {"format", "version", "family", "dt", "r", "w", "b", "p", "offset", "mapKnots",
                             "mapSlopes"}


@pytest.mark.parametrize("call, error, words", [
    (lambda: ct.PowCreepModel.from_json(LOG.to_json()), ct.ToolboxValueError,
     "The JSON text holds a LogCreepModel, not a PowCreepModel."),
    (lambda: ct.LogCreepModel.from_json(b"{}"), ct.ToolboxTypeError, "Argument text must be a str"),
    (lambda: ct.LogCreepModel.from_json("{"), ct.ToolboxValueError, "(the JSON text given) is not a creep model"),
    (lambda: log_model(w=np.array([0.8, np.inf, 0.2, 0.1])).to_json(), ct.ToolboxValueError,
     "Field w of the model must be finite to be saved"),
])
def test_json_texts_of_the_wrong_kind_are_refused(call, error, words):
    with pytest.raises(error) as raised:
        call()
    assert words in str(raised.value)


def test_a_saved_file_replaces_the_old_one(tmp_path):
    path = tmp_path / "model.json"
    ct.save_creep_model(FILE_MODELS["log"], path)
    ct.save_creep_model(FILE_MODELS["pow, one operator"], path)
    same_model(ct.load_creep_model(path), FILE_MODELS["pow, one operator"])


@pytest.mark.parametrize("model, words", [
    (log_model(w=np.array([0.8, np.nan, 0.2, 0.1])), "Field w of argument 1 (model) must be finite to be saved "
                                                     "(a model file holds no NaN or Inf); it holds nan (element 1)."),
    (pow_model(p=np.inf), "Field p of argument 1 (model) must be finite to be saved"),
    (log_model(c=np.array([0.1, -np.inf])), "Field c of argument 1 (model) must be finite to be saved"),
    (log_model(a=np.ones(1)), "Field a of argument 1 (model) must hold n_creep = 2 elements"),
])
def test_a_model_that_cannot_be_saved_writes_nothing(model, words, tmp_path):
    path = tmp_path / "model.json"
    path.write_text("old")
    with pytest.raises(ct.ToolboxValueError) as raised:
        ct.save_creep_model(model, path)
    assert words in str(raised.value) and path.read_text() == "old"


LOG_TEXT = {"format": "creep-model", "version": 1, "family": "log", "dt": 0.001, "r": [0.5, 1.5], "a": [0.0],
            "nDec": 2, "tau": 0.01, "w": [0.8, 0.3, 0.2], "c": [0.05], "offset": 0.25}


def changed(**changes):
    data = dict(LOG_TEXT)
    for key, value in changes.items():
        if value is None:
            del data[key]
        else:
            data[key] = value
    return json.dumps(data)


# name: (text, words of the message after the file's name)
BAD_FILES = {
    "not JSON": ('{"format": "creep-model",', "it is not JSON text (Expecting property name"),
    "empty": ("", "it is not JSON text"),
    "an array": ("[1, 2]", "it holds a JSON list, not one object"),
    "no format": (changed(format=None), '"format" must be "creep-model"; it is missing'),
    "another format": (changed(format="model"), '"format" must be "creep-model"; it is "model"'),
    "version 2": (changed(version=2), '"version" must be 1; it is 2'),
    "version as text": (changed(version="1"), '"version" must be 1; it is "1"'),
    "no family": (changed(family=None), '"family" must be "log" or "pow"; it is missing'),
    "another family": (changed(family="Log"), '"family" must be "log" or "pow"; it is "Log"'),
    "a key missing": (changed(tau=None), 'the key "tau" is missing, which a log-creep model needs'),
    "a key of the other family": (changed(b=0.5), 'the key "b" is not one of a log-creep model\'s'),
    "pow without p": (json.dumps({"format": "creep-model", "version": 1, "family": "pow", "dt": 0.001, "r": [],
                                  "w": [1.0], "b": 0.5, "offset": 0}),
                      'the key "p" is missing, which a power-creep model needs'),
    "a key twice": (changed()[:-1] + ', "dt": 0.002}', 'the key "dt" appears more than once'),
    "a number for an array": (changed(a=0.0), '"a" must be an array of numbers (also of one element); it is 0.0'),
    "text in an array": (changed(r=[0.5, "1.5"]), '"r[1]" must be a finite number; it is "1.5"'),
    "NaN": (changed().replace('"tau": 0.01', '"tau": NaN'), "it holds NaN, which is no JSON number"),
    "Infinity in an array": (changed().replace("[0.05]", "[-Infinity]"), "it holds -Infinity"),
    "a number beyond double's range": (changed().replace('"offset": 0.25', '"offset": 1e999'),
                                       '"offset" must be a finite number; it is Infinity'),
    "an integer beyond double's range": (changed().replace('"offset": 0.25', '"offset": 1' + "0" * 400),
                                         '"offset" must be a finite number'),
    "true for a number": (changed(dt=True), '"dt" must be a finite number; it is true'),
    "nDec not an integer": (changed(nDec=2.5), '"nDec" must be a nonnegative integer; it is 2.5'),
    "nDec negative": (changed(nDec=-1), '"nDec" must be a nonnegative integer; it is -1'),
    "dt zero": (changed(dt=0), '"dt" must be positive (seconds); it is 0.0'),
    "tau negative": (changed(tau=-0.01), '"tau" must be positive (seconds); it is -0.01'),
    "w one short": (changed(w=[0.8, 0.3]), '"w" must hold one element more than "r"'),
    "c longer than a": (changed(c=[0.05, 0.01]), '"c" must hold as many elements as "a"'),
    "not UTF-8": (b'{"format": "creep-model\xff"}', "it is not UTF-8 text"),
}


@pytest.mark.parametrize("name", BAD_FILES)
def test_bad_files_are_refused(name, tmp_path):
    text, words = BAD_FILES[name]
    path = tmp_path / "bad.json"
    path.write_bytes(text if isinstance(text, bytes) else text.encode())
    with pytest.raises(ct.ToolboxValueError) as raised:
        ct.load_creep_model(path)
    assert raised.value.identifier == "MyToolbox:model:format"
    assert str(raised.value).startswith("Model file '%s' is not a creep model file of version 1: " % path)
    assert words in str(raised.value)


def test_good_variants_load():
    # Integers for numbers, an integral nDec written as a float, any key
    # order and layout: the same model.
    expected = ct.load_creep_model(io.StringIO(changed()))
    variant = '{"offset":0.25,"c":[0.05],"w":[0.8,0.3,0.2],"tau":0.01,"nDec":2.0,"a":[0],"r":[0.5,1.5],' \
              '"dt":1e-3,"family":"log","version":1.0,"format":"creep-model"}'
    same_model(ct.load_creep_model(io.StringIO(variant)), expected)
    assert expected.n_play == 2 and expected.n_creep == 1 and expected.state_length == 4 and expected.n_dec == 2


def test_file_errors(tmp_path):
    missing = tmp_path / "none.json"
    with pytest.raises(ct.ToolboxValueError) as raised:
        ct.load_creep_model(missing)
    assert raised.value.identifier == "MyToolbox:model:file"
    assert str(raised.value) == "Model file '%s': no such file." % missing
    with pytest.raises(ct.ToolboxValueError) as raised:
        ct.load_creep_model(tmp_path)
    assert raised.value.identifier == "MyToolbox:model:file" and "cannot be read" in str(raised.value)
    with pytest.raises(ct.ToolboxValueError) as raised:
        ct.save_creep_model(LOG, tmp_path / "no folder" / "m.json")
    assert raised.value.identifier == "MyToolbox:model:file" and "cannot be written" in str(raised.value)
    assert not (tmp_path / "no folder").exists()
    # A stream without a name is named as such.
    with pytest.raises(ct.ToolboxValueError, match=r"^Model file \(the open file given\) is not"):
        ct.load_creep_model(io.StringIO("{}"))


@pytest.mark.parametrize("call, words", [
    (lambda path: ct.save_creep_model(LOG, 3), "Argument 2 (file) must be a path (str or os.PathLike) or a file "
                                               "open for writing in text mode; it is a int."),
    (lambda path: ct.save_creep_model(LOG, open(path, "wb")), "Argument 2 (file) must be a path"),
    (lambda path: ct.load_creep_model(None), "Argument 1 (file) must be a path (str or os.PathLike) or a file open "
                                             "for reading in text mode; it is a NoneType."),
    (lambda path: ct.load_creep_model(io.BytesIO(b"{}")), "Argument 1 (file) must be a path"),
    (lambda path: ct.save_creep_model({"family": "log"}, path), "Argument 1 (model) must be a LogCreepModel"),
])
def test_file_arguments_of_another_kind(call, words, tmp_path):
    with pytest.raises(ct.ToolboxTypeError) as raised:
        call(tmp_path / "m.json")
    assert raised.value.identifier == "MyToolbox:arg:type" and words in str(raised.value)


# ---- files shared with Octave ----


def octave_fields(family):
    return ["dt", "r", "w", "offset"] + (["a", "nDec", "tau", "c", "nPlay", "nCreep"] if family == "log"
                                         else ["b", "p", "nPlay"])


def test_files_shared_with_octave(build_dir, tmp_path):
    if not (SOURCE_TOOLBOX / "loadCreepModel.m").exists():
        pytest.skip("toolbox/loadCreepModel.m is not there yet")
    command = os.environ.get("CREEPTOOLBOX_OCTAVE") or shutil.which("octave-cli")
    if not command:
        pytest.skip("no Octave")
    toolbox = build_dir / "toolbox"
    if not (toolbox / "loadCreepModel.m").exists():
        toolbox = SOURCE_TOOLBOX
    lines = ["addpath('%s');" % toolbox,
             "function emit(name, key, v), fprintf('%s\\t%s', name, key); fprintf(' %.17g', v); fprintf('\\n'); end"]
    for k, (name, model) in enumerate(FILE_MODELS.items()):
        ct.save_creep_model(model, tmp_path / ("%d.py.json" % k))
        lines.append("m = loadCreepModel('%s/%d.py.json');" % (tmp_path, k))
        lines += ["emit('%s', '%s', m.%s);" % (name, field, field) for field in octave_fields(name[:3])]
        lines.append("saveCreepModel(m, '%s/%d.m.json');" % (tmp_path, k))
    script = tmp_path / "shared.m"
    script.write_text("\n".join(["1;"] + lines) + "\n")
    out = subprocess.run([command, "--norc", "--no-history", "--quiet", "--no-window-system", str(script)],
                         capture_output=True, text=True, check=True).stdout
    seen = {}
    for line in out.splitlines():
        name, rest = line.split("\t")
        key, _, values = rest.partition(" ")
        seen.setdefault(name, {})[key] = np.array([float(v) for v in values.split()])
    for k, (name, model) in enumerate(FILE_MODELS.items()):
        # Python's file read by Octave, and Octave's file read by Python.
        for field in octave_fields(name[:3]):
            python_name = {"nDec": "n_dec", "nPlay": "n_play", "nCreep": "n_creep"}.get(field, field)
            assert bits(seen[name][field]) == bits(np.atleast_1d(getattr(model, python_name))), (name, field)
        same_model(ct.load_creep_model(tmp_path / ("%d.m.json" % k)), model)
