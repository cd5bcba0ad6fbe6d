function varargout = invPowCreep(varargin)
%INVPOWCREEP  Compensate the power-creep model: inputs for a desired output.
%   [U, S] = invPowCreep(N, dt, r, w, b, p, nPlay, z, y) computes, sample
%   by sample, the input that makes the power-creep model (see simPowCreep)
%   produce the desired output y from its present state z, and advances the
%   model state with that input: each play operator takes its update and
%   then one power-law drift step. S is the state after the last sample, an
%   array of z's shape; z itself is left as it was. Passing S as z to the
%   next call continues where this one ended: splitting y over several
%   calls gives the same result as one.
%   U = invPowCreep(N, dt, r, w, b, p, nPlay, z, y), with one result, writes
%   the new state into the array z itself instead (see Notes).
%
%   Arguments (arrays real double, read in storage order, any shape, none
%   read with N = 0; scalars and counts of any real numeric class, logical
%   or char, read as their first element, a char as its character code;
%   counts are truncated toward zero):
%     N       sample count, scalar: the number of elements of U.
%     dt      Euler time step, scalar, in seconds.
%     r       play thresholds, nPlay elements, in input units (for a piezo
%             stage: V), positive.
%     w       weights, nPlay + 1 elements: w(1) is the linear gain (output
%             units per input unit, e.g. um/V), w(k+1) the weight of play
%             operator k.
%     b       creep coefficient, scalar, in input units per second.
%     p       creep exponent, scalar, not 1; the drift factor is
%             c = b/(p - 1).
%     nPlay   number of play operators, scalar count.
%     z       play states, nPlay elements, in input units (see simPowCreep
%             for a state after a known input history). Read; with one
%             result, overwritten in place.
%     y       desired output sequence, N elements, in output units (um).
%
%   Results:
%     U       1-by-N input sequence, in input units.
%     S       the state after the last sample, of z's shape.
%
%   Notes:
%     The output inverted for each sample with input u is
%       w(1)*u + sum_k w(k+1)*z(k),
%     z being the play states after the update with u; the drift acts
%     after the output is formed. The inversion takes one pass: a first
%     guess decides which operators the input drags, and U is exact (up to
%     rounding) whenever that guess drags the same ones.
%     One result: z is an input that changes, and with it every array that
%     shares its data. MATLAB and Octave share data between variables
%     until one is changed by their own code, so after z2 = z a call with
%     z changes z2 too. In Octave a constant of the program (z = [0 0 0]
%     inside a function or loop) is changed for every later pass, and a
%     column slice or reshape passed directly (Z(:, k), Z(:)) changes Z,
%     while a range, diagonal or permutation matrix (0:1, eye(2)) is
%     converted for the call and its update is lost. In MATLAB any other
%     expression passed as z is a temporary whose update is lost. Pass a
%     variable that holds an array of its own, e.g. z = zeros(nPlay, 1)
%     (z*1 makes one), or use the two-result form.
%     p = 1 makes c infinite (NaN when b = 0): every drift step is then
%     infinite or NaN, and such values stay in z. A zero threshold turns
%     that state NaN, and every later input with it. A NaN desired output
%     gives a NaN input and, with nPlay >= 1 and p ~= 0, a NaN state.
%     A zero linear gain w(1) gives an infinite first guess (every operator
%     counts as dragged) or a NaN one (none does).
%     With N = 0, U is 1-by-0 and z is left unchanged.
%     In MATLAB on Windows the compiled module is invPowCreepW.mexw64: it
%     takes the same arguments, and this file passes calls of invPowCreep
%     on to it there, so that either name works. Every operation but pow
%     gives the same bits on every platform; pow is the platform math
%     library's, and Linux's and Windows' differ in the last bit for some
%     bases with every exponent but 0 and 1, integral ones included (p = 2
%     in about 0.1 % of bases, p = 3 in a quarter, p = 4 in half). Such a
%     difference carries into the states and inputs that follow, and
%     through the feedback of the compensation it can grow until the two
%     platforms follow different trajectories; results agree to the bit
%     across platforms for p = 0 and p = 1 (up to NaN signs).
%     Errors: MyToolbox:sim:nrhs for a wrong number of arguments or
%     results (one or two results are required), MyToolbox:arg:count,
%     MyToolbox:arg:type (also for a scalar that is empty, complex,
%     sparse, a cell, a struct or a function handle), MyToolbox:arg:length
%     and MyToolbox:arg:size for arguments the model cannot use; z is not
%     changed then.
%
%   Example:
%     % One operator (threshold 1 V, weight 1) without drift (b = 0): a
%     % desired output of 3 needs the input 2, in this call and the next.
%     [U1, z] = invPowCreep(1, 0.1, 1, [1 1], 0, 2, 1, 0, 3)   % 2, z = 1
%     [U2, z] = invPowCreep(1, 0.1, 1, [1 1], 0, 2, 1, z, 3)   % 2, z = 1
%
%   See also simPowCreep, fitPowCreep, powCreepOutput, invLogCreep, simLogCreep,
%   simplexInterp.

% Octave and MATLAB on Linux call the module of this name; MATLAB on Windows
% reaches this file and forwards to the module's Windows name.
[varargout{1:nargout}] = notCompiled(mfilename, 'invPowCreepW', varargin{:});

%!test
%! % Without drift a desired output of 3 needs 2 V, twice.
%! [U1, z] = invPowCreep (1, 0.1, 1, [1 1], 0, 2, 1, 0, 3);
%! [U2, z] = invPowCreep (1, 0.1, 1, [1 1], 0, 2, 1, z, 3);
%! assert ([U1 U2 z], [2 2 1]);
%!test
%! % The compensated input, simulated, gives the desired output back.
%! t = (0:199) * 1e-3;  yd = 4 * (1 - cos (2 * pi * 5 * t));
%! U = invPowCreep (200, 1e-3, [0.5 1.5], [1 0.3 0.2], 0.5, 2.5, 2, [0; 0], yd);
%! X = simPowCreep (201, 1e-3, [0.5 1.5], 0.5, 2.5, 2, [0; 0], U);
%! assert (powCreepOutput (X, U, [1 0.3 0.2]), yd, 1e-9);
%!error id=MyToolbox:sim:nrhs invPowCreep (1)
