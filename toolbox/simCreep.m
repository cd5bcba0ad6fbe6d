function [y, state] = simCreep(model, u, varargin)
%SIMCREEP  Output of a fitted creep model for an input sequence.
%   y = simCreep(model, u) simulates the model struct that fitLogCreep or
%   fitPowCreep returns (or loadCreepModel reads) from rest over the inputs
%   u and returns its output: the hysteresis model's output as
%   logCreepOutput or powCreepOutput forms it, plus the model's offset.
%   [y, state] = simCreep(model, u, name, value, ...) sets the step or the
%   state to start from by name, and returns the state after the last
%   sample, to continue from.
%
%   Arguments:
%     model   model struct: a log-creep model (fields dt, r, a, nDec, tau,
%             nPlay, nCreep, M, w, c, as fitLogCreep returns it) or a
%             power-creep model (dt, r, nPlay, w, b, p, as fitPowCreep
%             returns it), with the optional fields family ('log' or
%             'pow'; without it a model with tau is 'log', one with b and
%             p 'pow'), mapKnots and mapSlopes (an output map, as fitCreep
%             fits it; default none) and offset (a scalar in output units, the sensor's
%             zero; default 0). Every value finite.
%     u       input sequence, N samples (a row or a column, real double),
%             in input units (for a piezo stage: V).
%
%   Options (name-value pairs):
%     'dt'     the step of u, in seconds. Default model.dt. The model's
%              tau, b and p are physical, so the model runs at any step:
%              pass the control loop's dt. A log-creep model needs
%              dt/tau < 2, where its explicit Euler creep step is stable.
%     'state'  the state to start from, a vector of the state length (M
%              for a log-creep model, nPlay for a power-creep model), laid
%              out as a column of simLogCreep's or simPowCreep's result.
%              Default: at rest (zeros).
%
%   Results:
%     y       1-by-N model output, in output units (e.g. um): y(j) is the
%             output while u(j) is applied.
%     state   the state after the last sample, a column of the state
%             length: the last column of the simulation of N + 1 samples
%             driven by u. Passing it as 'state' to the next call
%             continues the sequence; splitting u over two calls gives the
%             bits of one call.
%
%   Notes:
%     The output is logCreepOutput(X, u, w, c, nDec) + offset, or
%     powCreepOutput(X, u, w) + offset, from X = simLogCreep(N + 1, dt,
%     ..., state, u) or X = simPowCreep(N + 1, dt, ..., state, u), and
%     with an output map G the inverse G^-1 of that (fitEngine's
%     'outputMap' evaluates G and G^-1). For a
%     desired output yd, simCreep(model, invCreep(model, yd)) gives yd back
%     up to rounding wherever the compensator's one-pass inverse holds.
%     Errors: MyToolbox:sim:nrhs for fewer than 2 arguments;
%     MyToolbox:arg:type for a model that is not a struct or a field, u or
%     an option value that is not a real double array; MyToolbox:arg:value
%     for a missing field, a field value out of range or not finite, a
%     step that is not positive or has dt/tau >= 2; MyToolbox:arg:length
%     for w, c or the state of the wrong length; MyToolbox:arg:shape for a
%     u that is not a vector; MyToolbox:arg:option for options that are
%     not name-value pairs or an unknown option name. Nothing is computed
%     then.
%
%   Example:
%     % One play operator (threshold 1 V, weight 0.5) beside the linear
%     % gain 1, one decade of one creep element (dead zone 0.1 V, tau = 2 s,
%     % weight 0.2), sampled every 0.5 s, the sensor's zero at 10:
%     m = struct('dt', 0.5, 'r', 1, 'a', 0.1, 'nDec', 1, 'tau', 2, 'nPlay', 1, ...
%         'nCreep', 1, 'M', 2, 'w', [1 0.5], 'c', 0.2, 'offset', 10);
%     y = simCreep(m, [3 3])             % [14 14.145]
%     % the same in two calls, the second from the state the first ends in:
%     [y1, s] = simCreep(m, 3);          % y1 = 14, s = [2; 0.725]
%     y2 = simCreep(m, 3, 'state', s)    % 14.145
%
%   See also invCreep, creepState, loadCreepModel, fitLogCreep, fitPowCreep,
%   simLogCreep, simPowCreep.

requireArgumentCount('simCreep', nargin, 2, Inf);
model = checkCreepModel(model);
u = checkSamples(u, 'Argument 2 (u)');
options = creepOptions(model, varargin, 2, {'dt', 'state'});
X = simulateModel(model, options.dt, options.state, u);
if strcmp(model.family, 'log')
    y = logCreepOutput(X, u, model.w, model.c, model.nDec) + model.offset;
else
    y = powCreepOutput(X, u, model.w) + model.offset;
end
y = outputMap(model, y, true);
state = X(:, end);
end

%!test
%! % The model's output plus the sensor's zero, continued from its state.
%! m = struct ('dt', 0.5, 'r', 1, 'a', 0.1, 'nDec', 1, 'tau', 2, 'nPlay', 1, ...
%!   'nCreep', 1, 'M', 2, 'w', [1 0.5], 'c', 0.2, 'offset', 10);
%! assert (simCreep (m, [3 3]), [14 14.145], 1e-13);
%! [y1, s] = simCreep (m, 3);
%! assert ([y1 simCreep(m, 3, 'state', s)], simCreep (m, [3 3]));
%!error id=MyToolbox:sim:nrhs simCreep (1)
