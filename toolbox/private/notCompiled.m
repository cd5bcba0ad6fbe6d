function varargout = notCompiled(name, windowsName, varargin)
%NOTCOMPILED  Raise the error for a module whose compiled file is missing.
%   notCompiled(NAME) is the body of every help file of the toolbox: MATLAB
%   and Octave call a module's compiled file in preference to its help file,
%   so reaching the help file means the module is not built for this host.
%   The message names only what the toolbox folder holds: the build script
%   where it lies beside the help files (a source checkout), otherwise the
%   Octave package for Octave and the source for MATLAB.
%   [...] = notCompiled(NAME, WINDOWSNAME, ARGS...) is the body of a module
%   that MATLAB on Windows compiles under another name (windowsNames.txt):
%   where that file is compiled, the call goes on to it with ARGS and
%   returns its results.
if nargin >= 2 && exist(windowsName, 'file') == 3
    [varargout{1:nargout}] = feval(windowsName, varargin{:});
    return
end
folder = fileparts(fileparts(mfilename('fullpath')));
if exist(fullfile(folder, 'buildToolbox.m'), 'file')
    how = 'Run buildToolbox in that folder to compile it.';
elseif exist('OCTAVE_VERSION', 'builtin')
    how = 'In Octave, install the toolbox''s Octave package with pkg install, which compiles it.';
else
    how = 'Build it from the toolbox''s source as its README describes.';
end
error('MyToolbox:notCompiled', ['%s is not compiled for this host: there is ' ...
    'no %s.%s beside its help file in %s. %s'], name, name, mexext, folder, how);
end
