# Type stubs of the package: its public names, re-exported from the
# modules' stubs, and __all__ written out (__init__.py builds it from the
# modules' lists, which type checkers do not follow).
from ._core import (
    inv_log_creep as inv_log_creep,
    inv_log_creep_limited as inv_log_creep_limited,
    inv_pow_creep as inv_pow_creep,
    inv_pow_creep_limited as inv_pow_creep_limited,
    sim_log_creep as sim_log_creep,
    sim_pow_creep as sim_pow_creep,
    simplex_interp as simplex_interp,
    simplex_weights as simplex_weights,
)
from ._errors import (
    ToolboxError as ToolboxError,
    ToolboxTypeError as ToolboxTypeError,
    ToolboxValueError as ToolboxValueError,
    ToolboxWarning as ToolboxWarning,
)
from ._fits import (
    Candidate as Candidate,
    CreepCandidate as CreepCandidate,
    CreepReport as CreepReport,
    DriftSearch as DriftSearch,
    FitReport as FitReport,
    LogCreepModel as LogCreepModel,
    LogCreepReport as LogCreepReport,
    PowCreepModel as PowCreepModel,
    PowCreepReport as PowCreepReport,
    Verdict as Verdict,
    fit_creep as fit_creep,
    fit_log_creep as fit_log_creep,
    fit_pow_creep as fit_pow_creep,
    log_creep_output as log_creep_output,
    pow_creep_output as pow_creep_output,
)
from ._models import (
    Compensator as Compensator,
    creep_state as creep_state,
    inv_creep as inv_creep,
    load_creep_model as load_creep_model,
    save_creep_model as save_creep_model,
    sim_creep as sim_creep,
)
from ._simplexfit import (
    LambdaCandidate as LambdaCandidate,
    SimplexFitReport as SimplexFitReport,
    simplex_fit as simplex_fit,
)
from ._simplexmap import (
    SimplexMap as SimplexMap,
)

__version__: str

__all__ = [
    "sim_log_creep",
    "inv_log_creep",
    "inv_log_creep_limited",
    "sim_pow_creep",
    "inv_pow_creep",
    "inv_pow_creep_limited",
    "simplex_interp",
    "simplex_weights",
    "ToolboxError",
    "ToolboxValueError",
    "ToolboxTypeError",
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
    "sim_creep",
    "inv_creep",
    "creep_state",
    "save_creep_model",
    "load_creep_model",
    "Compensator",
    "simplex_fit",
    "SimplexFitReport",
    "LambdaCandidate",
    "SimplexMap",
]
