# Type stubs of _simplexmap.py: a map on a grid as an object. Points are
# anything numpy.asarray takes; values are float64 arrays (a Dask array for
# Dask points, which these stubs leave out).
from typing import Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

__all__ = ["SimplexMap"]

_Array = npt.ArrayLike
_Result = npt.NDArray[np.float64]

class SimplexMap:
    breakpoints: Tuple[_Result, ...]
    fill_value: float
    def __init__(
        self, breakpoints: Union[Sequence[_Array], _Array], values: _Array, lower: Optional[_Array] = ...,
        upper: Optional[_Array] = ..., fill_value: float = ...,
    ) -> None: ...
    @property
    def ndim(self) -> int: ...
    @property
    def values(self) -> _Result: ...
    def __call__(self, points: _Array) -> _Result: ...
