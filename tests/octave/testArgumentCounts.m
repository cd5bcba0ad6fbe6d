function testArgumentCounts(modules)
%TESTARGUMENTCOUNTS  Every plain-code function called with too few or too
%   many arguments raises MyToolbox:sim:nrhs, its message naming the count
%   it needs (in the singular for one); options that do not come in pairs
%   raise their identifier, in the singular for one; a matrix where samples
%   are expected, a model or file of the wrong kind raise theirs. Every
%   message names, in Octave, the function called, as a module's error
%   does, and only once where an error is raised again as another (a model
%   file's values). The fits run where fitEngine is among MODULES (default:
%   those compiled on the path).
if nargin < 1
    modules = builtModules();
end
u = 1:10;
model = struct('dt', 1e-3, 'r', 1, 'nPlay', 1, 'w', [1 0.5], 'b', 0.5, 'p', 2);
% A model file whose w is one weight short.
badFile = [tempname() '.json'];
cleanup = onCleanup(@() delete(badFile));
saveCreepModel(model, badFile);
text = regexprep(fileread(badFile), '"w": *\[[^]]*\]', '"w": [1]');
file = fopen(badFile, 'w');
fprintf(file, '%s', text);
fclose(file);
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
    'simCreep', {model, ones(3)}, 'MyToolbox:arg:shape', 'must be a vector of samples', ''
    'simCreep', {setfield(model, 'nPlay', 2), u}, 'MyToolbox:arg:value', 'nPlay must be numel(r) = 1', '' %#ok<SFLD>
    'saveCreepModel', {ones(3), 'a.json'}, 'MyToolbox:arg:type', 'must be a model struct', ''
    'loadCreepModel', {3}, 'MyToolbox:arg:type', 'must be a file name', ''
    'loadCreepModel', {badFile}, 'MyToolbox:model:format', 'key "w" must hold nPlay + 1 = 2 elements', ''
    'fitLogCreep', {ones(3), ones(3), 1e-3}, 'MyToolbox:arg:shape', 'must be a vector of samples', 'fitEngine'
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
        assert(~octave || strncmp(err.message, [name ': '], numel(name) + 2), ...
            '%s: "%s" does not name %s', label, err.message, name);
        assert(numel(strfind(err.message, [name ': '])) <= 1, '%s: "%s" names %s twice', ...
            label, err.message, name);
    end
end
fprintf('testArgumentCounts: passed\n');
end
