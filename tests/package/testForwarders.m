function testForwarders(toolboxDir, workDir, windowsNames)
%TESTFORWARDERS  The help files of the modules that carry another name on
%   Windows (the list WINDOWSNAMES, toolbox/windowsNames.txt) forward to
%   that name where only it is compiled, as in MATLAB on Windows. For each,
%   a fresh folder below WORKDIR holds the help files of the unpacked
%   toolbox folder TOOLBOXDIR and the module's Linux file under its Windows
%   name only, as <name>.mex; calling the module by its own name must reach
%   that file, with every result, and its errors must come from it.
names = textscan(fileread(windowsNames), '%s %s', 'CommentStyle', '#');
assert(~isempty(names{1}), 'no module listed in %s', windowsNames);
for k = 1:numel(names{1})
    [name, windowsName] = deal(names{1}{k}, names{2}{k});
    folder = freshFolder(fullfile(workDir, name));
    copyfile(fullfile(toolboxDir, '*.m'), folder);
    copyfile(fullfile(toolboxDir, 'private'), fullfile(folder, 'private'));
    copyfile(fullfile(toolboxDir, [name '.mexa64']), fullfile(folder, [windowsName '.mex']));
    addpath(folder, '-begin');
    assert(exist(name, 'file') == 2 && exist(windowsName, 'file') == 3, ...
        '%s is not a help file beside the compiled %s in %s', name, windowsName, folder);
    % The help examples, with one and with two results, run through the
    % forwarder.
    testHelp({name});
    try
        feval(name);
        error('testForwarders:noError', '%s without arguments raised no error', name);
    catch err
        % Octave names the module that raised the error.
        assert(strncmp(err.message, [windowsName ': '], numel(windowsName) + 2) && ...
            strncmp(err.identifier, 'MyToolbox:', 10), '%s: error %s "%s" does not come from %s', ...
            name, err.identifier, err.message, windowsName);
    end
    rmpath(folder);
    fprintf('testForwarders: %s reaches %s\n', name, windowsName);
end
end
