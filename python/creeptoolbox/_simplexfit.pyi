# Type stubs of _simplexfit.py: a map's vertex values fitted to samples.
from dataclasses import dataclass
from typing import Callable, List, Optional, Tuple

import numpy as np
import numpy.typing as npt

__all__ = ["simplex_fit", "SimplexFitReport", "LambdaCandidate"]

_Array = npt.ArrayLike
_Result = npt.NDArray[np.float64]
_Indices = npt.NDArray[np.intp]

@dataclass
class LambdaCandidate:
    lambda_: float
    held_out_rms: float

@dataclass
class SimplexFitReport:
    residual: _Result
    residual_rms: _Result
    residual_max: _Result
    samples: _Indices
    outside: _Indices
    empty_vertices: _Indices
    lambda_: float
    candidates: List[LambdaCandidate] = ...
    undetermined: int = ...
    iterations: int = ...

def simplex_fit(
    breakpoints: _Array, counts: _Array, lower: _Array, upper: _Array, points: _Array, samples: _Array, *,
    weights: Optional[_Array] = ..., lambda_: Optional[_Array] = ..., holdout: Optional[float] = ...,
    progress: Optional[Callable[[float], object]] = ...,
) -> Tuple[_Result, SimplexFitReport]: ...
