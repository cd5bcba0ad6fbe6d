"""SimplexMap and the models over Dask arrays, block by block, and the
cluster example (examples/dask_cluster.py) on a local dask.distributed
cluster: the bits of the same work in one call, one process."""
import importlib.util
import os
import pathlib

import dask
import dask.array as da
import numpy as np
import pytest

import creeptoolbox as ct
from conftest import BUILD_DIR, bits

EXAMPLE = pathlib.Path(__file__).parents[2] / "examples" / "dask_cluster.py"
rng = np.random.default_rng(20270102)


def load_example():
    spec = importlib.util.spec_from_file_location("dask_cluster", EXAMPLE)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


example = load_example()
GRID = [np.linspace(0.0, 1.0, 6), np.array([-1.0, 0.0, 0.5, 2.0]), np.linspace(0.0, 3.0, 4)]
VALUES = rng.standard_normal((6, 4, 4, 3))
POINTS = np.column_stack([rng.uniform(-0.1, 1.1, 5000), rng.uniform(-1.2, 2.2, 5000), rng.uniform(0, 3, 5000)])
POINTS[::97, 1] = np.nan


# ---- SimplexMap ----


def test_simplex_map_outside_and_shapes():
    f = ct.SimplexMap(GRID, VALUES)
    y = f(POINTS)
    lower, upper = [g[0] for g in GRID], [g[-1] for g in GRID]
    outside = ~((POINTS >= lower) & (POINTS <= upper)).all(axis=1)
    assert y.shape == (5000, 3) and outside.any() and not outside.all()
    assert np.isnan(y[outside]).all() and not np.isnan(y[~outside]).any()
    # simplex_interp's sentinel on request; the same bits inside.
    raw = ct.SimplexMap(GRID, VALUES, fill_value=1e99)(POINTS)
    assert (raw[outside] == 1e99).all() and bits(raw[~outside]) == bits(y[~outside])
    assert bits(ct.SimplexMap(GRID, VALUES, fill_value=-7.0)(POINTS)[outside]) == bits(np.full((outside.sum(), 3), -7.0))
    # One point as a 1-D array; points in any leading shape; one output.
    assert f(POINTS[3]).shape == (3,) and bits(f(POINTS[3])) == bits(y[3])
    assert bits(f(POINTS.reshape(50, 100, 3))) == bits(y.reshape(50, 100, 3))
    scalar = ct.SimplexMap(GRID, VALUES[..., 1])
    assert scalar(POINTS).shape == (5000,) and bits(scalar(POINTS)[~outside]) == bits(y[~outside, 1])


def test_simplex_map_narrower_bounds():
    lower, upper = [0.2, -0.5, 1.0], [0.8, 1.5, 2.5]
    f = ct.SimplexMap(GRID, VALUES, lower, upper)
    outside = ~((POINTS >= lower) & (POINTS <= upper)).all(axis=1)
    y = f(POINTS)
    assert np.isnan(y[outside]).all() and not np.isnan(y[~outside]).any()


def test_a_map_whose_values_reach_the_sentinel_keeps_them_inside():
    """At its vertices a map of 1e99 gives 1e99 exactly, which is not taken
    for outside."""
    vertices = np.stack(np.meshgrid(*GRID, indexing="ij"), axis=-1).reshape(-1, 3)
    points = np.concatenate([vertices, POINTS[:50] + [0.0, 0.0, 5.0]])
    y = ct.SimplexMap(GRID, np.full((6, 4, 4), 1e99))(points)
    assert (y[:len(vertices)] == 1e99).all() and np.isnan(y[len(vertices):]).all()


@pytest.mark.parametrize("call, error, identifier, words", [
    (lambda: ct.SimplexMap(GRID, VALUES)(POINTS[:, :2]), ct.ToolboxValueError, "MyToolbox:arg:shape",
     "Argument points must have the shape (..., 3)"),
    (lambda: ct.SimplexMap(GRID, VALUES[:5]), ct.ToolboxValueError, "MyToolbox:arg:shape",
     "Argument values must have the shape (6, 4, 4) of the grid"),
    (lambda: ct.SimplexMap([[0.0, 1.0], [1.0, 0.5]], np.zeros((2, 2))), ct.ToolboxValueError, "MyToolbox:arg:value",
     "must increase strictly"),
    (lambda: ct.SimplexMap([[0.0, 1.0], []], np.zeros((2, 0))), ct.ToolboxValueError, "MyToolbox:arg:shape",
     "Argument breakpoints[1] must be a 1-D array of at least one breakpoint"),
    (lambda: ct.SimplexMap([[0.0, 1.0], [0.0, 1j]], np.zeros((2, 2))), ct.ToolboxTypeError, "MyToolbox:arg:type",
     "Argument breakpoints[1] must be a dense array of real numbers"),
    (lambda: ct.SimplexMap(3.0, np.zeros(1)), ct.ToolboxTypeError, "MyToolbox:arg:type",
     "Argument breakpoints must be a sequence of n 1-D arrays"),
    (lambda: ct.SimplexMap(GRID, VALUES)(POINTS + 1j), ct.ToolboxTypeError, "MyToolbox:arg:type",
     "Argument points must be a dense array of real numbers"),
    (lambda: ct.SimplexMap(GRID, VALUES, fill_value=[1.0, 2.0]), ct.ToolboxValueError, "MyToolbox:arg:shape",
     "Argument fill_value must be one number"),
])
def test_simplex_map_refusals(call, error, identifier, words):
    with pytest.raises(error) as raised:
        call()
    assert raised.value.identifier == identifier and words in str(raised.value)


# ---- Dask arrays, block by block ----


@pytest.mark.parametrize("chunks", [(5000, 3), (613, 3), (100, 1)], ids=["one block", "uneven blocks",
                                                                        "split coordinates"])
def test_simplex_map_over_dask_blocks(chunks):
    f = ct.SimplexMap(GRID, VALUES)
    lazy = f(da.from_array(POINTS, chunks=chunks))
    assert isinstance(lazy, da.Array) and lazy.shape == (5000, 3)
    with dask.config.set(scheduler="threads"):
        assert bits(lazy.compute()) == bits(f(POINTS))
    assert bits(ct.SimplexMap(GRID, VALUES[..., 0])(da.from_array(POINTS, chunks=chunks)).compute()) == \
        bits(f(POINTS)[:, 0])


MODEL = ct.LogCreepModel(dt=1e-3, r=np.array([0.5, 1.5, 3.0]), a=np.array([0.0, 0.25]), n_dec=3, tau=0.01, n_play=3,
                         n_creep=2, state_length=9, w=np.array([0.8, 0.3, 0.2, 0.1]), c=np.array([0.05, 0.03]),
                         offset=1.5, map_knots=np.array([1.0, 3.0]), map_slopes=np.array([0.8, 1.0, 1.1]))
DRIVE = 3 * np.sin(np.arange(3000) / 40.0) + rng.normal(0, 0.2, 3000)
START = np.array([0.4, -0.2, 1.0, 0.3, 0.1, -0.1, 0.2, 0.0, 0.05])


@pytest.mark.parametrize("method", ["simulate", "compensate", "state_after"])
@pytest.mark.parametrize("chunks", [3000, 701, 1], ids=["one block", "uneven blocks", "one sample a block"])
def test_models_over_dask_blocks(method, chunks):
    """Block after block, each from the state the one before left."""
    samples = DRIVE if method != "compensate" else MODEL.simulate(DRIVE)[0]
    if chunks == 1:
        samples = samples[:200]
    call = getattr(MODEL, method)
    lazy, eager = call(da.from_array(samples, chunks=chunks), START), call(samples, START)
    lazy = lazy if isinstance(lazy, tuple) else (lazy,)
    eager = eager if isinstance(eager, tuple) else (eager,)
    assert all(isinstance(part, da.Array) for part in lazy)
    assert [bits(part) for part in dask.compute(*lazy)] == [bits(part) for part in eager]


# ---- a local cluster ----


@pytest.fixture(scope="module")
def client():
    distributed = pytest.importorskip("distributed")
    # The workers are processes of their own: they find the package by PYTHONPATH.
    path = os.pathsep.join(p for p in (str(BUILD_DIR / "python"), os.environ.get("PYTHONPATH")) if p)
    previous = os.environ.get("PYTHONPATH")
    os.environ["PYTHONPATH"] = path
    try:
        with distributed.LocalCluster(n_workers=2, threads_per_worker=2, dashboard_address=None) as cluster, \
                distributed.Client(cluster) as c:
            yield c
    finally:
        if previous is None:
            del os.environ["PYTHONPATH"]
        else:
            os.environ["PYTHONPATH"] = previous


def test_a_correction_map_on_a_cluster(client):
    f = example.correction_map()
    points = np.random.default_rng(5).uniform(-5.0, 105.0, (300_000, 2))
    corrections = example.correct(client, f, points, chunk=40_000)
    assert bits(corrections) == bits(f(points)) and np.isnan(corrections).any()


def test_a_production_line_identified_on_a_cluster(client):
    records = [example.stage_record(seed, 4000) for seed in range(3)]
    models = example.identify(client, records)
    for record, model in zip(records, models):
        alone = ct.fit_creep(*record, example.DT, progress=False)[0]
        assert model.to_json() == alone.to_json()
