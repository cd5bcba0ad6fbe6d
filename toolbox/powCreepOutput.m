function y = powCreepOutput(varargin)
%POWCREEPOUTPUT  Output of the power-creep model from its simulated states.
%   y = powCreepOutput(X, u, w) forms the model output for each of the N
%   inputs u from the state trajectory that simPowCreep returns when it
%   runs N + 1 samples driven by them,
%     X = simPowCreep(N + 1, dt, r, b, p, nPlay, x0, u),
%   with the output map that invPowCreep inverts: y(j) is the output while
%   u(j) is applied, formed from column j of X (the play states after the
%   play update with u(j), before that sample's drift) and u(j). The last
%   column of X, the state after the record, has no input of its own and is
%   not used.
%
%   Arguments (real double; u and w are read in storage order, any shape):
%     X       state trajectory, nPlay-by-(N + 1), as simPowCreep returns it.
%     u       the N inputs that drove X, in input units (for a piezo stage:
%             V).
%     w       weights, nPlay + 1 elements: w(1) the linear gain (output units
%             per input unit, e.g. um/V), w(k+1) the weight of play
%             operator k. nPlay is numel(w) - 1.
%
%   Result:
%     y       1-by-N model output, in output units (e.g. um).
%
%   Notes:
%     Each output is w(1)*u(j) + S, where S is the sum over k of
%     w(k+1)*X(k,j), accumulated from +0 in increasing k, as invPowCreep
%     forms its play sum. The function works over all samples at once but
%     keeps this order of operations, so its result does not depend on the
%     host's matrix products.
%     Round trip: for a desired output yd, U = invPowCreep(N, ..., z, yd)
%     from the state z, and X = simPowCreep(N + 1, ..., z, U) from the same
%     state, powCreepOutput(X, U, w) gives yd back up to rounding at every
%     sample where the compensator's first guess classified the play
%     operators as its result moves them.
%     NaN or Inf in X or u propagate into y; they are not errors.
%     Errors: MyToolbox:sim:nrhs for other than 3 arguments;
%     MyToolbox:arg:type for an argument that is not a real double
%     array, MyToolbox:arg:length for an empty w, MyToolbox:arg:shape when
%     X does not have nPlay rows and N + 1 columns.
%
%   Example:
%     % One operator (threshold 1 V, weight 0.5) beside the linear gain 1;
%     % the input 1 V sits at the edge of the band, so only the drift
%     % (0.05 V per step) moves the state:
%     X = simPowCreep(3, 0.1, 1, 0.5, 2, 1, 0, [1 1]);
%     y = powCreepOutput(X, [1 1], [1 0.5])   % [1 1.025]
%
%   See also simPowCreep, invPowCreep, fitPowCreep, logCreepOutput.

requireArgumentCount('powCreepOutput', nargin, 3, 3);
[X, u, w] = varargin{:};
checkDouble(X, 'Argument 1 (X)');
checkDouble(u, 'Argument 2 (u)');
checkDouble(w, 'Argument 3 (w)');
if isempty(w)
    toolboxError('MyToolbox:arg:length', ['Argument 3 (w) must hold at least 1 element (the ' ...
        'linear gain w(1)); it holds 0.']);
end
nPlay = numel(w) - 1;
N = numel(u);
if ndims(X) ~= 2 || size(X, 1) ~= nPlay
    toolboxError('MyToolbox:arg:shape', ['Argument 1 (X) must have nPlay = numel(w) - 1 = %d ' ...
        'rows; it is %s.'], nPlay, sizeText(X));
end
if size(X, 2) ~= N + 1
    toolboxError('MyToolbox:arg:shape', ['Argument 1 (X) must have numel(u) + 1 = %d columns ' ...
        '(a simulation of N + 1 samples driven by the N inputs); it is %s.'], N + 1, sizeText(X));
end
y = w(1) * reshape(u, 1, N) + weightedRows(X(:, 1:N), w(2:end));
end

%!test
%! X = simPowCreep (3, 0.1, 1, 0.5, 2, 1, 0, [1 1]);
%! assert (powCreepOutput (X, [1 1], [1 0.5]), [1 1.025], 1e-15);
%!error id=MyToolbox:sim:nrhs powCreepOutput (1)
