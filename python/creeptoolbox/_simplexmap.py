"""A map on a grid as an object, in the manner of SciPy's
RegularGridInterpolator: the grid and its values given once, points one per
row, NaN outside. The map's values are those of simplex_interp, to the bit."""
import math

import numpy as np

from . import _core
from ._errors import ToolboxTypeError, ToolboxValueError
from ._fits import _doubles
from ._models import _dask_array

__all__ = ["SimplexMap"]

# simplex_interp's value at a point outside the domain.
_OUTSIDE = 1e99


def _float64(value, label):
    """value as a float64 array, in place where it is one already."""
    if type(value) is np.ndarray and value.dtype == np.float64:
        return value
    return _doubles(value, label)


class SimplexMap:
    """A piecewise-affine map on a rectangular grid, evaluated as simplex_interp evaluates it.

    SimplexMap(breakpoints, values, lower=None, upper=None, fill_value=nan)

    Each cell of the grid is split into n! simplices.

    Parameters
    ----------
    breakpoints : sequence of n 1-D arrays
        The breakpoints of each dimension (finite, strictly increasing; one
        breakpoint makes a dimension without intervals), in the units of the
        coordinates.
    values : array
        Of shape (len(breakpoints[0]), ..., len(breakpoints[n-1])) followed by
        the shape of one output: values[i_0, ..., i_{n-1}] is the map at the
        vertex (breakpoints[0][i_0], ..., breakpoints[n-1][i_{n-1}]).
    lower, upper : arrays, optional
        n bounds of the domain, within the breakpoints' range. Default: the
        first and the last breakpoint of each dimension.
    fill_value : float, optional
        The value at a point outside the domain (a coordinate below lower or
        above upper, or NaN). Default NaN; 1e99 is simplex_interp's own.

    Attributes
    ----------
    breakpoints : tuple of ndarray
        The breakpoints of each dimension, as float64 arrays.
    fill_value : float
        The value at a point outside the domain.
    ndim : int
        The number of dimensions n of a point.
    values : ndarray
        The values, in the shape given (a read-only view).

    Raises
    ------
    ToolboxValueError, ToolboxTypeError
        The grid and the values are checked and copied once, here; a fault
        raises one of these, naming the argument.

    Examples
    --------
    f(x, y) = x + 2y + xy on one unit cell, split into two triangles:

    >>> import numpy as np, creeptoolbox as ct
    >>> f = ct.SimplexMap([[0.0, 1.0], [0.0, 1.0]], [[0.0, 2.0], [1.0, 4.0]])
    >>> f([[0.5, 0.25], [1.0, 1.0], [2.0, 0.0]])
    array([1.25, 4.  ,  nan])
    >>> f([0.5, 0.25])
    array(1.25)
    """

    def __init__(self, breakpoints, values, lower=None, upper=None, fill_value=math.nan):
        if isinstance(breakpoints, np.ndarray) and breakpoints.ndim == 1:
            breakpoints = [breakpoints]
        try:
            given = list(breakpoints)
        except TypeError:
            raise ToolboxTypeError("Argument breakpoints must be a sequence of n 1-D arrays, one per dimension; it is "
                                   "a %s." % type(breakpoints).__name__, "MyToolbox:arg:type") from None
        rows = [_doubles(b, "Argument breakpoints[%d]" % i) for i, b in enumerate(given)]
        for i, row in enumerate(rows):
            if row.ndim != 1 or row.size == 0:
                raise ToolboxValueError("Argument breakpoints[%d] must be a 1-D array of at least one breakpoint; it "
                                        "has shape %s." % (i, row.shape), "MyToolbox:arg:shape")
        n = len(rows)
        if n == 0:
            raise ToolboxValueError("Argument breakpoints must hold at least one dimension.", "MyToolbox:arg:shape")
        grid = tuple(row.size for row in rows)
        values = _doubles(values, "Argument values")
        if values.shape[:n] != grid:
            raise ToolboxValueError("Argument values must have the shape %s of the grid, then that of one output; it "
                                    "has shape %s." % (grid, values.shape), "MyToolbox:arg:shape")
        self._output_shape = values.shape[n:]
        outputs = math.prod(self._output_shape)
        # The vertices one per row, dimension 0 fastest, as simplex_interp reads them.
        self._values = np.asfortranarray(values.reshape(grid + (outputs,))).reshape(math.prod(grid), outputs,
                                                                                     order="F")
        width = max(grid)
        self._breakpoints = np.asfortranarray([np.concatenate([row, np.full(width - row.size, row[-1])])
                                               for row in rows])
        self._counts = np.array(grid, dtype=np.float64) - 1
        self._lower = np.array([row[0] for row in rows]) if lower is None else _doubles(lower, "Argument lower")
        self._upper = np.array([row[-1] for row in rows]) if upper is None else _doubles(upper, "Argument upper")
        fill = _doubles(fill_value, "Argument fill_value")
        if fill.size != 1:
            raise ToolboxValueError("Argument fill_value must be one number; it has shape %s." % (fill.shape,),
                                    "MyToolbox:arg:shape")
        self.fill_value = float(fill.ravel()[0])
        self.breakpoints = tuple(rows)
        # The grid, values and bounds checked as simplex_interp checks them.
        self._evaluate(np.zeros((0, n)))

    @property
    def ndim(self):
        """The number of dimensions n of a point."""
        return len(self.breakpoints)

    @property
    def values(self):
        """The values, in the shape given (a read-only view)."""
        view = self._values.reshape(tuple(row.size for row in self.breakpoints) + self._output_shape, order="F")
        view.flags.writeable = False
        return view

    def _evaluate(self, flat):
        """The map at the points, one per row of flat: (P, Q), C order."""
        out = _core.simplex_interp(self._breakpoints, self._counts, self._values, self._lower, self._upper,
                                   flat.T).T
        if self.fill_value != _OUTSIDE:
            # Only a point whose every output is 1e99 can be outside; it is where
            # a coordinate lies below lower, above upper or is NaN.
            marked = np.flatnonzero((out == _OUTSIDE).all(axis=1))
            if marked.size:
                candidates = flat[marked]
                inside = ((candidates >= self._lower) & (candidates <= self._upper)).all(axis=1)
                out[marked[~inside]] = self.fill_value
        return out

    def __call__(self, points):
        """The map at points.

        map(points) -> values

        Parameters
        ----------
        points : array of shape (..., n)
            One point per row (a (P, n) array, or one point as a 1-D array of n
            coordinates), or a Dask array of that shape, evaluated block by block
            to the same bits.

        Returns
        -------
        values : ndarray of shape points.shape[:-1] + the shape of one output
            A Dask array for a Dask array.
        """
        n = self.ndim
        lazy = _dask_array(points)
        if lazy is not None:
            return self._blockwise(lazy)
        xi = _float64(points, "Argument points")
        if xi.shape[-1:] != (n,):
            raise ToolboxValueError("Argument points must have the shape (..., %d), one point of %d coordinates per "
                                    "row; it has shape %s." % (n, n, xi.shape), "MyToolbox:arg:shape")
        return self._evaluate(xi.reshape(-1, n)).reshape(xi.shape[:-1] + self._output_shape)

    def _blockwise(self, points):
        n = self.ndim
        if points.shape[-1:] != (n,):
            raise ToolboxValueError("Argument points must have the shape (..., %d), one point of %d coordinates per "
                                    "row; it has shape %s." % (n, n, points.shape), "MyToolbox:arg:shape")
        axis = points.ndim - 1
        points = points.rechunk({axis: -1})
        new_axes = list(range(axis, axis + len(self._output_shape)))
        return points.map_blocks(self, dtype=np.float64, drop_axis=axis, new_axis=new_axes or None,
                                 chunks=points.chunks[:-1] + tuple((size,) for size in self._output_shape))

    def __repr__(self):
        return "SimplexMap(grid %s, outputs %s, fill_value=%r)" % (
            "x".join(str(row.size) for row in self.breakpoints), self._output_shape or "scalar", self.fill_value)
