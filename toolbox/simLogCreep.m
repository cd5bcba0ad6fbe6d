function varargout = simLogCreep(varargin)
%SIMLOGCREEP  Simulate the log-creep hysteresis model over an input sequence.
%   X = simLogCreep(N, dt, r, a, nDec, tau, nPlay, nCreep, x0, u) runs the
%   log-creep model for N samples and returns its state trajectory. The
%   model has nPlay play operators (backlash elements) and nDec decades of
%   nCreep creep elements each; decade d relaxes with the time constant
%   10^d*tau, so the decades cover creep over nDec orders of magnitude in
%   time. The creep states are integrated by the explicit Euler method.
%
%   Arguments (arrays real double, read in storage order, any shape;
%   scalars and counts of any real numeric class, logical or char, read as
%   their first element, a char as its character code; counts are
%   truncated toward zero, so 2.9 acts as 2 and 0.5 or -0.7 as 0):
%     N       sample count, scalar: the number of columns of X, at least 1.
%     dt      Euler time step, scalar, in seconds.
%     r       play thresholds, nPlay elements, in input units (for a piezo
%             stage: V); operator i follows the input with a backlash of
%             r(i). Read only when N >= 2.
%     a       creep dead-zone half-widths, nCreep elements, in input units;
%             a(k) serves element k of every decade. Read only when N >= 2
%             and nDec >= 1.
%     nDec    number of creep decades, scalar count.
%     tau     time constant of decade 0, scalar, in seconds.
%     nPlay   number of play operators, scalar count.
%     nCreep  number of creep elements per decade, scalar count.
%     x0      initial state, M = nPlay + nDec*nCreep elements (see X).
%     u       input sequence, at least N - 1 elements, in input units;
%             u(j) drives step j, and the last sample's input is not used.
%
%   Result:
%     X       M-by-N state trajectory. Rows 1 to nPlay hold the play
%             states; creep element k (1-based) of decade d (0-based) is
%             row nPlay + d*nCreep + k. Column j pairs the play states after
%             the input u(j) with the creep states before step j; the last
%             column repeats the play states of the one before it and holds
%             the creep states after N - 1 steps. With N = 1, X is x0 as a
%             column; with N = 0, X is M-by-0.
%
%   Notes:
%     The model output that invLogCreep inverts is formed from a column j
%     and u(j): w(1)*u(j) + w(2:end)'*X(1:nPlay,j) plus, for each element
%     k, c(k) times the sum of its creep states over all decades.
%     A play operator moves only when the input leaves its band strictly:
%     an input exactly r(i) from the state leaves it where it is.
%     A NaN input sample moves no play operator and leaves every creep
%     state at its value.
%     The state after a known input history: the last column of a run of
%     K + 1 samples driven by the K inputs of the history is the state a
%     compensator (invLogCreep) continues from, rather than a state at rest
%     (up to the last bit of the creep states, which invLogCreep steps with
%     another order of multiplications, and an input exactly r(i) from a
%     play state, which invLogCreep counts as moving it); see the example.
%     Step stability: the Euler step of decade d multiplies the distance of
%     a creep state from its dead zone by 1 - q, q = dt/(10^d*tau), so it
%     diverges once q reaches 2. Decade 0 has the largest q, so a model
%     needs dt/tau < 2 (and dt/tau <= 1 keeps the creep states from
%     overshooting). The module does not check this: for example
%     simLogCreep(4, 1, 1, 0, 1, 0.1, 1, 1, [0; 0], [5 5 5]) (dt/tau = 10)
%     gives the creep states 0, 50, -400 and 3650. fitLogCreep refuses such
%     structures.
%     Errors: MyToolbox:sim:nrhs for a wrong number of arguments or
%     results (one result is required), MyToolbox:arg:count,
%     MyToolbox:arg:type (also for a scalar that is empty, complex,
%     sparse, a cell, a struct or a function handle), MyToolbox:arg:length
%     and MyToolbox:arg:size (also for a result with more than 2^48 - 1
%     rows or columns, the most a MATLAB or Octave array can have) for
%     arguments the model cannot use; nothing is computed then.
%
%   Example:
%     % One play operator (threshold 1 V) and one decade of one creep
%     % element (dead zone 0.1 V, tau = 2 s), stepped once by 0.5 s:
%     X = simLogCreep(2, 0.5, 1, 0.1, 1, 2, 1, 1, [0; 0], 3)
%     % X = [2 2; 0 0.725]: the play state follows the input 3 V at a
%     % distance of 1 V; the creep state moves (3 - 0.1)/2*0.5 toward it.
%
%     % The state after a wipe-out sequence, an oscillation decaying to
%     % 0 V followed by a hold of 1 s at 0 V, sampled at 1 kHz, with the
%     % same model: the state to start compensating from.
%     t = (0:1999) * 1e-3;
%     history = [100 * exp(-t / 0.4) .* cos(2 * pi * 10 * t), zeros(1, 1000)];
%     H = simLogCreep(numel(history) + 1, 1e-3, 1, 0.1, 1, 2, 1, 1, [0; 0], history);
%     state = H(:, end);
%
%   See also invLogCreep, logCreepOutput, fitLogCreep, simPowCreep, invPowCreep,
%   simplexInterp.

notCompiled(mfilename);

%!test
%! % One play operator and one creep element stepped once: the play state
%! % follows 3 V at 1 V, the creep state moves (3 - 0.1)/2*0.5 toward it.
%! X = simLogCreep (2, 0.5, 1, 0.1, 1, 2, 1, 1, [0; 0], 3);
%! assert (X, [2 2; 0 0.725], 1e-15);
%!test
%! % An input that stays within every threshold and dead zone of a model
%! % at rest moves nothing.
%! X = simLogCreep (5, 1e-3, [0.5 1], 0.2, 3, 0.01, 2, 1, zeros (5, 1), [0.1 -0.2 0.15 0]);
%! assert (isequal (X, zeros (5, 5)));
%!error id=MyToolbox:sim:nrhs simLogCreep (1)
