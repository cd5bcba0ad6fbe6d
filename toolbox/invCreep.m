function [U, S] = invCreep(model, yd, varargin)
%INVCREEP  Compensate a fitted creep model: inputs for a desired output.
%   [U, S] = invCreep(model, yd) computes, sample by sample from rest, the
%   inputs that make the model struct (as fitLogCreep or fitPowCreep
%   return it, or loadCreepModel reads it) produce the desired output yd,
%   and returns them with the state after the last sample.
%   [U, S] = invCreep(model, yd, name, value, ...) sets the step, the state
%   to start from or the actuator's input range by name.
%
%   Arguments:
%     model   model struct, as for simCreep (see there).
%     yd      desired output, N samples (a row or a column, real double),
%             in output units (e.g. um), in the sensor's coordinates: the
%             compensator is given yd - offset, or with an output map G
%             (mapKnots, mapSlopes) G(yd) - offset.
%
%   Options (name-value pairs):
%     'dt'     the step of yd, in seconds. Default model.dt. The model's
%              tau, b and p are physical, so the model runs at any step:
%              pass the control loop's dt. A log-creep model needs
%              dt/tau < 2, where its explicit Euler creep step is stable.
%     'state'  the state to start from, a vector of the state length (M
%              for a log-creep model, nPlay for a power-creep model), laid
%              out as a column of simLogCreep's or simPowCreep's result:
%              the S of an earlier call, or creepState after a known input
%              history. Default: at rest (zeros).
%     'range'  [uMin uMax], the actuator's input range (uMin <= uMax,
%              neither NaN, either may be infinite): the compensators
%              within the range, invLogCreepLimited or invPowCreepLimited,
%              clamp each input and advance the state with the input so
%              clamped. Default [] (no range: invLogCreep, invPowCreep).
%
%   Results:
%     U       1-by-N inputs, in input units (V); within the range if one
%             is given.
%     S       the state after the last sample, a column of the state
%             length. Passing it as 'state' to the next call continues the
%             sequence; splitting yd over two calls gives the bits of one.
%
%   Notes:
%     The inputs are those of invLogCreep(N, dt, r, a, w, c, nDec, tau,
%     nPlay, nCreep, state, yd - offset) or invPowCreep(N, dt, r, w, b, p,
%     nPlay, state, yd - offset), or of their limited forms with
%     range(1) and range(2); see there for the one-pass inverse and where
%     it is exact. simCreep(model, U) from the same state gives yd back up
%     to rounding wherever it is.
%     Errors: those of simCreep (see there), with yd in place of u, and
%     MyToolbox:arg:value for a range that is not [uMin uMax] with
%     uMin <= uMax and neither NaN. Nothing is computed then.
%
%   Example:
%     % One play operator (threshold 1 V, weight 1) beside the linear gain
%     % 1, no creep, the sensor's zero at 1: the desired output 4 needs
%     % 2 V; 6 would need 3 V, so within 0 to 2.5 V the input stops at
%     % 2.5 V, the operator follows it to 1.5 V and the output reaches 5.
%     m = struct('dt', 1e-3, 'r', 1, 'a', [], 'nDec', 0, 'tau', 1, 'nPlay', 1, ...
%         'nCreep', 0, 'M', 1, 'w', [1 1], 'c', [], 'offset', 1);
%     [U, s] = invCreep(m, [4 6], 'range', [0 2.5])   % U = [2 2.5], s = 1.5
%     y = simCreep(m, U)                               % [4 5]
%     U2 = invCreep(m, [4 6])                          % [2 3]
%
%   See also simCreep, creepState, loadCreepModel, fitLogCreep, fitPowCreep,
%   invLogCreep, invPowCreep, invLogCreepLimited, invPowCreepLimited.

requireArgumentCount('invCreep', nargin, 2, Inf);
model = checkCreepModel(model);
yd = checkSamples(yd, 'Argument 2 (yd)');
options = creepOptions(model, varargin, 2, {'dt', 'state', 'range'});
N = numel(yd);
y = outputMap(model, yd, false) - model.offset;
if strcmp(model.family, 'log')
    args = {N, options.dt, model.r, model.a, model.w, model.c, model.nDec, model.tau, ...
        model.nPlay, model.nCreep, options.state, y};
    if isempty(options.range)
        [U, S] = invLogCreep(args{:});
    else
        [U, S] = invLogCreepLimited(args{:}, options.range(1), options.range(2));
    end
else
    args = {N, options.dt, model.r, model.w, model.b, model.p, model.nPlay, options.state, y};
    if isempty(options.range)
        [U, S] = invPowCreep(args{:});
    else
        [U, S] = invPowCreepLimited(args{:}, options.range(1), options.range(2));
    end
end
end

%!test
%! % Within 0 to 2.5 V the input stops, and simCreep gives what it reaches.
%! m = struct ('dt', 1e-3, 'r', 1, 'a', [], 'nDec', 0, 'tau', 1, 'nPlay', 1, ...
%!   'nCreep', 0, 'M', 1, 'w', [1 1], 'c', [], 'offset', 1);
%! [U, s] = invCreep (m, [4 6], 'range', [0 2.5]);
%! assert ([U s], [2 2.5 1.5]);
%! assert (simCreep (m, U), [4 5]);
%! assert (invCreep (m, [4 6]), [2 3]);
%!error id=MyToolbox:sim:nrhs invCreep (1)
%!demo
%! % A model compensating a raster within the amplifier's range: the
%! % drive stops at the range's end, and the model's output follows what
%! % that drive reaches.
%! m = struct ('dt', 1e-3, 'r', [5 15 30], 'a', 0, 'nDec', 3, 'tau', 0.01, 'nPlay', 3, ...
%!   'nCreep', 1, 'M', 6, 'w', [0.1 0.02 0.01 0.005], 'c', 0.01, 'offset', 0);
%! t = 0:1e-3:4;  yd = 1 + 7 * (1 - abs (mod (t, 2) - 1));
%! [U, s] = invCreep (m, yd, 'range', [0 60]);
%! subplot (2, 1, 1);  plot (t, yd, t, simCreep (m, U), '--');
%! ylabel ('output (um)');  legend ('desired', 'model');
%! subplot (2, 1, 2);  plot (t, U);  xlabel ('time (s)');  ylabel ('drive (V)');
