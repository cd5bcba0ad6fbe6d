function built = buildToolbox(outDir)
%BUILDTOOLBOX  Compile the toolbox's modules with this host's mex command.
%   buildToolbox compiles every module whose source is in the checkout this
%   file belongs to (the folder above toolbox/) and writes the compiled
%   files into the toolbox folder, beside the help files, so that the
%   folder is ready for addpath.
%   buildToolbox(OUTDIR) writes the compiled files into OUTDIR instead.
%   BUILT = buildToolbox(...) returns the names of the modules built.
%
%   Octave: each module becomes <name>.mex, built by mkoctfile --mex with
%   Octave's own compiler flags plus -ffp-contract=off -fno-fast-math, so
%   that every product and sum is rounded on its own, as in the CMake build.
%
%   MATLAB (needs a C++ compiler set up with mex -setup C++): on Linux with
%   64-bit array sizes (-R2017b) into <name>.mexa64, on Windows with 32-bit
%   sizes (-compatibleArrayDims) into <name>.mexw64, the power-creep modules
%   there under their Windows names simPowCreepW and invPowCreepW. Both use
%   -O and, with a GNU compiler, -ffp-contract=off -fno-fast-math. MATLAB's
%   mex supplies its own export rules and API-version query; the CMake build
%   (see the README) is the one that fixes those exactly.
%
%   Example:
%     cd toolbox; buildToolbox; addpath(pwd); help simLogCreep
%
%   See also mex, Contents.

toolboxDir = fileparts(mfilename('fullpath'));
root = fileparts(toolboxDir);
if nargin < 1
    outDir = toolboxDir;
end
if ~exist(outDir, 'dir')
    mkdir(outDir);
end

% The modules are the checkout's gateway sources, one per module and named
% after it: the .cpp files a folder below the root that define mexFunction.
% Each is compiled with the argument frame (gateway/), the binary contract
% (linkage/), the kernels (kernels/), its own folder and Eigen, which the
% fits' kernels use, as in the CMake build. The Windows file names come
% from windowsNames.txt beside this file.
sources = moduleSources(root);
isOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
linkageDir = fullfile(root, 'linkage');
shared = cellfun(@(d) ['-I' inRoot(root, d)], {'gateway', 'linkage', 'kernels', eigenFolder(root)}, ...
    'UniformOutput', false);
flags = '-ffp-contract=off -fno-fast-math';
if isOctave
    % mkoctfile takes its compiler flags from the environment.
    saved = {getenv('CFLAGS'), getenv('CXXFLAGS')};
    restore = onCleanup(@() restoreFlags(saved));
    setenv('CFLAGS', [strtrim(mkoctfile('-p', 'CFLAGS')) ' ' flags]);
    setenv('CXXFLAGS', [strtrim(mkoctfile('-p', 'CXXFLAGS')) ' ' flags]);
end

built = {};
for m = 1:numel(sources)
    source = sources{m};
    [folder, name] = fileparts(source);
    includes = [shared, {['-I' folder]}];
    if isOctave
        mex(includes{:}, '-o', fullfile(outDir, [name '.mex']), source, ...
            fullfile(linkageDir, 'c_mexapi_version.c'));
    else
        matlabBuild(name, windowsName(toolboxDir, name), source, includes, outDir, flags);
    end
    fprintf('%s: built into %s\n', name, outDir);
    built{end + 1} = name; %#ok<AGROW>
end
end

function matlabBuild(name, windowsName, source, includes, outDir, flags)
args = [{'-O', '-outdir', outDir}, includes];
if ispc
    args = [args, {'-compatibleArrayDims', '-output', windowsName}];
else
    args = [args, {'-R2017b', '-output', name}];
end
compiler = mex.getCompilerConfigurations('C++', 'Selected');
if ~isempty(compiler) && ~isempty(strfind(lower(compiler.Manufacturer), 'gnu'))
    args = [args, {['CFLAGS=$CFLAGS ' flags], ['CXXFLAGS=$CXXFLAGS ' flags]}];
end
mex(args{:}, source);
end

function sources = moduleSources(root)
% The gateway sources below ROOT, in the order of their folders and names.
sources = {};
folders = dir(root);
for f = folders([folders.isdir])'
    if f.name(1) == '.'
        continue
    end
    files = dir(fullfile(root, f.name, '*.cpp'));
    for g = files'
        path = fullfile(root, f.name, g.name);
        if ~isempty(regexp(fileread(path), '^void mexFunction\(', 'once', 'lineanchors'))
            sources{end + 1} = path; %#ok<AGROW>
        end
    end
end
end

function folder = eigenFolder(root)
% Eigen's headers, relative to ROOT: those a package carries beside the
% sources, else the first installed copy found (EIGEN3_INCLUDE_DIR, then the
% usual places).
candidates = {getenv('EIGEN3_INCLUDE_DIR'), '/usr/include/eigen3', '/usr/local/include/eigen3', ...
    '/opt/homebrew/include/eigen3'};
folder = 'third_party/eigen3';
if exist(fullfile(root, folder, 'Eigen', 'Core'), 'file')
    return
end
for k = 1:numel(candidates)
    if ~isempty(candidates{k}) && exist(fullfile(candidates{k}, 'Eigen', 'Core'), 'file')
        folder = relativeTo(root, candidates{k});
        return
    end
end
error('MyToolbox:notCompiled', ['fitEngine needs the headers of the Eigen library (3.3 or later): ' ...
    'install them (Debian: libeigen3-dev) or set EIGEN3_INCLUDE_DIR to the folder that holds Eigen/.']);
end

function path = relativeTo(root, folder)
% FOLDER as inRoot(ROOT, PATH) takes it back.
path = folder;
if strncmp(folder, [root filesep], numel(root) + 1)
    path = folder(numel(root) + 2:end);
end
end

function path = inRoot(root, folder)
% A folder of the checkout, or an absolute folder as it is.
path = folder;
if ~(strncmp(folder, '/', 1) || ~isempty(regexp(folder, '^[A-Za-z]:', 'once')))
    path = fullfile(root, folder);
end
end

function restoreFlags(saved)
setenv('CFLAGS', saved{1});
setenv('CXXFLAGS', saved{2});
end

function file = windowsName(toolboxDir, name)
% The module's file name on Windows: its line in windowsNames.txt, or its own.
names = textscan(fileread(fullfile(toolboxDir, 'windowsNames.txt')), '%s %s', 'CommentStyle', '#');
file = name;
row = find(strcmp(names{1}, name), 1);
if ~isempty(row)
    file = names{2}{row};
end
end
