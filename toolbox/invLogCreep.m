function varargout = invLogCreep(varargin)
%INVLOGCREEP  Compensate the log-creep model: inputs for a desired output.
%   U = invLogCreep(N, dt, r, a, w, c, nDec, tau, nPlay, nCreep, state, y)
%   computes, sample by sample, the input that makes the log-creep model
%   (see simLogCreep) produce the desired output y from its present state,
%   and advances the model state with that input: the play operators take
%   their update and the creep elements one explicit Euler step. The model
%   state after the last sample is written into the array state itself, so
%   the next call continues where this one ended.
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
%             0-based). Read, and overwritten in place.
%     y       desired output sequence, N elements, in output units (um).
%
%   Result:
%     U       1-by-N input sequence, in input units.
%
%   Notes:
%     The output inverted for each sample with input u is
%       w(1)*u + sum_i w(i+1)*z(i) + sum_k c(k)*(sum over decades of x(d,k)),
%     z being the play states after the update with u and x the creep
%     states before that sample's step. The inversion takes one pass: a
%     first guess decides which play operators the input drags, and U is
%     exact (up to rounding) whenever that guess drags the same ones.
%     In-place state: state is an input that changes. Pass a variable that
%     holds an array of its own, e.g. state = zeros(M, 1), and pass the
%     same variable again to continue. Copies made by assignment share
%     their data until one is changed by MATLAB or Octave code, and this
%     function writes into that shared data: after s2 = s, a call with s
%     changes s2 too, and a literal or expression passed as state is
%     updated and lost. Keep a snapshot with snapshot = s*1, which is a new
%     array.
%     A zero linear gain w(1) gives an infinite first guess (every operator
%     counts as dragged) or a NaN one (none does); a zero denominator gives
%     an infinite or NaN input, which is applied like any other.
%     A NaN desired output gives a NaN input; that sample then moves no
%     play operator and leaves every creep state at its value.
%     With N = 0, U is 1-by-0 and state is left unchanged.
%     Errors: MyToolbox:sim:nrhs for a wrong number of arguments or
%     results (one result is required), MyToolbox:arg:count,
%     MyToolbox:arg:type (also for a scalar that is empty, complex,
%     sparse, a cell, a struct or a function handle), MyToolbox:arg:length
%     and MyToolbox:arg:size for arguments the model cannot use; the state is not changed then.
%
%   Example:
%     % One play operator (threshold 1 V, weight 1) and no creep: a desired
%     % output of 3 needs the input 2, in the first call and in the next.
%     s = zeros(1, 1);
%     U1 = invLogCreep(1, 1e-3, 1, [], [1 1], [], 0, 1, 1, 0, s, 3)  % 2
%     s                                                             % 1
%     U2 = invLogCreep(1, 1e-3, 1, [], [1 1], [], 0, 1, 1, 0, s, 3)  % 2
%
%   See also simLogCreep, invPowCreep, simPowCreep, simplexInterp.

notCompiled(mfilename);
