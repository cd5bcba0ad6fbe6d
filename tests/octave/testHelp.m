function testHelp(modules)
%TESTHELP  The help files: each module's help text has its H1 line, call
%   form and See also line, its example runs and gives the stated values,
%   Contents.m lists it, and its help file alone raises MyToolbox:notCompiled
%   naming the build script only where it lies beside the help file.
%   testHelp(MODULES) checks the listed modules (default: those compiled on
%   the path).
if nargin < 1
    modules = builtModules();
end
examples = {
    'simLogCreep',   {'X', [2 2; 0 0.725]}
    'invLogCreep',   {'U1', 2, 's', 1, 'U2', 2}
    'simPowCreep',   {'X', [0 0.05]}
    'invPowCreep',   {'U1', 2, 'z', 1, 'U2', 2}
    'simplexInterp', {'Y', [1.25 4 1e99]}
    };
for m = 1:numel(modules)
    name = modules{m};
    text = help(name);
    lines = strsplit(text, sprintf('\n'));
    h1 = strtrim(lines{find(~cellfun(@isempty, strtrim(lines)), 1)});
    assert(strncmp(h1, [upper(name) '  '], numel(name) + 2), '%s: H1 line "%s"', name, h1);
    assert(~isempty(strfind(text, [' = ' name '('])), '%s: no call form in the help', name);
    assert(~isempty(regexp(text, 'See also \w', 'once')), '%s: no See also line', name);

    values = runExample(exampleCode(name, text));
    expected = examples{strcmp(examples(:, 1), name), 2};
    for v = 1:2:numel(expected)
        assert(isfield(values, expected{v}), '%s: the example sets no %s', name, expected{v});
        assertSameBits(values.(expected{v}), expected{v + 1}, [name ' example, ' expected{v}]);
    end

    folder = fileparts(which(name));
    contents = fileread(fullfile(folder, 'Contents.m'));
    assert(~isempty(regexp(contents, ['%\s+' name '\s+- '], 'once')), ...
        'Contents.m does not list %s', name);

    checkNotCompiled(name, folder);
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
