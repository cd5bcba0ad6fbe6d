"""creeptoolbox on a Dask cluster: a correction map evaluated over a large
set of points, and a production line's stages identified one record each,
side by side on the workers. Both give the bits of the same work done in
one process.

    python3 examples/dask_cluster.py            # a local cluster of 2 workers

Each stage here is a simulated piezo stage in plain NumPy (play operators
and creep as exact exponential lags, none of it the toolbox's models), so
that the example runs anywhere; on a line the records come from the stages.
"""
import numpy as np

import creeptoolbox as ct

DT = 1e-3


def stage_record(seed, n=6000):
    """The drive (V) and the measured position (um) of one stage: a decaying
    triangle sweep, the stage's hysteresis and creep, and sensor noise."""
    rng = np.random.default_rng(seed)
    t = np.arange(n) * DT
    u = 30 * (1 + np.arcsin(np.sin(2 * np.pi * 2 * t)) * 2 / np.pi) * np.exp(-t / 4)
    thresholds = np.linspace(1.5, 24, 8) * (1 + 0.05 * rng.standard_normal())
    weights = 0.015 * np.exp(-thresholds / 15)
    play, plays = np.zeros(thresholds.size), np.empty((n, thresholds.size))
    for k, drive in enumerate(u):
        play = np.clip(play, drive - thresholds, drive + thresholds)
        plays[k] = play
    creep = np.zeros(n)
    for tau, gain in ((0.05, 0.004), (0.8, 0.003)):
        lag, decay = 0.0, np.exp(-DT / tau)
        for k, drive in enumerate(u):
            lag = decay * lag + (1 - decay) * drive
            creep[k] += gain * lag
    y = 0.07 * u + plays @ weights + creep + 0.01 * rng.standard_normal(n)
    return u, y


def correction_map():
    """A correction map of a 2-D stage on a 41 x 41 grid: two outputs, the
    corrections in x and y (um)."""
    x = np.linspace(0.0, 100.0, 41)
    gx, gy = np.meshgrid(x, x, indexing="ij")
    corrections = np.stack([0.002 * gx * np.sin(gy / 30), 0.001 * (gy - 50) ** 2 / 50], axis=-1)
    return ct.SimplexMap([x, x], corrections)


def identify(client, records):
    """fit_creep of each record on the cluster's workers: the models, in
    the records' order."""
    futures = client.map(lambda record: ct.fit_creep(*record, DT, progress=False)[0], records, pure=False)
    return client.gather(futures)


def correct(client, f, points, chunk=250_000):
    """The map at the (P, 2) points, evaluated blockwise on the cluster."""
    import dask.array as da

    blocks = da.from_array(points, chunks=(chunk, 2))
    return client.compute(f(blocks)).result()


def main():
    from dask.distributed import Client, LocalCluster

    with LocalCluster(n_workers=2, threads_per_worker=2, dashboard_address=None) as cluster, Client(cluster) as client:
        points = np.random.default_rng(1).uniform(-5.0, 105.0, (1_000_000, 2))
        f = correction_map()
        corrections = correct(client, f, points)
        print("map at %d points: %d outside the grid (NaN), the same bits as in one process: %s" % (
            points.shape[0], np.isnan(corrections[:, 0]).sum(),
            np.array_equal(corrections, f(points), equal_nan=True)))
        records = [stage_record(seed) for seed in range(4)]
        models = identify(client, records)
        for seed, m in enumerate(models):
            y, _ = m.simulate(records[seed][0])
            print("stage %d: %s model, %d play operators, residual %.1f nm RMS" % (
                seed, m.family, m.n_play, 1e3 * np.sqrt(np.mean((y - records[seed][1]) ** 2))))


if __name__ == "__main__":
    main()
