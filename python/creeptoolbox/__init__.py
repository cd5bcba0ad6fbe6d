"""creeptoolbox for NumPy: hysteresis with creep for piezo stages and
similar actuators (simulate, compensate sample by sample, identify from a
record) and piecewise-affine maps on grids.

The functions are the toolbox's MATLAB and Octave functions, under Python
names and with keyword arguments, computing the same bits: the compiled ones
run the modules' own code.

    sim_log_creep, inv_log_creep, inv_log_creep_limited   the log-creep model
    sim_pow_creep, inv_pow_creep, inv_pow_creep_limited   the power-creep model
    log_creep_output, pow_creep_output                    model outputs from states
    fit_log_creep, fit_pow_creep                          models from records
    fit_creep                                             a model whose structure the record chooses
    sim_creep, inv_creep, creep_state                     a fitted model simulated, compensated
    save_creep_model, load_creep_model                    model files (JSON, shared with MATLAB)
    simplex_interp, simplex_weights, simplex_fit          maps on grids

and, in SciPy's manner, counts taken from the arrays and None for a state
at rest:

    LogCreepModel, PowCreepModel    .simulate, .compensate, .state_after,
                                    .compensator, .to_json, .from_json
    Compensator                     a model's compensator checked once, for a loop
    SimplexMap                      a map on a grid called at (P, n) points, NaN outside

Errors are ToolboxValueError or ToolboxTypeError (subclasses of ValueError
and TypeError, and of ToolboxError), with the toolbox's messages and its
identifier in the attribute `identifier`; warnings are ToolboxWarning, with
theirs. help(creeptoolbox.sim_log_creep)
and the others give the arguments, units and an example.
"""
from ._core import (
    inv_log_creep,
    inv_log_creep_limited,
    inv_pow_creep,
    inv_pow_creep_limited,
    sim_log_creep,
    sim_pow_creep,
    simplex_interp,
    simplex_weights,
)
from . import _fits, _models, _simplexfit, _simplexmap
from ._errors import ToolboxError, ToolboxTypeError, ToolboxValueError, ToolboxWarning
from ._simplexfit import LambdaCandidate, SimplexFitReport, simplex_fit
from ._fits import (
    Candidate,
    CreepCandidate,
    CreepReport,
    DriftSearch,
    FitReport,
    LogCreepModel,
    LogCreepReport,
    PowCreepModel,
    PowCreepReport,
    Verdict,
    fit_creep,
    fit_log_creep,
    fit_pow_creep,
    log_creep_output,
    pow_creep_output,
)
from ._models import Compensator, creep_state, inv_creep, load_creep_model, save_creep_model, sim_creep
from ._simplexmap import SimplexMap

__version__ = "0.1.0"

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
] + _fits.__all__ + _models.__all__ + _simplexfit.__all__ + _simplexmap.__all__
