function testHelp(modules)
%TESTHELP  The help texts: each function's help has its H1 line, call
%   form and See also line, its example runs and gives the stated values,
%   Contents.m lists it, every log-creep function states the limit of the
%   creep step, and a module's help file alone raises MyToolbox:notCompiled
%   naming the build script only where it lies beside the help file.
%   testHelp(MODULES) checks the listed modules and the functions whose
%   examples need only those (default: the modules compiled on the path).
if nargin < 1
    modules = builtModules();
end
examples = {
    % function, values its example sets, modules it needs
    'simLogCreep',    {'X', [2 2; 0 0.725]},                  {'simLogCreep'}
    'invLogCreep',    {'U1', 2, 's', 1, 'U2', 2},             {'invLogCreep'}
    'simPowCreep',    {'X', [0 0.05]},                        {'simPowCreep'}
    'invPowCreep',    {'U1', 2, 'z', 1, 'U2', 2},             {'invPowCreep'}
    'invLogCreepLimited', {'U', [2 2.5], 's', 1.5},           {'invLogCreepLimited'}
    'invPowCreepLimited', {'U', [2 2.5], 'z', 1.5},           {'invPowCreepLimited'}
    'simplexInterp',  {'Y', [1.25 4 1e99]},                   {'simplexInterp'}
    'simplexWeights', {'G', [1 4 0; 2 4 0; 4 4 0], 'W', [0.5 1 NaN; 0.25 0 NaN; 0.25 0 NaN], 'y', 1.25}, {'simplexWeights'}
    'simplexFit',     {'V', [2 4 6 1.5 3.5 5.5 1 3 5], 'outside', zeros(1, 0)}, {'fitEngine'}
    'logCreepOutput', {'y', [4 4.145]},                       {'simLogCreep'}
    'powCreepOutput', {'y', [1 1.025]},                       {'simPowCreep'}
    'fitLogCreep',    {'w', [0.1 0.05 0.02], 'c', 0.03},      {'simLogCreep', 'fitEngine'}
    'fitPowCreep',    {'w', [0.1 0.05 0.02]},                 {'simPowCreep', 'fitEngine'}
    'fitCreep',       {'structure', [0 0.01 2], 'w', [0.1 0.05 0.02]}, {'simLogCreep', 'fitEngine'}
    'simCreep',       {'y', [14 14.145], 'y1', 14, 's', [2; 0.725], 'y2', 14.145}, {'simLogCreep'}
    'invCreep',       {'U', [2 2.5], 's', 1.5, 'y', [4 5], 'U2', [2 3]}, {'invLogCreep', 'invLogCreepLimited', 'simLogCreep'}
    'creepState',     {'s', 0.95, 's2', 0.95},                {'simPowCreep'}
    'saveCreepModel', {'w', [1 0.5], 'offset', 2.5},          {}
    'loadCreepModel', {'w', [1 0.5], 'offset', 2.5},          {}
    };
logCreepFunctions = {'simLogCreep', 'invLogCreep', 'invLogCreepLimited', 'logCreepOutput', 'fitLogCreep'};
for m = 1:size(examples, 1)
    [name, expected, needed] = examples{m, :};
    if ~all(ismember(needed, modules))
        continue
    end
    text = help(name);
    lines = strsplit(text, sprintf('\n'));
    h1 = strtrim(lines{find(~cellfun(@isempty, strtrim(lines)), 1)});
    assert(strncmp(h1, [upper(name) '  '], numel(name) + 2), '%s: H1 line "%s"', name, h1);
    % A call form with results, or one without them at the start of a line.
    assert(~isempty(regexp(text, ['(= |\n {1,3})' name '\('], 'once')), ...
        '%s: no call form in the help', name);
    assert(~isempty(regexp(text, 'See also \w', 'once')), '%s: no See also line', name);

    if any(strcmp(name, logCreepFunctions))
        assert(~isempty(strfind(text, 'dt/tau < 2')), '%s: the help does not state dt/tau < 2', name);
    end

    values = runExample(exampleCode(name, text));
    for v = 1:2:numel(expected)
        assert(isfield(values, expected{v}), '%s: the example sets no %s', name, expected{v});
        assertSameBits(values.(expected{v}), expected{v + 1}, [name ' example, ' expected{v}]);
    end

    % Contents.m lies beside the function, or (the compiled functions of the
    % Octave package, in their architecture's folder) first on the path.
    folder = fileparts(which(name));
    contentsFile = fullfile(folder, 'Contents.m');
    if ~exist(contentsFile, 'file')
        contentsFile = which('Contents');
    end
    contents = fileread(contentsFile);
    assert(~isempty(regexp(contents, ['%\s+' name '\s+- '], 'once')), ...
        'Contents.m does not list %s', name);

    if any(strcmp(name, modules))
        checkNotCompiled(name, folder);
    end
end
end

function code = exampleCode(name, text)
% The lines between "Example:" and "See also".
first = regexp(text, '\n\s*Example:\s*\n', 'end', 'once');
last = regexp(text, '\n\s*See also', 'start', 'once');
assert(~isempty(first) && ~isempty(last) && first < last, '%s: no example in the help', name);
code = text(first + 1:last);
end

function values = runExample(code__)
% Runs the example in a workspace of its own and returns its variables.
evalc(code__);
values = struct();
for name = setdiff(who, {'code__'})'
    values.(name{1}) = eval(name{1});
end
end

function checkNotCompiled(name, folder)
% The help file without its compiled file and with the tested folder off the
% path, so that nothing compiled is within reach. The message names the
% build script only where one lies beside the help file, as in a source
% checkout.
rmpath(folder);
restore = onCleanup(@() addpath(folder, '-begin')); %#ok<NASGU>
script = fullfile(fileparts(mfilename('fullpath')), '..', '..', 'toolbox', 'buildToolbox.m');
for withScript = [false true]
    folderCopy = tempname();
    mkdir(fullfile(folderCopy, 'private'));
    cleanup = onCleanup(@() removeFolder(folderCopy));
    copyfile(fullfile(folder, [name '.m']), folderCopy);
    copyfile(fullfile(folder, 'private', 'notCompiled.m'), fullfile(folderCopy, 'private'));
    if withScript
        copyfile(script, folderCopy);
    end
    addpath(folderCopy, '-begin');
    label = sprintf('%s alone (build script beside it: %d)', name, withScript);
    try
        feval(name, 1, 2);
        error('testHelp:noError', '%s: no error raised', label);
    catch err
        assert(strcmp(err.identifier, 'MyToolbox:notCompiled'), '%s: identifier %s', label, err.identifier);
        assert(~isempty(strfind(err.message, [name '.' mexext])), '%s: message "%s"', label, err.message);
        assert(isempty(strfind(err.message, 'buildToolbox')) ~= withScript, ...
            '%s: message "%s"', label, err.message);
    end
    clear cleanup
end
end

function removeFolder(folder)
rmpath(folder);
rmdir(folder, 's');
end
