% Creep toolbox: hysteresis with creep for piezo stages and similar actuators.
%
% Simulation
%   simLogCreep   - Simulate the log-creep hysteresis model over an input sequence.
%   simPowCreep   - Simulate the power-creep hysteresis model (MATLAB on Windows: simPowCreepW).
%
% Compensation (feed-forward, state updated in place)
%   invLogCreep   - Compensate the log-creep model: inputs for a desired output.
%   invPowCreep   - Compensate the power-creep model (MATLAB on Windows: invPowCreepW).
%
% Interpolation
%   simplexInterp - Evaluate a simplicial piecewise-affine map on a rectangular grid.
%
% Each function is a compiled module; its .m file holds the help text and
% raises MyToolbox:notCompiled when the module is not built for this host.
% In MATLAB on Windows, simPowCreep and invPowCreep pass their calls on to
% the modules simPowCreepW and invPowCreepW, so either name works.
