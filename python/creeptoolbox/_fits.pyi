# Type stubs of _fits.py: the model classes, the fits and their reports.
# Arrays are anything numpy.asarray takes; results are float64 arrays. The
# model methods also take a 1-D Dask array and then return Dask arrays,
# which these stubs leave out.
from dataclasses import dataclass
from typing import Any, Callable, Dict, List, Optional, Sequence, Tuple, Type, TypeVar, Union

import numpy as np
import numpy.typing as npt

from ._errors import ToolboxWarning as ToolboxWarning
from ._models import Compensator

__all__ = [
    "log_creep_output",
    "pow_creep_output",
    "fit_log_creep",
    "fit_pow_creep",
    "fit_creep",
    "LogCreepModel",
    "PowCreepModel",
    "FitReport",
    "LogCreepReport",
    "PowCreepReport",
    "Candidate",
    "DriftSearch",
    "CreepReport",
    "CreepCandidate",
    "Verdict",
    "ToolboxWarning",
]

_Number = Union[int, float, np.number]
_Array = npt.ArrayLike
_Result = npt.NDArray[np.float64]
_Indices = npt.NDArray[np.intp]
_Range = Tuple[float, float]
_Progress = Callable[[float], object]
_Model = TypeVar("_Model", bound="_CreepModel")

class _CreepModel:
    def __eq__(self, other: object) -> bool: ...
    def simulate(
        self, u: _Array, state: Optional[_Array] = ..., dt: Optional[float] = ...,
    ) -> Tuple[_Result, _Result]: ...
    def compensate(
        self, yd: _Array, state: Optional[_Array] = ..., dt: Optional[float] = ..., u_range: Optional[_Range] = ...,
    ) -> Tuple[_Result, _Result]: ...
    def state_after(self, u_history: _Array, state: Optional[_Array] = ..., dt: Optional[float] = ...) -> _Result: ...
    def compensator(self, dt: Optional[float] = ..., u_range: Optional[_Range] = ...) -> Compensator: ...
    def to_json(self) -> str: ...
    @classmethod
    def from_json(cls: Type[_Model], text: str) -> _Model: ...

@dataclass(eq=False)
class LogCreepModel(_CreepModel):
    dt: float
    r: _Result
    a: _Result
    n_dec: int
    tau: float
    n_play: int
    n_creep: int
    state_length: int
    w: _Result
    c: _Result
    offset: float = ...
    family: str = ...
    map_knots: _Result = ...
    map_slopes: _Result = ...

@dataclass(eq=False)
class PowCreepModel(_CreepModel):
    dt: float
    r: _Result
    n_play: int
    w: _Result
    b: float
    p: float
    offset: float = ...
    family: str = ...
    map_knots: _Result = ...
    map_slopes: _Result = ...

@dataclass
class Candidate:
    tau: float
    n_dec: int
    held_out_rms: float = ...
    failure: str = ...

@dataclass
class DriftSearch:
    start: Tuple[float, float]
    evaluations: int = ...
    converged: Optional[bool] = ...

@dataclass
class FitReport:
    output: _Result
    residual_rms: float
    residual_max: float
    samples: _Indices
    bound_active: bool
    at_bound: List[str]

@dataclass
class LogCreepReport(FitReport):
    structure: Dict[str, Any] = ...
    candidates: List[Candidate] = ...
    drift: Optional[_Result] = ...

@dataclass
class PowCreepReport(FitReport):
    structure: Dict[str, Any] = ...
    search: Optional[DriftSearch] = ...

@dataclass
class CreepCandidate:
    r: _Result
    a: _Result
    tau: float
    n_dec: Optional[int]
    weights: int
    held_out_rms: float
    held_out_rms_error: float
    failure: str = ...
    family: str = ...
    b: float = ...
    p: float = ...
    map: bool = ...
    drift: int = ...
    from_above: bool = ...

@dataclass
class Verdict:
    noise: float
    ratio: float
    misfit: bool
    reversals: int
    indistinguishable: int
    messages: List[str] = ...

@dataclass
class CreepReport(FitReport):
    structure: Dict[str, Any] = ...
    candidates: List[CreepCandidate] = ...
    chosen: int = ...
    best: int = ...
    verdict: Optional[Verdict] = ...
    drift: Optional[_Result] = ...

def log_creep_output(x: _Array, u: _Array, w: _Array, c: _Array, n_dec: _Number) -> _Result: ...
def pow_creep_output(x: _Array, u: _Array, w: _Array) -> _Result: ...
def fit_log_creep(
    u: _Array, y: _Array, dt: _Number, *, r: Optional[_Array] = ..., a: Optional[_Array] = ...,
    tau: Optional[_Array] = ..., n_dec: Optional[_Array] = ..., x0: Optional[_Array] = ..., skip: Optional[int] = ...,
    holdout: Optional[float] = ..., offset: Optional[bool] = ..., drift: Optional[int] = ...,
    progress: Union[bool, _Progress, None] = ...,
) -> Tuple[LogCreepModel, LogCreepReport]: ...
def fit_pow_creep(
    u: _Array, y: _Array, dt: _Number, *, r: Optional[_Array] = ..., b: Optional[float] = ...,
    p: Optional[float] = ..., fit_drift: Optional[bool] = ..., x0: Optional[_Array] = ..., skip: Optional[int] = ...,
    offset: Optional[bool] = ..., progress: Union[bool, _Progress, None] = ...,
) -> Tuple[PowCreepModel, PowCreepReport]: ...
def fit_creep(
    u: _Array, y: _Array, dt: _Number, *, r: Optional[_Array] = ..., n_play: Optional[_Array] = ...,
    a: Optional[_Array] = ..., tau: Optional[_Array] = ..., n_dec: Optional[_Array] = ...,
    family: Union[str, Sequence[str], None] = ..., map: Union[bool, Sequence[bool], None] = ...,
    drift: Optional[_Array] = ..., skip: int = ..., progress: Union[bool, _Progress] = ...,
) -> Tuple[Union[LogCreepModel, PowCreepModel], CreepReport]: ...
