function runToolboxTest(testName, toolboxDir, modules)
%RUNTOOLBOXTEST  Run one toolbox test against one toolbox folder.
%   runToolboxTest(TESTNAME, TOOLBOXDIR, MODULES) puts TOOLBOXDIR first on
%   the path, checks that each module named in the cell array MODULES is a
%   compiled file there (so no other build is tested by mistake), and calls
%   TESTNAME(MODULES). Any failure is an error, which makes a non-interactive
%   Octave or MATLAB exit with a non-zero status.
addpath(toolboxDir, '-begin');
for m = 1:numel(modules)
    found = which(modules{m});
    assert(exist(modules{m}, 'file') == 3 && strncmp(found, toolboxDir, numel(toolboxDir)), ...
        '%s is not a compiled module in %s (found: %s)', modules{m}, toolboxDir, found);
end
feval(testName, modules);
fprintf('%s passed for %s\n', testName, strjoin(modules, ', '));
end
