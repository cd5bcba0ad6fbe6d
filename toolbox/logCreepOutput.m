function y = logCreepOutput(varargin)
%LOGCREEPOUTPUT  Output of the log-creep model from its simulated states.
%   y = logCreepOutput(X, u, w, c, nDec) forms the model output for each of
%   the N inputs u from the state trajectory that simLogCreep returns when
%   it runs N + 1 samples driven by them,
%     X = simLogCreep(N + 1, dt, r, a, nDec, tau, nPlay, nCreep, x0, u),
%   with the output map that invLogCreep inverts: y(j) is the output while
%   u(j) is applied, formed from column j of X (the play states after u(j)
%   and the creep states before step j) and u(j). The last column of X,
%   the state after the record, has no input of its own and is not used.
%
%   Arguments (real double; u, w and c are read in storage order, any
%   shape):
%     X       state trajectory, M-by-(N + 1), M = nPlay + nDec*nCreep,
%             laid out as simLogCreep returns it.
%     u       the N inputs that drove X, in input units (for a piezo stage:
%             V).
%     w       weights, nPlay + 1 elements: w(1) the linear gain (output units
%             per input unit, e.g. um/V), w(i+1) the weight of play
%             operator i. nPlay is numel(w) - 1.
%     c       creep weights, nCreep elements, output units per input unit;
%             c(k) weights creep element k in every decade. nCreep is
%             numel(c).
%     nDec    number of decades, a nonnegative integer.
%
%   Result:
%     y       1-by-N model output, in output units (e.g. um).
%
%   Notes:
%     Each output is (w(1)*u(j) + P) + C, where P is the sum over i of
%     w(i+1)*X(i,j) and C the sum over k of S(k)*c(k), S(k) being the sum
%     over decades d = 0, 1, ... of X(nPlay + d*nCreep + k, j); every sum
%     is accumulated from +0 in increasing index, as invLogCreep forms P and
%     C. The function works over all samples at once but keeps this order
%     of operations, so its result does not depend on the host's matrix
%     products.
%     Round trip: for a desired output yd, U = invLogCreep(N, ..., s, yd)
%     from the state s, and X = simLogCreep(N + 1, ..., s, U) from the same
%     state, logCreepOutput(X, U, w, c, nDec) gives yd back up to rounding
%     at every sample where the compensator's first guess classified the
%     play operators as its result moves them.
%     NaN or Inf in X or u propagate into y; they are not errors. A
%     trajectory simulated with dt/tau >= 2 diverges (the explicit Euler
%     creep step of decade 0 multiplies by dt/tau, see simLogCreep): a model
%     needs dt/tau < 2.
%     Errors: MyToolbox:sim:nrhs for other than 5 arguments;
%     MyToolbox:arg:type for an argument that is not a real double
%     array, MyToolbox:arg:value for an nDec that is not a nonnegative
%     integer, MyToolbox:arg:length for an empty w, MyToolbox:arg:shape
%     when X does not have M rows and N + 1 columns.
%
%   Example:
%     % One play operator (threshold 1 V, weight 0.5) beside the linear
%     % gain 1, one decade of one creep element (weight 0.2):
%     X = simLogCreep(3, 0.5, 1, 0.1, 1, 2, 1, 1, [0; 0], [3 3]);
%     y = logCreepOutput(X, [3 3], [1 0.5], 0.2, 1)   % [4 4.145]
%     % the play state is 2 at both samples; the creep state is 0 and then
%     % 0.725, after one step.
%
%   See also simLogCreep, invLogCreep, fitLogCreep, powCreepOutput.

requireArgumentCount('logCreepOutput', nargin, 5, 5);
[X, u, w, c, nDec] = varargin{:};
checkDouble(X, 'Argument 1 (X)');
checkDouble(u, 'Argument 2 (u)');
checkDouble(w, 'Argument 3 (w)');
checkDouble(c, 'Argument 4 (c)');
checkDouble(nDec, 'Argument 5 (nDec)');
requireValue(isscalar(nDec) && nDec >= 0 && nDec == round(nDec) && isfinite(nDec), ...
    'Argument 5 (nDec)', 'a nonnegative integer (the number of decades)', nDec);
if isempty(w)
    toolboxError('MyToolbox:arg:length', ['Argument 3 (w) must hold at least 1 element (the ' ...
        'linear gain w(1)); it holds 0.']);
end
nPlay = numel(w) - 1;
nCreep = numel(c);
N = numel(u);
M = nPlay + nDec * nCreep;
if ndims(X) ~= 2 || size(X, 1) ~= M
    toolboxError('MyToolbox:arg:shape', ['Argument 1 (X) must have M = nPlay + nDec*nCreep = ' ...
        '%d + %d*%d = %d rows (nPlay from w, nCreep from c); it is %s.'], nPlay, nDec, ...
        nCreep, M, sizeText(X));
end
if size(X, 2) ~= N + 1
    toolboxError('MyToolbox:arg:shape', ['Argument 1 (X) must have numel(u) + 1 = %d columns ' ...
        '(a simulation of N + 1 samples driven by the N inputs); it is %s.'], N + 1, sizeText(X));
end
y = (w(1) * reshape(u, 1, N) + weightedRows(X(1:nPlay, 1:N), w(2:end))) + ...
    weightedRows(creepSums(X, nPlay, nDec, nCreep, N), c);
end

%!test
%! % The linear gain, the play state 2 and the creep state 0.725.
%! X = simLogCreep (3, 0.5, 1, 0.1, 1, 2, 1, 1, [0; 0], [3 3]);
%! assert (logCreepOutput (X, [3 3], [1 0.5], 0.2, 1), [4 4.145], 1e-14);
%!error id=MyToolbox:sim:nrhs logCreepOutput (1, 2)
%!error id=MyToolbox:arg:shape logCreepOutput (zeros (3, 3), [1 2], [1 0.5], 0.2, 1)
