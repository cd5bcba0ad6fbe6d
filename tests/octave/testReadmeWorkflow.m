function testReadmeWorkflow(modules)
%TESTREADMEWORKFLOW  The workflow block of README.md runs as written, and
%   its compensated drive brings the model to the desired output within
%   the range. It needs the fits' and the log-creep modules among MODULES
%   (default: those compiled on the path).
if nargin < 1
    modules = builtModules();
end
if ~all(ismember({'simLogCreep', 'invLogCreep', 'invLogCreepLimited', 'fitEngine'}, modules))
    fprintf('testReadmeWorkflow: the log-creep modules and fitEngine are not all among %s\n', ...
        strjoin(modules, ', '));
    return
end
readme = fileread(fullfile(fileparts(fileparts(fileparts(mfilename('fullpath')))), 'README.md'));
first = strfind(readme, sprintf('\n    %% 1. Record'));
assert(numel(first) == 1, 'README.md: no workflow block');
lines = strsplit(readme(first + 1:end), sprintf('\n'));
block = lines(1:find(~strncmp(lines, '    ', 4), 1) - 1);
randn('state', 1); %#ok<RAND>
warning('off', 'MyToolbox:fit:misfit');
restore = onCleanup(@() warning('on', 'MyToolbox:fit:misfit'));
eval(strjoin(block, sprintf('\n')));
delete(fullfile(tempdir, 'stage.json'));
assert(all(drive >= 0 & drive <= 100) && max(abs(yModel - yd)) < 1e-6, ...
    'README workflow: the model misses yd by %g', max(abs(yModel - yd)));
fprintf('testReadmeWorkflow: passed\n');
end
