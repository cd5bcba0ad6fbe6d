function testArgumentCounts(modules)
%TESTARGUMENTCOUNTS  Every plain-code function called with too few or too
%   many arguments raises MyToolbox:sim:nrhs, its message naming the count
%   it needs (in the singular for one) and, in Octave, the function itself,
%   as a module's error does (as every error of the fits does); options
%   that do not come in pairs raise their identifier, in the singular for
%   one. The fits run where fitEngine is among MODULES (default: those
%   compiled on the path).
if nargin < 1
    modules = builtModules();
end
u = 1:10;
model = struct('dt', 1e-3, 'r', 1, 'nPlay', 1, 'w', [1 0.5], 'b', 0.5, 'p', 2);
cases = {
    % function, arguments, identifier, words of the message, module needed
    'logCreepOutput', {zeros(1, 11), u}, 'MyToolbox:sim:nrhs', '5 inputs required; got 2.', ''
    'logCreepOutput', {zeros(1, 11), u, 1, [], 0, 7}, 'MyToolbox:sim:nrhs', '5 inputs required; got 6.', ''
    'powCreepOutput', {zeros(1, 11)}, 'MyToolbox:sim:nrhs', '3 inputs required; got 1.', ''
    'powCreepOutput', {zeros(1, 11), u, 1, 2}, 'MyToolbox:sim:nrhs', '3 inputs required; got 4.', ''
    'saveCreepModel', {model}, 'MyToolbox:sim:nrhs', '2 inputs required; got 1.', ''
    'saveCreepModel', {model, 'a.json', 3}, 'MyToolbox:sim:nrhs', '2 inputs required; got 3.', ''
    'loadCreepModel', {}, 'MyToolbox:sim:nrhs', '1 input required; got 0.', ''
    'loadCreepModel', {'a.json', 'b.json'}, 'MyToolbox:sim:nrhs', '1 input required; got 2.', ''
    'simCreep', {model}, 'MyToolbox:sim:nrhs', 'At least 2 inputs required; got 1.', ''
    'invCreep', {}, 'MyToolbox:sim:nrhs', 'At least 2 inputs required; got 0.', ''
    'creepState', {model}, 'MyToolbox:sim:nrhs', 'At least 2 inputs required; got 1.', ''
    'simCreep', {model, u, 'dt'}, 'MyToolbox:arg:option', 'got 1 argument there.', ''
    'fitLogCreep', {u, u}, 'MyToolbox:sim:nrhs', 'At least 3 inputs required; got 2.', 'fitEngine'
    'fitPowCreep', {u}, 'MyToolbox:sim:nrhs', 'At least 3 inputs required; got 1.', 'fitEngine'
    'fitCreep', {u, u}, 'MyToolbox:sim:nrhs', 'At least 3 inputs required; got 2.', 'fitEngine'
    'fitLogCreep', {u, u, 1e-3, 'r'}, 'MyToolbox:fit:option', 'got 1 argument there.', 'fitEngine'
    'simplexFit', {1}, 'MyToolbox:sim:nrhs', 'At least 6 inputs required; got 1.', 'fitEngine'
    };
octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
for k = 1:size(cases, 1)
    [name, args, identifier, words, needed] = cases{k, :};
    if ~isempty(needed) && ~ismember(needed, modules)
        continue
    end
    try
        feval(name, args{:});
        error('testArgumentCounts:noError', '%s with %d arguments: no error', name, numel(args));
    catch err
        label = sprintf('%s with %d arguments', name, numel(args));
        assert(strcmp(err.identifier, identifier), '%s: %s "%s"', label, err.identifier, err.message);
        assert(~isempty(strfind(err.message, words)), '%s: "%s" lacks "%s"', label, err.message, words);
        named = strcmp(identifier, 'MyToolbox:sim:nrhs') || ~isempty(needed);
        assert(~octave || ~named || strncmp(err.message, [name ': '], numel(name) + 2), ...
            '%s: "%s" does not name %s', label, err.message, name);
    end
end
fprintf('testArgumentCounts: passed\n');
end
