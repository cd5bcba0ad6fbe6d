# Type stubs of the compiled modules (module.cpp). Arrays are anything
# numpy.asarray takes; results are float64 arrays.
from typing import Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

_Number = Union[int, float, np.number]
_Array = npt.ArrayLike
_Result = npt.NDArray[np.float64]

def sim_log_creep(
    n_samples: _Number, dt: _Number, r: _Array, a: _Array, n_dec: _Number, tau: _Number, n_play: _Number,
    n_creep: _Number, x0: _Array, u: _Array,
) -> _Result: ...
def inv_log_creep(
    n_samples: _Number, dt: _Number, r: _Array, a: _Array, w: _Array, c: _Array, n_dec: _Number, tau: _Number,
    n_play: _Number, n_creep: _Number, state: _Array, y: _Array, *, out_state: Optional[_Result] = ...,
) -> Tuple[_Result, _Result]: ...
def inv_log_creep_limited(
    n_samples: _Number, dt: _Number, r: _Array, a: _Array, w: _Array, c: _Array, n_dec: _Number, tau: _Number,
    n_play: _Number, n_creep: _Number, state: _Array, y: _Array, u_min: _Number, u_max: _Number, *,
    out_state: Optional[_Result] = ...,
) -> Tuple[_Result, _Result]: ...
def sim_pow_creep(
    n_samples: _Number, dt: _Number, r: _Array, b: _Number, p: _Number, n_play: _Number, x0: _Array, u: _Array,
) -> _Result: ...
def inv_pow_creep(
    n_samples: _Number, dt: _Number, r: _Array, w: _Array, b: _Number, p: _Number, n_play: _Number, z: _Array,
    y: _Array, *, out_state: Optional[_Result] = ...,
) -> Tuple[_Result, _Result]: ...
def inv_pow_creep_limited(
    n_samples: _Number, dt: _Number, r: _Array, w: _Array, b: _Number, p: _Number, n_play: _Number, z: _Array,
    y: _Array, u_min: _Number, u_max: _Number, *, out_state: Optional[_Result] = ...,
) -> Tuple[_Result, _Result]: ...
def simplex_interp(
    breakpoints: _Array, counts: _Array, values: _Array, lower: _Array, upper: _Array, points: _Array,
) -> _Result: ...
def simplex_weights(
    breakpoints: _Array, counts: _Array, lower: _Array, upper: _Array, points: _Array,
) -> Tuple[npt.NDArray[np.int64], _Result]: ...
