function testFunctionSignatures(modules)
%TESTFUNCTIONSIGNATURES  toolbox/functionSignatures.json, which MATLAB's
%   tab completion reads, is valid JSON, describes every function that
%   Contents.m lists, each with as many required inputs as its help's call
%   form names, and for each function that takes options exactly the
%   option names it accepts, in the order its error for an unknown one
%   lists them. Functions whose modules are not among MODULES (default:
%   those compiled on the path) are not called.
if nargin < 1
    modules = builtModules();
end
folder = fullfile(fileparts(fileparts(fileparts(mfilename('fullpath')))), 'toolbox');
signatures = jsondecode(fileread(fullfile(folder, 'functionSignatures.json')));
listed = regexp(fileread(fullfile(folder, 'Contents.m')), '\n%   +([A-Za-z]\w*) +- ', 'tokens');
listed = cellfun(@(t) t{1}, listed, 'UniformOutput', false);
assert(isempty(setdiff(listed, fieldnames(signatures))), 'functionSignatures.json lacks %s', ...
    strjoin(setdiff(listed, fieldnames(signatures)), ', '));
u = 1:100;
model = struct('dt', 0.1, 'r', 1, 'nPlay', 1, 'w', [1 0.5], 'b', 0.5, 'p', 2);
calls = {
    % function, its required arguments, the module it needs
    'fitLogCreep', {u, u, 1e-3}, 'fitEngine'
    'fitPowCreep', {u, u, 1e-3}, 'fitEngine'
    'fitCreep', {u, u, 1e-3}, 'fitEngine'
    'simplexFit', {0:1, 1, 0, 1, 0.5, 1}, 'fitEngine'
    'simCreep', {model, 1}, 'simPowCreep'
    'invCreep', {model, 1}, 'invPowCreep'
    'creepState', {model, 1}, 'simPowCreep'
    };
for k = 1:size(calls, 1)
    [name, args, needed] = calls{k, :};
    inputs = signatures.(name).inputs;
    if ~iscell(inputs)
        inputs = num2cell(inputs);
    end
    kinds = cellfun(@(i) i.kind, inputs, 'UniformOutput', false);
    names = cellfun(@(i) i.name, inputs, 'UniformOutput', false);
    assert(nnz(strcmp(kinds, 'required')) == numel(args), '%s: %d required inputs', name, ...
        nnz(strcmp(kinds, 'required')));
    if ~ismember(needed, modules)
        continue
    end
    try
        feval(name, args{:}, 'nonsense', 1);
        error('testFunctionSignatures:noError', '%s took an unknown option', name);
    catch err
        accepted = regexp(err.message, 'one of ([^;]*);', 'tokens', 'once');
        assert(~isempty(accepted), '%s: "%s"', name, err.message);
        assert(isequal(strsplit(accepted{1}, ', '), reshape(names(strcmp(kinds, 'namevalue')), 1, [])), ...
            '%s: options %s, functionSignatures.json %s', name, accepted{1}, ...
            strjoin(names(strcmp(kinds, 'namevalue')), ', '));
    end
end
fprintf('testFunctionSignatures: passed\n');
end
