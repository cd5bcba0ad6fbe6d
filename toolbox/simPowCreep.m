function varargout = simPowCreep(varargin)
%SIMPOWCREEP  Simulate the power-creep hysteresis model over an input sequence.
%   X = simPowCreep(N, dt, r, b, p, nPlay, x0, u) runs the power-creep
%   model for N samples and returns its state trajectory. The model is a
%   bank of nPlay play operators (backlash elements) that all see the same
%   input; after each play update an operator's state drifts toward the
%   input by one explicit Euler step of the power law
%     dz/dt = c*sign(u - z)*(|u - z|/r)^p,  c = b/(p - 1),
%   so the play states themselves creep.
%
%   Arguments (arrays real double, read in storage order, any shape;
%   scalars and counts of any real numeric class, logical or char, read as
%   their first element, a char as its character code; counts are
%   truncated toward zero, so 2.9 acts as 2 and 0.5 or -0.7 as 0):
%     N       sample count, scalar: the number of columns of X, at least 1.
%     dt      Euler time step, scalar, in seconds.
%     r       play thresholds, nPlay elements, in input units (for a piezo
%             stage: V): the half-width of each operator's band, positive.
%             Read only when N >= 2.
%     b       creep coefficient, scalar, in input units per second.
%     p       creep exponent, scalar, not 1.
%     nPlay   number of play operators, scalar count: the rows of X.
%     x0      initial play states, nPlay elements, in input units.
%     u       input sequence, at least N - 1 elements, in input units;
%             u(j) drives step j, and the last sample's input is not used.
%
%   Result:
%     X       nPlay-by-N state trajectory. Column j (j < N) holds the play
%             outputs for the input u(j), with the drift of the steps
%             before it; the last column holds the states after the drift
%             of the last step, with no play update. With N = 1, X is x0 as
%             a column.
%
%   Notes:
%     The model output that invPowCreep inverts is formed from a column j
%     and u(j): w(1)*u(j) + w(2:end)'*X(:,j).
%     A play operator moves only when the input leaves its band strictly.
%     The drift step is not clamped: a large dt*c carries a state past the
%     input.
%     p = 1 makes c infinite (NaN when b = 0): every drift step is then
%     infinite or NaN. A zero threshold gives NaN from the second column
%     on; a NaN input sample makes the next column NaN (for p ~= 0).
%     The state after a known input history: the last column of a run of
%     K + 1 samples driven by the K inputs of the history is the state a
%     compensator (invPowCreep) continues from, rather than a state at rest
%     (up to the last bit of the drift, which invPowCreep forms with
%     another order of multiplications, and an input exactly r(k) from a
%     state, which invPowCreep counts as moving it); see the example.
%     In MATLAB on Windows the compiled module is simPowCreepW.mexw64: it
%     takes the same arguments, and this file passes calls of simPowCreep
%     on to it there, so that either name works. Every operation but pow
%     gives the same bits on every platform; pow is the platform math
%     library's, and Linux's and Windows' differ in the last bit for some
%     bases with every exponent but 0 and 1, integral ones included (p = 2
%     in about 0.1 % of bases, p = 3 in a quarter, p = 4 in half). Such a
%     difference carries into the states that follow, so results agree
%     to the bit across platforms for p = 0 and p = 1 (up to NaN signs)
%     and otherwise only to rounding.
%     Errors: MyToolbox:sim:nrhs for a wrong number of arguments or
%     results (one result is required), MyToolbox:arg:count,
%     MyToolbox:arg:type (also for a scalar that is empty, complex,
%     sparse, a cell, a struct or a function handle), MyToolbox:arg:length
%     and MyToolbox:arg:size (also for a result with more than 2^48 - 1
%     rows or columns, the most a MATLAB or Octave array can have) for
%     arguments the model cannot use; nothing is computed then.
%
%   Example:
%     % One operator (threshold 1 V) at 0 V, input 1 V: the input is at
%     % the edge of the band, so only the drift moves the state, by
%     % dt*b/(p - 1) = 0.1*0.5/1:
%     X = simPowCreep(2, 0.1, 1, 0.5, 2, 1, 0, [1 5])   % X = [0 0.05]
%
%     % The state after a wipe-out sequence, an oscillation decaying to
%     % 0 V followed by a hold of 1 s at 0 V, sampled at 1 kHz: the state
%     % to start compensating from.
%     t = (0:1999) * 1e-3;
%     history = [100 * exp(-t / 0.4) .* cos(2 * pi * 10 * t), zeros(1, 1000)];
%     H = simPowCreep(numel(history) + 1, 1e-3, 1, 0.5, 2, 1, 0, history);
%     z = H(:, end);
%
%   See also invPowCreep, powCreepOutput, fitPowCreep, simLogCreep, invLogCreep,
%   simplexInterp.

% Octave and MATLAB on Linux call the module of this name; MATLAB on Windows
% reaches this file and forwards to the module's Windows name.
[varargout{1:nargout}] = notCompiled(mfilename, 'simPowCreepW', varargin{:});

%!test
%! % At the edge of its band only the drift moves the state: dt*b/(p - 1).
%! X = simPowCreep (2, 0.1, 1, 0.5, 2, 1, 0, [1 5]);
%! assert (X, [0 0.05], 1e-15);
%!test
%! % Without drift (b = 0) the operators are plain play operators: the
%! % input 3 drags them to 2.5 and 2, the return to 0 to 0.5 and 1.
%! X = simPowCreep (3, 0.1, [0.5 1], 0, 2, 2, [0; 0], [3 0]);
%! assert (X, [2.5 0.5 0.5; 2 1 1]);
%!error id=MyToolbox:sim:nrhs simPowCreep (1)
