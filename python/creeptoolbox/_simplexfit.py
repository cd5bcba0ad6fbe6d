"""simplex_fit: a simplicial map's vertex values fitted to scattered samples,
the map kept smooth where the samples say little or nothing, as the
toolbox's simplexFit fits them, by the same compiled core (fitEngine), to
the same bits.
"""
import warnings
from dataclasses import dataclass, field
from typing import List

import numpy as np

from ._errors import ToolboxValueError
from ._fits import _doubles, _option_arguments, _run_fit

__all__ = ["simplex_fit", "SimplexFitReport", "LambdaCandidate"]


@dataclass
class LambdaCandidate:
    """A lambda candidate of simplex_fit.

    Attributes
    ----------
    lambda_ : float
        The candidate smoothing weight.
    held_out_rms : float
        The RMS of its fit's error over the held-out samples and outputs.
    """

    lambda_: float
    held_out_rms: float


@dataclass
class SimplexFitReport:
    """simplex_fit's report.

    Attributes
    ----------
    residual : ndarray (Q, P)
        The samples minus the fitted map (NaN at the points ignored).
    residual_rms, residual_max : ndarray
        The residual's RMS and largest magnitude per output over the samples
        fitted.
    samples : ndarray
        The indices of the samples fitted.
    outside : ndarray
        The points ignored as outside the domain.
    empty_vertices : ndarray
        The vertices (rows of the values) no sample fitted touches.
    lambda_ : float
        The lambda used.
    candidates : list of LambdaCandidate
        The candidates.
    undetermined : int
        The number of combinations the samples left open (continued flat).
    iterations : int
        The solver's iterations.
    """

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


def _matrix(value, label):
    """A float64 matrix, a 1-D array as one row."""
    array = _doubles(value, label)
    return array.reshape(1, -1) if array.ndim < 2 else array


def simplex_fit(breakpoints, counts, lower, upper, points, samples, *, weights=None, lambda_=None, holdout=None,
                progress=None):
    """Fit a simplicial map's vertex values to scattered samples.

    simplex_fit(breakpoints, counts, lower, upper, points, samples, *,
                weights=None, lambda_=None, holdout=None, progress=None) -> (values, report)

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
    breakpoints, counts, lower, upper, points
        The grid, the domain and the (n, P) points, as for simplex_weights (in
        the units of the coordinates); the points finite.
    samples : (Q, P) array
        Finite: samples[:, p] the Q outputs measured at point p, in the
        outputs' units (a 1-D array is one output). Points outside the domain
        are ignored and reported.
    weights : array, optional
        P nonnegative sample weights (e.g. 1/variance). Default all 1; a
        sample of weight 0 is not fitted.
    lambda_ : float or array, optional
        The smoothing weight, positive, or several candidates, each fitted on
        the samples outside a held-out part, the one with the smallest RMS
        error on the held-out samples fitted again on all and returned.
        Default (2*max(counts))**-4.
    holdout : float, optional
        With several candidates, the fraction of the samples held out, evenly
        spread (every fifth for 0.2). Default 0.2.
    progress : callable, optional
        Called with the share of the work done (0 to 1) about every half
        second (a long fit also logs on the logger "creeptoolbox").

    Returns
    -------
    values : ndarray (M, Q)
        M = prod(counts + 1), as simplex_interp takes them.
    report : SimplexFitReport
        The residual, the samples fitted and ignored, lambda and the solver's
        work.

    Raises
    ------
    ToolboxValueError
        Those of simplex_weights for the first five arguments;
        MyToolbox:fit:length, MyToolbox:fit:nonFinite, MyToolbox:arg:value,
        MyToolbox:fit:tooShort (no sample inside the domain with a weight
        above 0) and MyToolbox:fit:singular.
    ToolboxTypeError
        Those of simplex_weights for the first five arguments;
        MyToolbox:arg:type.

    Warns
    -----
    RuntimeWarning
        If 500 iterations of the solver fall short of its relative residual
        of 1e-8.

    Notes
    -----
    The system is solved by conjugate gradients with a multigrid
    preconditioner to a relative residual of 1e-8.

    Examples
    --------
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
    B = _matrix(breakpoints, "Argument 1 (breakpoints)")
    N = _doubles(counts, "Argument 2 (counts)")
    arguments = [B, N.reshape(-1, 1) if N.ndim < 2 else N, _doubles(lower, "Argument 3 (lower)"),
                 _doubles(upper, "Argument 4 (upper)"), _matrix(points, "Argument 5 (points)"),
                 _matrix(samples, "Argument 6 (samples)")]
    arguments += _option_arguments([("weights", weights), ("lambda", lambda_), ("holdout", holdout)])
    V, residual, summary, rms, largest, outside, used, empty, candidates = _run_fit(
        "simplexMap", 9, arguments, progress)
    summary = summary.ravel()
    outcome, P = int(summary[0]), arguments[4].shape[1]
    if outcome == 1:
        raise ToolboxValueError(
            "No sample can be fitted: of the %d points of argument 5 (points), %d lie inside the domain, and none "
            "of them has a weight above 0." % (P, int(summary[1])), "MyToolbox:fit:tooShort")
    if outcome == 2:
        raise ToolboxValueError(
            "With %d samples to fit and a holdout of %g, %d are fitted and %d held out; choosing among lambda "
            "candidates needs both." % (int(summary[2] + summary[3]), summary[8], int(summary[2]), int(summary[3])),
            "MyToolbox:fit:tooShort")
    if outcome:
        raise ToolboxValueError(
            "The fit's equations are singular to the precision of doubles (lambda_ = %g); a smaller lambda_, or "
            "breakpoints spaced less unevenly, may help." % summary[4], "MyToolbox:fit:singular")
    if summary[7] > 1e-8:
        warnings.warn("simplex_fit: the solver stopped after %d iterations at a relative residual of %.3g, above "
                      "the 1e-8 sought." % (summary[6], summary[7]), RuntimeWarning, stacklevel=2)
    candidates = candidates.reshape(2, -1)
    report = SimplexFitReport(
        residual=residual,
        residual_rms=rms.ravel(),
        residual_max=largest.ravel(),
        samples=np.flatnonzero(used.ravel()),
        outside=np.flatnonzero(outside.ravel()),
        empty_vertices=np.flatnonzero(empty.ravel()),
        lambda_=float(summary[4]),
        candidates=[LambdaCandidate(lambda_=float(c[0]), held_out_rms=float(c[1])) for c in candidates.T],
        undetermined=int(summary[5]),
        iterations=int(summary[6]),
    )
    return V, report
