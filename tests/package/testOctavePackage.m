function testOctavePackage(archive, name, workDir, referenceDir, modules)
%TESTOCTAVEPACKAGE  The Octave package as a user installs it: pkg install
%   ARCHIVE, pkg load NAME, use it, pkg uninstall NAME. The package prefix
%   and the package lists are WORKDIR's own (never the user's), so that the
%   installation starts from nothing and must leave nothing behind. Every
%   module in MODULES must be a compiled file in the installed package's
%   folder for this architecture, beside its help file, and listed by pkg
%   describe; the help examples must
%   run (testHelp), every function's self-tests pass (as pkg test runs
%   them) and its demos run, and the modules must give the bits of the
%   CMake build in REFERENCEDIR.
freshFolder(workDir);
prefix = fullfile(workDir, 'prefix');
archPrefix = fullfile(workDir, 'arch-prefix');
mkdir(prefix);
mkdir(archPrefix);
pkg('prefix', prefix, archPrefix);
pkg('local_list', fullfile(workDir, 'local-packages'));
pkg('global_list', fullfile(workDir, 'global-packages'));
copyfile(archive, workDir);
[~, file, ext] = fileparts(archive);

pkg('install', fullfile(workDir, [file ext]));
pkg('load', name);
installed = pkg('list', name);
assert(numel(installed) == 1 && installed{1}.loaded, '%s is not installed and loaded', name);
packageDir = installed{1}.dir;
archDir = fullfile(installed{1}.archprefix, ...
    [__octave_config_info__('canonical_host_type') '-' __octave_config_info__('api_version')]);
assert(strncmp(packageDir, prefix, numel(prefix)), '%s installed into %s, not into %s', ...
    name, packageDir, prefix);
assert(strncmp(archDir, archPrefix, numel(archPrefix)), '%s installed its compiled files into %s, not into %s', ...
    name, archDir, archPrefix);
for m = 1:numel(modules)
    found = which(modules{m});
    assert(exist(modules{m}, 'file') == 3 && strcmp(fileparts(found), archDir) ...
        && exist(fullfile(archDir, [modules{m} '.m']), 'file') == 2, ...
        '%s is not a compiled module beside its help file in %s (found: %s)', modules{m}, archDir, found);
end
assert(isempty(dir(fullfile(packageDir, '*.mex'))), ...
    'compiled files in the architecture-independent folder %s', packageDir);
described = evalc(sprintf('pkg describe -verbose %s', name));
for m = 1:numel(modules)
    assert(~isempty(regexp(described, ['\n\s+' modules{m} '\n'], 'once')), ...
        'pkg describe does not list %s:\n%s', modules{m}, described);
end
testHelp(modules);
selfTests({packageDir, archDir});
pkg('unload', name);
compareBuilds(referenceDir, archDir, modules);

pkg('uninstall', name);
assert(isempty(pkg('list')), 'packages left installed after pkg uninstall');
left = [leftovers(prefix), leftovers(archPrefix)];
assert(isempty(left), 'pkg uninstall left %s', strjoin(left, ', '));
fprintf('testOctavePackage: %s installed, used and uninstalled without a trace\n', name);
end

function selfTests(folders)
% The %!test and %!error blocks of every function of the package (its files
% in FOLDERS) pass; its %!demo blocks run, their figures unseen.
files = [];
for folder = folders
    files = [files; dir(fullfile(folder{1}, '*.m'))]; %#ok<AGROW>
end
tested = 0;
set(0, 'defaultfigurevisible', 'off');
restore = onCleanup(@() set(0, 'defaultfigurevisible', 'on'));
for f = files'
    [~, name] = fileparts(f.name);
    text = fileread(fullfile(f.folder, f.name));
    if ~isempty(strfind(text, '%!test')) || ~isempty(strfind(text, '%!error'))
        [passed, total] = test(name, 'quiet');
        assert(total > 0 && passed == total, '%s: %d of its %d self-tests pass', name, passed, total);
        tested = tested + 1;
    end
    for d = 1:numel(strfind(text, '%!demo'))
        demo(name, d);
        close all;
    end
end
assert(tested >= 20, 'only %d functions of the package have self-tests', tested);
end

function paths = leftovers(folder)
% Every file and folder below FOLDER.
paths = {};
entries = dir(folder);
for e = entries(~ismember({entries.name}, {'.', '..'}))'
    path = fullfile(folder, e.name);
    paths = [paths, {path}]; %#ok<AGROW>
    if e.isdir
        paths = [paths, leftovers(path)]; %#ok<AGROW>
    end
end
end
