# Type stubs of _models.py: a fitted model simulated and compensated, the
# state after a history, model files, and the compensator of a control loop.
# Arrays are anything numpy.asarray takes; results are float64 arrays (Dask
# arrays for Dask inputs, which these stubs leave out).
import os
from typing import IO, Any, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

from ._fits import LogCreepModel, PowCreepModel

__all__ = ["sim_creep", "inv_creep", "creep_state", "save_creep_model", "load_creep_model", "Compensator"]

_Array = npt.ArrayLike
_Result = npt.NDArray[np.float64]
_Model = Union[LogCreepModel, PowCreepModel]
_Range = Tuple[float, float]
_File = Union[str, os.PathLike[Any], IO[str]]

def sim_creep(
    model: _Model, u: _Array, dt: Optional[float] = ..., state: Optional[_Array] = ...,
) -> Tuple[_Result, _Result]: ...
def inv_creep(
    model: _Model, yd: _Array, dt: Optional[float] = ..., state: Optional[_Array] = ..., range: Optional[_Range] = ...,
) -> Tuple[_Result, _Result]: ...
def creep_state(
    model: _Model, u_history: _Array, dt: Optional[float] = ..., state: Optional[_Array] = ...,
) -> _Result: ...
def save_creep_model(model: _Model, file: _File) -> None: ...
def load_creep_model(file: _File) -> _Model: ...

class Compensator:
    def __init__(self, model: _Model, dt: Optional[float] = ..., u_range: Optional[_Range] = ...) -> None: ...
    @property
    def state_length(self) -> int: ...
    def __call__(
        self, yd: _Array, state: Optional[_Array] = ..., out_state: Optional[_Result] = ...,
    ) -> Tuple[_Result, _Result]: ...
