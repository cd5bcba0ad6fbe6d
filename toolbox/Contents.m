% creeptoolbox: hysteresis with creep for piezo stages and similar actuators.
% Version 0.1.0 02-Jan-2027
%
% Simulation
%   simLogCreep    - Simulate the log-creep hysteresis model over an input sequence.
%   simPowCreep    - Simulate the power-creep hysteresis model (MATLAB on Windows: simPowCreepW).
%
% Compensation (feed-forward; the new state is the second result)
%   invLogCreep    - Compensate the log-creep model: inputs for a desired output.
%   invPowCreep    - Compensate the power-creep model (MATLAB on Windows: invPowCreepW).
%   invLogCreepLimited - Compensate the log-creep model within the input range.
%   invPowCreepLimited - Compensate the power-creep model within the input range.
%
% Model output (from a simulated state trajectory and its inputs)
%   logCreepOutput - Output of the log-creep model from its simulated states.
%   powCreepOutput - Output of the power-creep model from its simulated states.
%
% Identification (from a measured record of input and output)
%   fitCreep       - Identify a creep model from a record, choosing its structure.
%   fitLogCreep    - Identify the log-creep model from a measured record.
%   fitPowCreep    - Identify the power-creep model from a measured record.
%   fitEngine      - The compiled core of the fits (call the fit functions instead).
%
% Fitted models (the struct a fit returns; model files)
%   simCreep       - Output of a fitted creep model for an input sequence.
%   invCreep       - Compensate a fitted creep model: inputs for a desired output.
%   creepState     - State of a fitted creep model after a known input history.
%   saveCreepModel - Write a fitted creep model to a JSON file.
%   loadCreepModel - Read a creep model from a JSON file.
%
% Maps on grids (simplicial piecewise-affine)
%   simplexInterp  - Evaluate a simplicial piecewise-affine map on a rectangular grid.
%   simplexWeights - Simplex vertices and barycentric weights of points on a rectangular grid.
%   simplexFit     - Fit a simplicial map's vertex values to scattered samples.
%
% Demo (in the packages; examples/ in the source tree)
%   creepDemo      - The whole workflow on a simulated piezo stage, with figures.
%
% The simulators, compensators, simplexInterp, simplexWeights and
% fitEngine are compiled modules; each one's .m file holds the help text
% and raises MyToolbox:notCompiled when the module is not built for this
% host. The model output functions and the functions of fitted models
% are plain MATLAB/Octave code (the latter over the modules); the
% identification and map-fitting functions check their options and build
% their reports around fitEngine, which does their numerical work.
% In MATLAB on Windows, simPowCreep and invPowCreep pass their calls on to
% the modules simPowCreepW and invPowCreepW, so either name works.
