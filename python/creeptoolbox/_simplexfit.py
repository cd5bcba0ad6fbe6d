"""simplex_fit: a simplicial map's vertex values fitted to scattered samples,
the map kept smooth where the samples say little or nothing, as the
toolbox's simplexFit fits them: the least-squares multilinear fit plus a
correction that minimises the weighted mean squared error and lambda times
the second-difference energy, solved by conjugate gradients with a
multigrid preconditioner (SciPy's sparse matrices; the coarsest level's
Cholesky factor in a reverse Cuthill-McKee order, banded).
"""
import warnings
from dataclasses import dataclass, field
from typing import List

import numpy as np

from . import _core
from ._errors import ToolboxValueError
from ._fits import _doubles, _require_value

__all__ = ["simplex_fit", "SimplexFitReport", "LambdaCandidate"]


@dataclass
class LambdaCandidate:
    """A lambda candidate and the RMS of its fit's error over the held-out
    samples and outputs."""

    lambda_: float
    held_out_rms: float


@dataclass
class SimplexFitReport:
    """simplex_fit's report: the residual (Q, P), samples minus the fitted
    map (NaN at the points ignored), its RMS and largest magnitude per
    output over the samples fitted, those samples' indices, the points
    ignored as outside the domain, the vertices (rows of the values) no
    sample fitted touches, the lambda used, the candidates, the number of
    combinations the samples left open (continued flat) and the solver's
    iterations."""

    residual: np.ndarray
    residual_rms: np.ndarray
    residual_max: np.ndarray
    samples: np.ndarray
    outside: np.ndarray
    empty_vertices: np.ndarray
    lambda_: float
    candidates: List[LambdaCandidate] = field(default_factory=list)
    undetermined: int = 0
    iterations: int = 0


# ---- the grid ----


class _Grid:
    """What the fit needs of each dimension, from its breakpoints t[i] scaled
    to [0, 1]: the breakpoint count k, the trapezoid rule's volume at each
    breakpoint, the energies of the divided second differences and of the
    first differences, and the affine basis [1, 2t - 1]."""

    def __init__(self, t):
        import scipy.sparse as sp

        self.t = t
        self.k = np.array([ti.size for ti in t], dtype=np.int64)
        self.M = int(np.prod(self.k))
        self.volume, self.second, self.first, self.basis = [], [], [], []
        for ti in t:
            k = ti.size
            if k == 1:
                self.volume.append(np.ones(1))
                self.second.append(sp.csr_matrix((1, 1)))
                self.first.append(sp.csr_matrix((1, 1)))
                self.basis.append(np.ones((1, 1)))
                continue
            h = np.diff(ti)
            self.volume.append((np.concatenate([h, [0.0]]) + np.concatenate([[0.0], h])) / 2)
            rows = np.arange(k - 1)
            difference = sp.csr_matrix((np.concatenate([-1 / h, 1 / h]), (np.tile(rows, 2),
                                        np.concatenate([rows, rows + 1]))), shape=(k - 1, k))
            self.first.append((difference.T @ sp.diags(h) @ difference).tocsr())
            if k > 2:
                h1, h2 = h[:-1], h[1:]
                rows = np.arange(k - 2)
                second = sp.csr_matrix((np.concatenate([2 / (h1 * (h1 + h2)), -2 / (h1 * h2), 2 / (h2 * (h1 + h2))]),
                                        (np.tile(rows, 3), np.concatenate([rows, rows + 1, rows + 2]))),
                                       shape=(k - 2, k))
                self.second.append((second.T @ sp.diags((h1 + h2) / 2) @ second).tocsr())
            else:
                self.second.append(sp.csr_matrix((k, k)))
            self.basis.append(np.column_stack([np.ones(k), 2 * ti - 1]))

    def energy(self, which):
        """The M-by-M energy summing `which` ('second' or 'first') along each
        dimension, weighted by the trapezoid rule over the others
        (dimension 0 varying fastest, as the vertex numbers)."""
        import scipy.sparse as sp

        factors = getattr(self, which)
        total = sp.csr_matrix((self.M, self.M))
        for i in range(len(self.t)):
            term = sp.identity(1, format="csr")
            for j in range(len(self.t)):
                factor = factors[j] if j == i else sp.diags(self.volume[j])
                term = sp.kron(factor, term, format="csr")
            total = total + term
        return total

    def energy_trace(self, which):
        factors = getattr(self, which)
        total = 0.0
        for i in range(len(self.t)):
            term = float(factors[i].diagonal().sum())
            for j in range(len(self.t)):
                if j != i:
                    term = term * self.volume[j].sum()
            total = total + term
        return total

    def basis_energy(self):
        """The first-difference energy on the multilinear basis, Z' E Z,
        formed dimension by dimension."""
        energy = 0.0
        for i in range(len(self.t)):
            term = np.ones((1, 1))
            for j, b in enumerate(self.basis):
                factor = b.T @ (self.first[j] @ b) if j == i else b.T @ (self.volume[j][:, None] * b)
                term = np.kron(factor, term)
            energy = energy + term
        return energy


def _kron_product(factors, x):
    """kron(F[n-1], ..., F[0]) @ x without forming it: F[0] acts on the index
    that varies fastest."""
    y = x
    for F in factors:
        y = (F @ y.reshape((F.shape[1], -1), order="F")).T
    return np.asarray(y).reshape(-1, order="F")


# ---- the multilinear fit ----


def _basis_at_samples(grid, vertices, weights):
    """Row p: each multilinear basis function's simplicial interpolant at
    sample p."""
    radix = np.cumprod(np.concatenate([[1], grid.k[:-1]]))
    m = int(np.prod([b.shape[1] for b in grid.basis]))
    A = np.zeros((vertices.shape[1], m))
    for k in range(vertices.shape[0]):
        vertex = vertices[k]
        values = np.ones((vertex.size, 1))
        for i, b in enumerate(grid.basis):
            if b.shape[1] == 2:
                coordinate = b[(vertex // radix[i]) % grid.k[i], 1]
                values = np.hstack([values, values * coordinate[:, None]])
        A = A + values * weights[k][:, None]
    return A


def _multilinear_fit(grid, vertices, weights, weight, Y):
    """The weighted least-squares fit of the multilinear functions (on which
    every second difference vanishes) to the samples: coefficients c, the
    fit at the samples, and an orthonormal basis of the coefficient
    directions the samples see with a mean square below 1e-6 of the most
    seen, which c has no part along."""
    m = int(np.prod([b.shape[1] for b in grid.basis]))
    P, Q = vertices.shape[1], Y.shape[0]
    block = max(1, 2**23 // m)
    gram, moments = np.zeros((m, m)), np.zeros((m, Q))
    for first in range(0, P, block):
        rows = slice(first, min(P, first + block))
        A = _basis_at_samples(grid, vertices[:, rows], weights[:, rows])
        weighted = A * weight[rows][:, None]
        gram = gram + A.T @ weighted
        moments = moments + weighted.T @ Y[:, rows].T
    seen, directions = np.linalg.eigh((gram + gram.T) / 2)
    determined = seen > 1e-6 * seen.max()
    c = directions[:, determined] @ ((directions[:, determined].T @ moments) / seen[determined][:, None])
    undetermined = directions[:, ~determined]
    if P <= block:
        return c, (A @ c).T, undetermined
    fitted = np.zeros((Q, P))
    for first in range(0, P, block):
        rows = slice(first, min(P, first + block))
        fitted[:, rows] = (_basis_at_samples(grid, vertices[:, rows], weights[:, rows]) @ c).T
    return c, fitted, undetermined


# ---- the multigrid-preconditioned solver ----


def _prolongation(fine, coarse, order):
    """Interpolation from coarse (a subset of fine holding its ends) to fine:
    each fine breakpoint takes the Lagrange polynomial through the order
    coarse breakpoints around it (2: linear, 4: cubic)."""
    import scipy.sparse as sp

    kf, kc = fine.size, coarse.size
    order = min(order, kc)
    below = np.cumsum(np.isin(fine, coarse))
    first = np.maximum(1, np.minimum(below - order // 2 + 1, kc - order + 1))
    nodes = first[:, None] + np.arange(order) - 1
    weights = np.ones((kf, order))
    for a in range(order):
        for o in range(order):
            if o != a:
                weights[:, a] = weights[:, a] * (fine - coarse[nodes[:, o]]) / (coarse[nodes[:, a]] - coarse[nodes[:, o]])
    return sp.csr_matrix((weights.ravel(), (np.repeat(np.arange(kf), order), nodes.ravel())), shape=(kf, kc))


class _Level:
    """One level: the operator H as its triangles (for the Gauss-Seidel
    sweeps, factored once) and diagonal, and the transfer from the next
    level; the coarsest level a banded Cholesky factor in its own order."""

    def __init__(self, H):
        import scipy.sparse as sp
        from scipy.sparse.linalg import splu

        self.H = H.tocsr()
        self.lower = sp.tril(self.H, format="csc")
        self.upper = sp.triu(self.H, format="csc")
        self.diagonal = self.H.diagonal()
        # Factored with the natural order and no pivoting, a triangle is its
        # own factor: the solves are the sweeps.
        options = dict(permc_spec="NATURAL", diag_pivot_thresh=0.0, options=dict(SymmetricMode=True))
        self.lower_solve = splu(self.lower, **options).solve
        self.upper_solve = splu(self.upper, **options).solve
        self.transfer = None
        self.factor = None

    def apply(self, x):
        return self.H @ x

    def factorize(self, lambda_):
        from scipy.linalg import LinAlgError, cholesky_banded
        from scipy.sparse.csgraph import reverse_cuthill_mckee

        order = reverse_cuthill_mckee(self.H, symmetric_mode=True)
        H = self.H[order][:, order].tocoo()
        width = int(np.max(H.row - H.col)) if H.nnz else 0
        banded = np.zeros((width + 1, H.shape[0]))
        low = H.row >= H.col
        banded[(H.row - H.col)[low], H.col[low]] = H.data[low]
        try:
            self.factor = (cholesky_banded(banded, lower=True), order)
        except LinAlgError:
            raise ToolboxValueError(
                "The fit's equations are singular to the precision of doubles (lambda = %g); a smaller lambda, "
                "or breakpoints spaced less unevenly, may help." % lambda_,
                "MyToolbox:fit:singular",
            ) from None

    def coarse_solve(self, r):
        from scipy.linalg import cho_solve_banded

        factor, order = self.factor
        x = np.empty_like(r)
        x[order] = cho_solve_banded((factor, True), r[order])
        return x


def _multigrid_levels(grid, data, lambda_, epsilon):
    """The levels of the preconditioner for H = data + lambda*R + epsilon*E:
    each coarser grid keeps every other breakpoint (and the last) of each
    dimension with three or more whose spacing is within twice the finest;
    its operator is the data term carried over linearly plus R and E of the
    coarse grid; corrections come back by cubic interpolation. The coarsest
    (at most 4096 vertices, at most 4 thick across its longest dimension,
    or not to be coarsened) is factored."""
    import scipy.sparse as sp

    levels = []
    while True:
        H = data + lambda_ * grid.energy("second")
        if epsilon > 0:
            H = H + epsilon * grid.energy("first")
        level = _Level(H)
        levels.append(level)
        spacing = 1 / np.maximum(grid.k - 1, 1)
        coarsened = grid.k >= 3
        coarsened = coarsened & (spacing <= 2 * min(list(spacing[coarsened]) + [np.inf]))
        if grid.M <= 4096 or grid.M / grid.k.max() <= 4 or not coarsened.any():
            level.factorize(lambda_)
            return levels
        cubic = linear = sp.identity(1, format="csr")
        t = list(grid.t)
        for i, k in enumerate(grid.k):
            if coarsened[i]:
                keep = np.unique(np.concatenate([np.arange(0, k, 2), [k - 1]]))
                cubic = sp.kron(_prolongation(grid.t[i], t[i][keep], 4), cubic, format="csr")
                linear = sp.kron(_prolongation(grid.t[i], t[i][keep], 2), linear, format="csr")
                t[i] = t[i][keep]
            else:
                cubic = sp.kron(sp.identity(int(k)), cubic, format="csr")
                linear = sp.kron(sp.identity(int(k)), linear, format="csr")
        level.transfer = cubic
        data = (linear.T @ data @ linear).tocsr()
        grid = _Grid(t)


def _v_cycle(levels, l, r):
    """A symmetric Gauss-Seidel sweep (forward, then backward) before and
    after the coarse correction: a symmetric positive definite
    preconditioner. After a forward sweep lower x = r, so the residual is
    -(upper - D) x, and likewise after a backward one."""
    level = levels[l]
    if level.factor is not None:
        return level.coarse_solve(r)
    d = level.diagonal[:, None]
    x = level.lower_solve(r)
    r = d * x - level.upper @ x
    step = level.upper_solve(r)
    x = x + step
    r = d * step - level.lower @ step
    step = level.transfer @ _v_cycle(levels, l + 1, level.transfer.T @ r)
    x = x + step
    r = r - level.apply(step)
    step = level.lower_solve(r)
    x = x + step
    r = d * step - level.upper @ step
    return x + level.upper_solve(r)


def _multigrid_solve(levels, b, tolerance, max_iterations):
    """Conjugate gradients preconditioned with one V-cycle per iteration, for
    each column of b, until every residual is at most tolerance times its
    right-hand side or after max_iterations: the solution, the iterations
    taken and the largest relative residual left."""
    x = np.zeros_like(b)
    norms = np.sqrt(np.sum(b**2, axis=0))
    active = norms > 0
    if not active.any():
        return x, 0, 0.0
    b, norms = b[:, active], norms[active]
    y = np.zeros_like(b)
    r = b.copy()
    z = _v_cycle(levels, 0, r)
    p = z
    rz = np.sum(r * z, axis=0)
    iterations, relres = 0, 0.0
    for iterations in range(1, max_iterations + 1):
        q = levels[0].apply(p)
        alpha = rz / np.sum(p * q, axis=0)
        y = y + p * alpha
        r = r - q * alpha
        relres = float(np.max(np.sqrt(np.sum(r**2, axis=0)) / norms))
        if relres <= tolerance:
            break
        z = _v_cycle(levels, 0, r)
        rz_next = np.sum(r * z, axis=0)
        p = z + p * (rz_next / rz)
        rz = rz_next
    x[:, active] = y
    return x, iterations, relres


def _fit_map(grid, vertices, weights, weight, Y, lambda_):
    """The vertex values (M, Q) minimising, per output, the weighted mean
    squared error plus lambda times the second-difference energy: the
    multilinear fit plus a correction. Where lambda's term outweighs the
    data term by more than 1e14 (by their traces) the correction is below
    rounding and left out; where the samples leave a multilinear
    combination open, a vanishing first-difference term keeps the equations
    definite and the combination is then chosen of least first-difference
    energy. Returns V, the iterations and the number of open combinations."""
    import scipy.sparse as sp

    n1, P = vertices.shape
    M, Q = grid.M, Y.shape[0]
    weight = weight / weight.sum()
    c, fitted, undetermined = _multilinear_fit(grid, vertices, weights, weight, Y)
    rows = np.repeat(vertices[:, None, :], n1, axis=1)
    columns = np.repeat(vertices[None, :, :], n1, axis=0)
    values = weight * weights[:, None, :] * weights[None, :, :]
    data = sp.coo_matrix((values.ravel(), (rows.ravel(), columns.ravel())), shape=(M, M)).tocsr()
    residual = Y - fitted
    b = np.zeros((M, Q))
    for q in range(Q):
        b[:, q] = np.bincount(vertices.ravel(order="F"), (weights * (weight * residual[q])).ravel(order="F"),
                              minlength=M)
    data_trace = float(data.diagonal().sum())
    stiffness = lambda_ * grid.energy_trace("second")
    iterations = 0
    V = np.zeros((M, Q))
    if stiffness <= 1e14 * data_trace:
        epsilon = 0.0
        if undetermined.shape[1]:
            epsilon = max(1e-10 * data_trace, 1e-14 * stiffness) / grid.energy_trace("first")
        levels = _multigrid_levels(grid, data, lambda_, epsilon)
        V, iterations, relres = _multigrid_solve(levels, b, 1e-8, 500)
        if relres > 1e-8:
            warnings.warn("simplex_fit: the solver stopped after %d iterations at a relative residual of %.3g, above "
                          "the 1e-8 sought." % (iterations, relres), RuntimeWarning, stacklevel=3)
    for q in range(Q):
        V[:, q] = V[:, q] + _kron_product(grid.basis, c[:, q])
    if undetermined.shape[1]:
        first = grid.energy("first")
        transposed = [b.T for b in grid.basis]
        energy = grid.basis_energy()
        for q in range(Q):
            slope = _kron_product(transposed, first @ V[:, q])
            u = -np.linalg.solve(undetermined.T @ energy @ undetermined, undetermined.T @ slope)
            V[:, q] = V[:, q] + _kron_product(grid.basis, undetermined @ u)
    return V, iterations, undetermined.shape[1]


# ---- simplex_fit ----


def _matrix(value, label):
    """A float64 matrix, a 1-D array as one row."""
    array = _doubles(value, label)
    return array.reshape(1, -1) if array.ndim < 2 else array


def _require_finite(values, name, position):
    bad = np.argwhere(~np.isfinite(values))
    if bad.size:
        i, p = bad[np.lexsort((bad[:, 0], bad[:, 1]))[0]]
        raise ToolboxValueError(
            "Argument %d (%s) must be finite: %s[%d, %d] is %g. Leave out the points that were not measured."
            % (position, name, name, i, p, values[i, p]),
            "MyToolbox:fit:nonFinite",
        )


def simplex_fit(breakpoints, counts, lower, upper, points, samples, *, weights=None, lambda_=None, holdout=None):
    """Fit a simplicial map's vertex values to scattered samples.

    simplex_fit(breakpoints, counts, lower, upper, points, samples, *,
                weights=None, lambda_=None, holdout=None) -> (values, report)

    The vertex values of a map on the grid (as simplex_interp evaluates it)
    that fit the samples measured at the points, the map kept smooth where
    the samples say little or nothing: vertices without any sample get
    values that continue the map smoothly. For each output it minimises

        sum_p w[p]*(fit[q, p] - samples[q, p])**2 / sum_p w[p]
          + lambda_ * sum_i (integral over the domain of (d2 f/dt_i^2)^2),

    t_i the coordinate of dimension i scaled so that its breakpoints run
    from 0 to 1 (the divided second differences of the values, by the
    trapezoid rule). Detail finer than about 2*pi*lambda_**(1/4) of the
    range is smoothed away; affine maps are reproduced to rounding whatever
    lambda_. Combinations the samples leave open are continued as flat as
    the rest allows (report.undetermined counts them).

    Parameters
    ----------
    breakpoints, counts, lower, upper, points : the grid, the domain and the
        (n, P) points, as for simplex_weights (in the units of the
        coordinates); the points finite.
    samples : (Q, P) array (a 1-D one is one output), finite: samples[:, p]
        the Q outputs measured at point p, in the outputs' units. Points
        outside the domain are ignored and reported.
    weights : P nonnegative sample weights (e.g. 1/variance). Default all 1;
        a sample of weight 0 is not fitted.
    lambda_ : the smoothing weight, positive, or several candidates, each
        fitted on the samples outside a held-out part, the one with the
        smallest RMS error on the held-out samples fitted again on all and
        returned. Default (2*max(counts))**-4.
    holdout : with several candidates, the fraction of the samples held out,
        evenly spread (every fifth for 0.2). Default 0.2.

    Returns
    -------
    values : ndarray (M, Q), M = prod(counts + 1), as simplex_interp takes
        them.
    report : SimplexFitReport.

    The system is solved by conjugate gradients with a multigrid
    preconditioner to a relative residual of 1e-8 (a RuntimeWarning if 500
    iterations fall short of it). Errors: those of simplex_weights for the
    first five arguments; ToolboxValueError MyToolbox:fit:length,
    MyToolbox:fit:nonFinite, MyToolbox:arg:value, MyToolbox:fit:tooShort
    (no sample inside the domain with a weight above 0) and
    MyToolbox:fit:singular; ToolboxTypeError MyToolbox:arg:type.

    Example
    -------
    Samples of the affine map 2 + 2x - y on a 3-by-3 grid over [0, 2] x
    [0, 1]: the fit gives the map's values at the vertices.

    >>> import numpy as np, creeptoolbox as ct
    >>> x, y = np.meshgrid(np.arange(0, 2.01, 0.25), np.arange(0, 1.01, 0.125))
    >>> X = np.vstack([x.ravel(), y.ravel()])
    >>> V, report = ct.simplex_fit([[0, 1, 2], [0, 0.5, 1]], [2, 2], [0, 0], [2, 1], X, 2 + 2 * X[0] - X[1])
    >>> np.round(V.ravel(), 9)
    array([2. , 4. , 6. , 1.5, 3.5, 5.5, 1. , 3. , 5. ])
    >>> report.outside.size
    0
    """
    vertices, vertex_weights = _core.simplex_weights(breakpoints, counts, lower, upper, points)
    X = _matrix(points, "Argument 5 (points)")
    B = _matrix(breakpoints, "Argument 1 (breakpoints)")
    N = _doubles(counts, "Argument 2 (counts)").ravel()
    L = _doubles(lower, "Argument 3 (lower)").ravel()
    U = _doubles(upper, "Argument 4 (upper)").ravel()
    Y = _matrix(samples, "Argument 6 (samples)")
    n, P = vertices.shape[0] - 1, X.shape[1]
    if Y.ndim != 2 or Y.shape[1] != P:
        raise ToolboxValueError(
            "Argument 6 (samples) must be Q-by-P, one column of samples per point of argument 5 (points), P = %d; "
            "it has shape %s." % (P, Y.shape),
            "MyToolbox:fit:length",
        )
    if P == 0:
        raise ToolboxValueError("Argument 5 (points) holds no points; a fit needs at least one sample.",
                                "MyToolbox:fit:tooShort")
    _require_finite(X, "points", 5)
    _require_finite(Y, "samples", 6)
    weight = np.ones(P)
    if weights is not None:
        given = _doubles(weights, "Option 'weights'").ravel()
        if given.size != P:
            raise ToolboxValueError("Option 'weights' must hold one weight per point, %d; it holds %d."
                                    % (P, given.size), "MyToolbox:fit:length")
        bad = np.flatnonzero(~np.isfinite(given))
        if bad.size:
            raise ToolboxValueError("Option 'weights' must be finite: weights[%d] is %g." % (bad[0], given[bad[0]]),
                                    "MyToolbox:fit:nonFinite")
        _require_value(bool(np.all(given >= 0)), "Option 'weights'", "nonnegative sample weights", given)
        weight = given
    if lambda_ is not None:
        lambdas = _doubles(lambda_, "Option 'lambda_'").ravel()
        _require_value(lambdas.size > 0 and bool(np.all(np.isfinite(lambdas) & (lambdas > 0))), "Option 'lambda_'",
                       "one or more positive finite smoothing weights", lambdas)
    else:
        lambdas = np.array([(2 * max(list(N[:n]) + [1.0])) ** -4.0])

    t = []
    for i in range(n):
        # Halved first, so that no difference overflows.
        b = B[i, : int(N[i]) + 1] / 2
        t.append((b - b[0]) / max(b[-1] - b[0], np.finfo(float).tiny))
    grid = _Grid(t)
    inside = vertices[0] >= 0
    used = np.flatnonzero(inside & (weight > 0))
    if used.size == 0:
        raise ToolboxValueError(
            "No sample can be fitted: of the %d points of argument 5 (points), %d lie inside the domain, and none "
            "of them has a weight above 0." % (P, np.count_nonzero(inside)),
            "MyToolbox:fit:tooShort",
        )

    candidates = []
    if lambdas.size > 1:
        fraction = 0.2
        if holdout is not None:
            fraction = _doubles(holdout, "Option 'holdout'").ravel()
            _require_value(fraction.size == 1 and 0 < fraction[0] < 1, "Option 'holdout'",
                           "a fraction between 0 and 1 (exclusive)", fraction)
            fraction = float(fraction[0])
        held = np.diff(np.floor(np.arange(used.size + 1) * fraction)) > 0
        fit_part, held_out = used[~held], used[held]
        if fit_part.size == 0 or held_out.size == 0:
            raise ToolboxValueError(
                "With %d samples to fit and a holdout of %g, %d are fitted and %d held out; choosing among lambda "
                "candidates needs both." % (used.size, fraction, fit_part.size, held_out.size),
                "MyToolbox:fit:tooShort",
            )
        for candidate in lambdas:
            Vj, _, _ = _fit_map(grid, vertices[:, fit_part], vertex_weights[:, fit_part], weight[fit_part],
                                Y[:, fit_part], candidate)
            misfit = _core.simplex_interp(B, N, Vj, L, U, X[:, held_out]) - Y[:, held_out]
            candidates.append(LambdaCandidate(lambda_=float(candidate),
                                              held_out_rms=float(np.sqrt(np.mean(misfit**2)))))
        lambdas = lambdas[[int(np.argmin([c.held_out_rms for c in candidates]))]]

    V, iterations, undetermined = _fit_map(grid, vertices[:, used], vertex_weights[:, used], weight[used], Y[:, used],
                                           float(lambdas[0]))
    residual = np.full(Y.shape, np.nan)
    residual[:, inside] = Y[:, inside] - _core.simplex_interp(B, N, V, L, U, X[:, inside])
    touched = np.zeros(grid.M, dtype=bool)
    touched[vertices[:, used][vertex_weights[:, used] > 0]] = True
    report = SimplexFitReport(
        residual=residual,
        residual_rms=np.sqrt(np.mean(residual[:, used] ** 2, axis=1)),
        residual_max=np.max(np.abs(residual[:, used]), axis=1),
        samples=used,
        outside=np.flatnonzero(~inside),
        empty_vertices=np.flatnonzero(~touched),
        lambda_=float(lambdas[0]),
        candidates=candidates,
        undetermined=undetermined,
        iterations=iterations,
    )
    return V, report
