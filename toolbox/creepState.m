function state = creepState(model, uHistory, varargin)
%CREEPSTATE  State of a fitted creep model after a known input history.
%   state = creepState(model, uHistory) is the state of the model struct
%   (as fitLogCreep or fitPowCreep return it, or loadCreepModel reads it)
%   after the K inputs uHistory from rest, for example after a wipe-out
%   sequence: the state to start compensating from (invCreep's option
%   'state').
%   state = creepState(model, uHistory, name, value, ...) sets the step or
%   the state before the history by name.
%
%   Arguments:
%     model     model struct, as for simCreep (see there).
%     uHistory  the inputs applied, K samples (a row or a column, real
%               double), in input units (for a piezo stage: V).
%
%   Options (name-value pairs):
%     'dt'     the step of uHistory, in seconds. Default model.dt; a
%              log-creep model needs dt/tau < 2.
%     'state'  the state before the history, a vector of the state length.
%              Default: at rest (zeros).
%
%   Result:
%     state   the state after the last input, a column of the state length
%             (M for a log-creep model, nPlay for a power-creep model).
%
%   Notes:
%     The state is the last column of simLogCreep or simPowCreep run over
%     K + 1 samples driven by the K inputs, in the layout the compensators
%     take (see simLogCreep and simPowCreep for that recipe, and where a
%     compensator's own state differs from it in the last bit). It is
%     simCreep's second result for the same inputs; with K = 0 it is the
%     state before the history.
%     Errors: those of simCreep, with uHistory in place of u.
%
%   Example:
%     % One operator (threshold 1 V, weight 0.5, b = 0.5, p = 2, step
%     % 0.1 s): the input 3 V drags it to 2 V, the return to 0 V to 1 V,
%     % and that step's drift carries it 0.05 V toward the input:
%     m = struct('dt', 0.1, 'r', 1, 'nPlay', 1, 'w', [1 0.5], 'b', 0.5, 'p', 2);
%     s = creepState(m, [3 0])                            % 0.95
%     % the history in two parts:
%     s2 = creepState(m, 0, 'state', creepState(m, 3))    % 0.95
%
%   See also invCreep, simCreep, simLogCreep, simPowCreep, fitLogCreep,
%   fitPowCreep.

requireArgumentCount('creepState', nargin, 2, Inf);
model = checkCreepModel(model);
uHistory = checkSamples(uHistory, 'Argument 2 (uHistory)');
options = creepOptions(model, varargin, 2, {'dt', 'state'});
X = simulateModel(model, options.dt, options.state, uHistory);
state = X(:, end);
end

%!test
%! % The history in one call and in two gives the same state.
%! m = struct ('dt', 0.1, 'r', 1, 'nPlay', 1, 'w', [1 0.5], 'b', 0.5, 'p', 2);
%! assert (creepState (m, [3 0]), 0.95, 1e-15);
%! assert (creepState (m, 0, 'state', creepState (m, 3)), creepState (m, [3 0]));
%!error id=MyToolbox:sim:nrhs creepState (1)
