function varargout = invLogCreep(varargin)
%INVLOGCREEP  Compensate the log-creep model: inputs for a desired output.
%   [U, S] = invLogCreep(N, dt, r, a, w, c, nDec, tau, nPlay, nCreep, state, y)
%   computes, sample by sample, the input that makes the log-creep model
%   (see simLogCreep) produce the desired output y from its present state,
%   and advances the model state with that input: the play operators take
%   their update and the creep elements one explicit Euler step. S is the
%   state after the last sample, an array of state's shape; state itself
%   is left as it was. Passing S as state to the next call continues where
%   this one ended: splitting y over several calls gives the same result
%   as one.
%   U = invLogCreep(N, dt, r, a, w, c, nDec, tau, nPlay, nCreep, state, y),
%   with one result, writes the new state into the array state itself
%   instead (see Notes).
%
%   Arguments (arrays real double, read in storage order, any shape, none
%   read with N = 0; scalars and counts of any real numeric class, logical
%   or char, read as their first element, a char as its character code;
%   counts are truncated toward zero):
%     N       sample count, scalar: the number of elements of U.
%     dt      Euler time step, scalar, in seconds.
%     r       play thresholds, nPlay elements, in input units (for a piezo
%             stage: V).
%     a       creep dead-zone half-widths, nCreep elements, in input units;
%             read only when nDec >= 1.
%     w       weights, nPlay + 1 elements: w(1) is the linear gain (output
%             units per input unit, e.g. um/V), w(i+1) the weight of play
%             operator i.
%     c       creep weights, nCreep elements, output units per input unit;
%             c(k) weights creep element k in every decade.
%     nDec    number of creep decades, scalar count.
%     tau     time constant of decade 0, scalar, in seconds; decade d has
%             the time constant 10^d*tau.
%     nPlay   number of play operators, scalar count.
%     nCreep  number of creep elements per decade, scalar count.
%     state   model state, M = nPlay + nDec*nCreep elements, laid out as a
%             column of simLogCreep's result: play states, then creep
%             element k of decade d at nPlay + d*nCreep + k (k 1-based, d
%             0-based); see simLogCreep for a state after a known input
%             history. Read; with one result, overwritten in place.
%     y       desired output sequence, N elements, in output units (um).
%
%   Results:
%     U       1-by-N input sequence, in input units.
%     S       the state after the last sample, of state's shape.
%
%   Notes:
%     The output inverted for each sample with input u is
%       w(1)*u + sum_i w(i+1)*z(i) + sum_k c(k)*(sum over decades of x(d,k)),
%     z being the play states after the update with u and x the creep
%     states before that sample's step. The inversion takes one pass: a
%     first guess decides which play operators the input drags, and U is
%     exact (up to rounding) whenever that guess drags the same ones.
%     One result: state is an input that changes, and with it every array
%     that shares its data. MATLAB and Octave share data between variables
%     until one is changed by their own code, so after s2 = s a call with
%     s changes s2 too. In Octave a constant of the program (s = [0; 0]
%     inside a function or loop) is changed for every later pass, and a
%     column slice or reshape passed directly (X(:, k), X(:)) changes X,
%     while a range, diagonal or permutation matrix (0:1, eye(2)) is
%     converted for the call and its update is lost. In MATLAB any other
%     expression passed as state is a temporary whose update is lost. Pass
%     a variable that holds an array of its own, e.g. state = zeros(M, 1)
%     (s*1 makes one), or use the two-result form.
%     A zero linear gain w(1) gives an infinite first guess (every operator
%     counts as dragged) or a NaN one (none does); a zero denominator gives
%     an infinite or NaN input, which is applied like any other.
%     A NaN desired output gives a NaN input; that sample then moves no
%     play operator and leaves every creep state at its value.
%     With N = 0, U is 1-by-0 and state is left unchanged.
%     Step stability: the state advances by the explicit Euler step of
%     simLogCreep, which diverges once dt/(10^d*tau) reaches 2 in some
%     decade d; a model needs dt/tau < 2 (decade 0 is the fastest). The
%     module does not check this; fitLogCreep refuses such structures.
%     Errors: MyToolbox:sim:nrhs for a wrong number of arguments or
%     results (one or two results are required), MyToolbox:arg:count,
%     MyToolbox:arg:type (also for a scalar that is empty, complex,
%     sparse, a cell, a struct or a function handle), MyToolbox:arg:length
%     and MyToolbox:arg:size for arguments the model cannot use; the state
%     is not changed then.
%
%   Example:
%     % One play operator (threshold 1 V, weight 1) and no creep: a desired
%     % output of 3 needs the input 2, in the first call and in the next.
%     [U1, s] = invLogCreep(1, 1e-3, 1, [], [1 1], [], 0, 1, 1, 0, 0, 3)  % 2, s = 1
%     [U2, s] = invLogCreep(1, 1e-3, 1, [], [1 1], [], 0, 1, 1, 0, s, 3)  % 2, s = 1
%
%   See also simLogCreep, fitLogCreep, logCreepOutput, invPowCreep, simPowCreep,
%   simplexInterp.

notCompiled(mfilename);

%!test
%! % A desired output of 3 needs 2 V with one operator of weight 1.
%! [U, s] = invLogCreep (1, 1e-3, 1, [], [1 1], [], 0, 1, 1, 0, 0, 3);
%! assert ([U s], [2 1]);
%!test
%! % The compensated input, simulated, gives the desired output back.
%! t = (0:199) * 1e-3;  yd = 4 * (1 - cos (2 * pi * 5 * t));
%! r = [0.5 1.5];  w = [1 0.3 0.2];  c = 0.1;
%! U = invLogCreep (200, 1e-3, r, 0, w, c, 2, 0.01, 2, 1, zeros (4, 1), yd);
%! X = simLogCreep (201, 1e-3, r, 0, 2, 0.01, 2, 1, zeros (4, 1), U);
%! assert (logCreepOutput (X, U, w, c, 2), yd, 1e-9);
%!error id=MyToolbox:sim:nrhs invLogCreep (1)
