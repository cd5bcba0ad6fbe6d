function options = creepOptions(model, args, first, names)
%CREEPOPTIONS  The options of a function that runs a checked model (see
%   checkCreepModel): ARGS are the name-value pairs after argument FIRST,
%   NAMES those of 'dt', 'state' and 'range' that the function takes.
%   OPTIONS holds dt (default model.dt; for a log-creep model with creep
%   below 2*tau, where the explicit Euler creep step stays stable), state
%   (default at rest; a column of the state length) and range ([uMin uMax],
%   or [] for none, the default).
if mod(numel(args), 2) ~= 0
    plural = 's';
    if numel(args) == 1
        plural = '';
    end
    toolboxError('MyToolbox:arg:option', ['Options must come in name-value pairs after argument %d; ' ...
        'got %d argument%s there.'], first, numel(args), plural);
end
if strcmp(model.family, 'log')
    stateLength = model.M;
    layout = 'M = nPlay + nDec*nCreep = %s (the play states, then the creep states)';
else
    stateLength = model.nPlay;
    layout = 'nPlay = %s (one state per play operator)';
end
options = struct('dt', model.dt, 'state', zeros(stateLength, 1), 'range', []);
stepLabel = 'Argument 1 (model).dt (the step without option ''dt'')';
for k = 1:2:numel(args)
    name = args{k};
    if ~ischar(name) || ~any(strcmp(name, names))
        if ischar(name)
            what = ['''' name ''''];
        else
            what = describeValue(name);
        end
        toolboxError('MyToolbox:arg:option', 'Argument %d must be an option name, one of %s; got %s.', ...
            first + k, strjoin(names, ', '), what);
    end
    label = sprintf('Option ''%s''', name);
    checkDouble(args{k + 1}, label);
    options.(name) = args{k + 1};
    if strcmp(name, 'dt')
        stepLabel = label;
    end
end
dt = options.dt;
requireValue(isscalar(dt) && dt > 0 && isfinite(dt), stepLabel, ...
    'a positive finite scalar (the step of the samples, in s)', dt);
if strcmp(model.family, 'log') && model.nDec * model.nCreep > 0
    requireValue(dt / model.tau < 2, stepLabel, sprintf(['below 2*tau = %g: the explicit Euler ' ...
        'creep step diverges once dt/tau reaches 2'], 2 * model.tau), dt);
end
if numel(options.state) ~= stateLength
    toolboxError('MyToolbox:arg:length', ['Option ''state'' must hold ' layout '; it holds %d.'], ...
        countText(stateLength, 'element'), numel(options.state));
end
options.state = reshape(options.state, stateLength, 1);
range = options.range;
requireValue(isempty(range) || (numel(range) == 2 && ~any(isnan(range)) && range(1) <= range(2)), ...
    'Option ''range''', '[uMin uMax], the input range, with uMin <= uMax and neither NaN', range);
end
