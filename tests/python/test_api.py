"""The Python side of the compiled functions: the examples of their
docstrings, arrays of any layout and of the dtypes converted, the state
returned or written into out_state (and nowhere else), and the errors of
what only Python can pass. What the modules compute is the case runner's
cases (test_cases.py)."""
import doctest
import pickle

import numpy as np
import pytest

import creeptoolbox as ct
import creeptoolbox._core
import creeptoolbox._fits
import creeptoolbox._simplexfit
import creeptoolbox._simplexmap
from conftest import bits


@pytest.mark.parametrize("module", [creeptoolbox._core, creeptoolbox._fits, creeptoolbox._simplexfit,
                                    creeptoolbox._simplexmap])
def test_docstring_examples(module):
    finder = doctest.DocTestFinder()
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    tests = [t for t in finder.find(module) if t.examples]
    for test in tests:
        runner.run(test)
    assert tests and runner.failures == 0


def test_every_function_documented_with_units_and_an_example():
    for name in ct.__all__:
        function = getattr(ct, name)
        if callable(function) and not isinstance(function, type):
            assert "Example" in function.__doc__ and ">>>" in function.__doc__, name
            assert "units" in function.__doc__, name


# A log-creep and a power-creep model with every kind of element, and a
# grid of three dimensions with two outputs, on seeded random data.
rng = np.random.default_rng(20261227)
LOG = dict(dt=1e-3, r=[0.0, 0.4, 1.1], a=[0.0, 0.25], w=[0.8, 0.3, 0.2, 0.1], c=[0.05, 0.03], n_dec=3, tau=0.01,
           n_play=3, n_creep=2)
POW = dict(dt=1e-3, r=[0.2, 0.5, 1.0, 2.0], w=[0.7, 0.2, 0.15, 0.1, 0.05], b=0.4, p=3.0, n_play=4)
U = 2 * np.sin(np.arange(200) / 15.0) + rng.normal(0, 0.1, 200)


def simulate_log(x0, u):
    m = LOG
    return ct.sim_log_creep(np.size(u) + 1, m["dt"], m["r"], m["a"], m["n_dec"], m["tau"], m["n_play"], m["n_creep"],
                            x0, u)


def compensate_log(state, y, **kw):
    m = LOG
    return ct.inv_log_creep(len(y), m["dt"], m["r"], m["a"], m["w"], m["c"], m["n_dec"], m["tau"], m["n_play"],
                            m["n_creep"], state, y, **kw)


def compensate_log_within(state, y, **kw):
    m = LOG
    return ct.inv_log_creep_limited(len(y), m["dt"], m["r"], m["a"], m["w"], m["c"], m["n_dec"], m["tau"],
                                    m["n_play"], m["n_creep"], state, y, -1.5, 1.5, **kw)


def compensate_pow(z, y, **kw):
    m = POW
    return ct.inv_pow_creep(len(y), m["dt"], m["r"], m["w"], m["b"], m["p"], m["n_play"], z, y, **kw)


def compensate_pow_within(z, y, **kw):
    m = POW
    return ct.inv_pow_creep_limited(len(y), m["dt"], m["r"], m["w"], m["b"], m["p"], m["n_play"], z, y, -1.5, 1.5,
                                    **kw)


COMPENSATORS = [(compensate_log, 9), (compensate_log_within, 9), (compensate_pow, 4), (compensate_pow_within, 4)]


def grid_problem():
    breakpoints = np.array([[0.0, 0.5, 1.0, 2.0], [0.0, 1.0, 3.0, np.nan], [-1.0, 0.0, 1.0, np.nan]])
    counts = np.array([3, 2, 2])
    values = rng.uniform(-1, 1, (4 * 3 * 3, 2))
    points = rng.uniform([0, 0, -1], [2, 3, 1], (50, 3))
    return breakpoints, counts, values, [0, 0, -1], [2, 3, 1], points


def layouts(a):
    """The same values as a C-ordered array, a Fortran-ordered one, a strided
    view, a big-endian copy and a misaligned copy."""
    a = np.asarray(a, dtype=np.float64)
    strided = np.repeat(a, 2, axis=-1)[..., ::2]
    misaligned = np.frombuffer(b"\0" + a.tobytes(order="C"), dtype=np.float64, offset=1).reshape(a.shape)
    return [np.ascontiguousarray(a), np.asfortranarray(a), strided, a.astype(">f8"), misaligned]


def test_simplex_interp_takes_any_layout():
    B, N, V, L, Up, points = grid_problem()
    expected = bits(ct.simplex_interp(B, N, V, L, Up, points.T))
    for variant in zip(layouts(B), layouts(V), layouts(points.T)):
        b, v, x = variant
        assert bits(ct.simplex_interp(b, N, v, L, Up, x)) == expected
    # Integer breakpoints and counts of any integer dtype are converted.
    integral = np.array([[0, 1, 2], [0, 2, 4]])
    x = np.array([[0.5, 1.5], [1.0, 3.0]])
    assert bits(ct.simplex_interp(integral, np.array([2, 2], dtype=np.uint8), np.arange(9), [0, 0], [2, 4], x)) == \
        bits(ct.simplex_interp(integral.astype(float), [2.0, 2.0], np.arange(9.0), [0, 0], [2, 4], x))


def test_simplex_interp_results():
    B, N, V, L, Up, points = grid_problem()
    y = ct.simplex_interp(B, N, V, L, Up, points.T)
    assert y.shape == (2, 50) and y.dtype == np.float64 and y.flags.f_contiguous
    # One output given as a 1-D column of vertex values, one point as a column.
    one = ct.simplex_interp(B, N, V[:, 0], L, Up, points[:1].T)
    assert one.shape == (1, 1) and bits(one) == bits(y[:1, :1])


def test_simplex_weights_give_simplex_interp():
    B, N, V, L, Up, points = grid_problem()
    points[3] = [5.0, 0.0, 0.0]  # out of domain
    vertices, weights = ct.simplex_weights(B, N, L, Up, points.T)
    assert vertices.shape == weights.shape == (4, 50) and vertices.dtype == np.int64
    assert (vertices[:, 3] == -1).all() and np.isnan(weights[:, 3]).all()
    inside = vertices[0] >= 0
    y = np.zeros((2, 50))
    for k in range(4):
        nonzero = inside & (weights[k] != 0)
        y[:, nonzero] = y[:, nonzero] + weights[k, nonzero] * V[vertices[k, nonzero]].T
    expected = ct.simplex_interp(B, N, V, L, Up, points.T)
    assert bits(y[:, inside]) == bits(expected[:, inside]) and (expected[:, ~inside] == 1e99).all()


def test_simulators_take_any_layout_and_dtype():
    x0 = rng.uniform(-1, 1, 9)
    expected = bits(simulate_log(x0, U))
    for x, u in zip(layouts(x0), layouts(U)):
        assert bits(simulate_log(x, u)) == expected
    # The flat sequence of a 2-D array in C order.
    assert bits(simulate_log(x0.reshape(3, 3), U.reshape(20, 10))) == expected
    counts = (np.int64(201), np.float32(1e-3))
    result = ct.sim_log_creep(counts[0], counts[1], np.array([0, 1], dtype=np.int16), [0], 2, 0.01, 2, 1,
                              np.zeros(4, dtype=np.float32), np.arange(200) % 7)
    same = ct.sim_log_creep(201, float(np.float32(1e-3)), [0.0, 1.0], [0.0], 2, 0.01, 2, 1, np.zeros(4),
                            (np.arange(200) % 7).astype(float))
    assert bits(result) == bits(same)
    X = simulate_log(x0, U)
    assert X.shape == (9, 201) and X.flags.f_contiguous


@pytest.mark.parametrize("compensate, length", COMPENSATORS)
def test_compensators_return_the_state_and_write_no_argument(compensate, length):
    state = rng.uniform(-1, 1, length)
    given = state.copy()
    y = 0.5 * U
    u, new = compensate(state, y)
    assert bits(state) == bits(given) and u.shape == (200,) and new.shape == (length,)
    # Two calls continue where the first stopped: the same bits as one.
    u1, s1 = compensate(state, y[:77])
    u2, s2 = compensate(s1, y[77:])
    assert bits(np.concatenate([u1, u2])) == bits(u) and bits(s2) == bits(new)
    # The new state in the state argument's shape, its layout aside.
    u3, s3 = compensate(np.asfortranarray(state.reshape(length, 1)), y)
    assert s3.shape == (length, 1) and bits(u3) == bits(u) and bits(s3) == bits(new)


@pytest.mark.parametrize("compensate, length", COMPENSATORS)
def test_out_state_receives_the_new_state(compensate, length):
    state = rng.uniform(-1, 1, length)
    y = 0.5 * U
    u, new = compensate(state, y)
    # Another array, the state array itself, and a view overlapping it.
    out = np.full(length, np.nan)
    got_u, got = compensate(state, y, out_state=out)
    assert got is out and bits(out) == bits(new) and bits(got_u) == bits(u)
    in_place = state.copy()
    assert compensate(in_place, y, out_state=in_place)[1] is in_place and bits(in_place) == bits(new)
    buffer = np.concatenate([state, [7.0]])
    compensate(buffer[:length], y, out_state=buffer[1:])
    assert bits(buffer[1:]) == bits(new) and buffer[0] == state[0]
    # out_state sharing memory with the desired outputs: they are read as
    # they were given.
    shared = np.concatenate([state, y])
    got_u, got = compensate(state, shared[length:], out_state=shared[:length])
    assert bits(got_u) == bits(u) and bits(got) == bits(new)
    shared = np.concatenate([y, [0.0] * length])
    got_u, got = compensate(state, shared[:200], out_state=shared[200 - length // 2:200 - length // 2 + length])
    assert bits(got_u) == bits(u) and bits(got) == bits(new)
    # Per-sample compensation in place, as a controller would step it.
    stepped = state.copy()
    for i in range(len(y)):
        assert bits(compensate(stepped, y[i:i + 1], out_state=stepped)[0]) == bits(u[i:i + 1])
    assert bits(stepped) == bits(new)


@pytest.mark.parametrize("out, error, identifier", [
    ([0.0] * 9, ct.ToolboxTypeError, "MyToolbox:arg:type"),
    (np.zeros(9, dtype=np.float32), ct.ToolboxTypeError, "MyToolbox:arg:type"),
    (np.zeros(18)[::2], ct.ToolboxTypeError, "MyToolbox:arg:type"),
    (np.zeros(9).astype(">f8"), ct.ToolboxTypeError, "MyToolbox:arg:type"),
    (np.zeros(9), ct.ToolboxValueError, None),  # read-only below
    (np.zeros(8), ct.ToolboxValueError, "MyToolbox:arg:length"),
])
def test_out_state_refused(out, error, identifier):
    if identifier is None:
        out.flags.writeable = False
        error, identifier = ct.ToolboxTypeError, "MyToolbox:arg:type"
    with pytest.raises(error) as raised:
        compensate_log(np.zeros(9), [1.0], out_state=out)
    assert raised.value.identifier == identifier and "out_state" in str(raised.value)


def test_a_refused_call_writes_no_out_state():
    # A state too short for the model (the module's length check), then
    # limits the wrong way round.
    out = np.full(5, 3.0)
    with pytest.raises(ct.ToolboxValueError, match="state"):
        compensate_log(np.zeros(5), [1.0], out_state=out)
    assert (out == 3.0).all()
    out = np.full(9, 3.0)
    with pytest.raises(ct.ToolboxValueError, match="u_max"):
        ct.inv_log_creep_limited(1, 1e-3, LOG["r"], LOG["a"], LOG["w"], LOG["c"], 3, 0.01, 3, 2, np.zeros(9), [1.0],
                                 2.0, 1.0, out_state=out)
    assert (out == 3.0).all()


@pytest.mark.parametrize("value, what", [
    (np.array([True, False]), "of dtype bool"),
    (np.array([1.0], dtype=np.longdouble), "of dtype float128"),
    (np.array([1 + 2j]), "complex (dtype complex128)"),
    (np.array(["1"]), "of dtype <U1"),
    ([1.0, None], "of dtype object"),
    (None, "of dtype object"),
    ([[1.0], [1.0, 2.0]], "a list, which is not an array of numbers"),  # ragged: no array
])
def test_arrays_of_other_kinds_are_refused(value, what):
    with pytest.raises(ct.ToolboxTypeError) as raised:
        ct.sim_pow_creep(3, 0.1, value, 0.5, 2.0, 2, [0.0, 0.0], [1.0, 2.0])
    assert str(raised.value) == (
        "Argument 3 (r) must be a dense array of real numbers (float64, or an integer or float dtype converted to "
        "float64); it is %s." % what)
    assert isinstance(raised.value, TypeError) and raised.value.identifier == "MyToolbox:arg:type"


@pytest.mark.parametrize("given", [
    [0.5, 1.5], (0.5, 1.5), [1, 2], [1, 2.5], [2**53, -2**53], [2**53 + 1, 3], [2**64, 1],
    [np.float64(0.5), 1.5], [[0.5], [1.5]], [True, 2],
])
def test_lists_give_the_bits_of_their_arrays(given):
    # A list or tuple of numbers is the array NumPy makes of it, whichever
    # way it is converted: thresholds, a state and its result's shape.
    def call(r, z):
        try:
            return ct.inv_pow_creep(3, 0.1, r, [1.0, 0.5, 0.25], 0.5, 2.0, 2, z, [1.0, 2.0, 3.0])
        except (ct.ToolboxTypeError, ct.ToolboxValueError) as e:
            return type(e), str(e)

    ours, numpy = call(given, given), call(np.asarray(given), np.asarray(given))
    if isinstance(numpy[0], type) or isinstance(ours[0], type):
        assert ours == numpy
    else:
        assert [bits(x) for x in ours] == [bits(x) for x in numpy] and ours[1].shape == numpy[1].shape


def test_sparse_matrices_are_refused():
    import scipy.sparse

    with pytest.raises(ct.ToolboxTypeError, match="it is a sparse matrix"):
        ct.simplex_interp(scipy.sparse.eye(2).tocsr(), [1, 1], [0.0, 1.0, 2.0, 4.0], [0, 0], [1, 1], [[0.5], [0.5]])


@pytest.mark.parametrize("value, what", [
    ("2", "a str"), (None, "None"), ([1.0, 2.0], "an array of 2 elements"), (1j, "complex"),
    (np.bool_(True), "a numpy.bool_"), ([[1.0], [1.0, 2.0]], "a list"),
])
def test_numbers_must_be_real(value, what):
    with pytest.raises(ct.ToolboxTypeError) as raised:
        ct.sim_pow_creep(value, 0.1, [1.0], 0.5, 2.0, 1, [0.0], [1.0])
    assert str(raised.value) == ("Argument 1 (n_samples) must be a real number (an int, a float or an array of one "
                                 "element); it is %s." % what)


def test_numbers_of_any_real_kind():
    expected = bits(ct.sim_pow_creep(3, 0.1, [1.0], 0.5, 2.0, 1, [0.0], [1.0, 2.0]))
    for n in (3, 3.9, np.int8(3), np.uint64(3), np.array([3.0]), [[3]], True + 2):
        assert bits(ct.sim_pow_creep(n, 0.1, [1.0], 0.5, 2.0, 1, [0.0], [1.0, 2.0])) == expected
    # An integer beyond double's range is an infinite count, as MATLAB
    # would hold it.
    with pytest.raises(ct.ToolboxValueError, match="got inf"):
        ct.sim_pow_creep(10**400, 0.1, [1.0], 0.5, 2.0, 1, [0.0], [1.0, 2.0])


def test_keyword_arguments():
    by_position = ct.inv_pow_creep(2, 0.1, [1.0], [1.0, 1.0], 0.0, 2.0, 1, [0.0], [3.0, 5.0])
    by_keyword = ct.inv_pow_creep(y=[3.0, 5.0], z=[0.0], n_play=1, p=2.0, b=0.0, w=[1.0, 1.0], r=[1.0], dt=0.1,
                                  n_samples=2)
    assert bits(np.concatenate(by_position)) == bits(np.concatenate(by_keyword))
    # A keyword spelled by a string made at run time, not the interned name.
    name = "".join(["n_", "samples"])
    assert bits(np.concatenate(ct.inv_pow_creep(**{name: 2}, dt=0.1, r=[1.0], w=[1.0, 1.0], b=0.0, p=2.0, n_play=1,
                                                z=[0.0], y=[3.0, 5.0]))) == bits(np.concatenate(by_position))


INV_POW = (2, 0.1, [1.0], [1.0, 1.0], 0.0, 2.0, 1, [0.0], [3.0, 5.0])


@pytest.mark.parametrize("args, keywords, message", [
    (INV_POW + (None,), {}, r"inv_pow_creep\(\) takes 9 positional arguments but 10 were given"),  # out_state
    (INV_POW, {"outstate": None}, r"inv_pow_creep\(\) got an unexpected keyword argument 'outstate'"),
    (INV_POW, {"y": [1.0]}, r"inv_pow_creep\(\) got multiple values for argument 'y'"),
    (INV_POW[:7], {"y": [1.0]}, r"inv_pow_creep\(\) missing required argument 'z' \(pos 8\)"),
    ((), {}, r"inv_pow_creep\(\) missing required argument 'n_samples' \(pos 1\)"),
])
def test_a_call_of_the_wrong_arguments_is_pythons_type_error(args, keywords, message):
    with pytest.raises(TypeError, match=message) as raised:
        ct.inv_pow_creep(*args, **keywords)
    assert not isinstance(raised.value, ct.ToolboxError)


def test_matrices_of_more_than_two_dimensions():
    with pytest.raises(ct.ToolboxValueError) as raised:
        ct.simplex_interp([[0.0, 1.0]], [1], [0.0, 1.0], [0], [1], np.zeros((1, 2, 2)))
    assert raised.value.identifier == "MyToolbox:arg:shape"
    assert str(raised.value) == "Argument 6 (points) must be a matrix, of at most 2 dimensions; it has 3."


def test_errors_pickle_with_their_identifier():
    try:
        ct.sim_pow_creep(-1, 0.1, [1.0], 0.5, 2.0, 1, [0.0], [1.0])
    except ct.ToolboxValueError as error:
        again = pickle.loads(pickle.dumps(error))
    assert type(again) is ct.ToolboxValueError and again.identifier == "MyToolbox:arg:count"
    assert str(again).startswith("Argument 1 (n_samples) must be a finite count from 0 to 18446744073709551615")


def test_a_broadcast_input_is_copied_no_further_than_the_module_reads():
    # A zero-stride view of 2**31 elements is read as far as the call needs
    # (n_samples), never copied whole; a too large one is refused before
    # any copy. tracemalloc sees NumPy's allocations.
    import tracemalloc

    huge = 2 ** 31
    tracemalloc.start()
    try:
        u, s = ct.inv_log_creep(3, 1e-3, [1.0], [0.0], [1.0, 0.5], [0.1], 1, 0.01, 1, 1, np.zeros(2),
                                np.broadcast_to(1.0, (huge,)))
        X = ct.sim_log_creep(4, 1e-3, [1.0], [0.0], 1, 0.01, 1, 1, np.zeros(2), np.broadcast_to(2.0, (huge,)))
        z = ct.inv_pow_creep(3, 1e-3, [1.0], [1.0, 0.5], 0.5, 2.0, 1, np.zeros(1), np.broadcast_to(1.0, (huge,)))[0]
        with pytest.raises(ct.ToolboxValueError) as refused:
            ct.simplex_interp([[0.0, 1.0], [0.0, 1.0]], [1, 1], [0.0, 1.0, 2.0, 4.0], [0, 0], [1, 1],
                              np.broadcast_to(0.5, (2, huge)))
        peak = tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()
    assert peak < 50e6 and refused.value.identifier == "MyToolbox:arg:size"
    assert bits(u) == bits(ct.inv_log_creep(3, 1e-3, [1.0], [0.0], [1.0, 0.5], [0.1], 1, 0.01, 1, 1, np.zeros(2),
                                           np.ones(3))[0])
    assert bits(X) == bits(ct.sim_log_creep(4, 1e-3, [1.0], [0.0], 1, 0.01, 1, 1, np.zeros(2), np.full(3, 2.0)))
    assert bits(z) == bits(ct.inv_pow_creep(3, 1e-3, [1.0], [1.0, 0.5], 0.5, 2.0, 1, np.zeros(1), np.ones(3))[0])


def test_a_fit_stopped_by_its_progress_callback_raises_the_callbacks_error():
    """A fit whose caller's callback raises ends its job (a command without
    results, which comes back as None) and passes the error on."""
    job, _ = ct._core.fit_engine("logCreep", np.sin(np.arange(1000.0)), np.arange(1000.0), 1e-3, results=2)
    assert ct._core.fit_engine("delete", job) == (None,)

    def stop(share):
        raise KeyboardInterrupt

    rng = np.random.default_rng(4)
    u = np.cumsum(rng.normal(0, 0.05, 300_000))
    with pytest.raises(KeyboardInterrupt):
        ct.fit_creep(u, 0.5 * u + rng.normal(0, 1e-3, u.size), 1e-3, progress=stop)
