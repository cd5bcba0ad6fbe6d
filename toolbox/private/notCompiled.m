function notCompiled(name)
%NOTCOMPILED  Raise the error for a module whose compiled file is missing.
%   notCompiled(NAME) is the body of every help file of the toolbox: MATLAB
%   and Octave call a module's compiled file in preference to its help file,
%   so reaching the help file means the module is not built for this host.
error('MyToolbox:notCompiled', ['%s is not compiled for this host: there is ' ...
    'no %s.%s beside its help file. Run buildToolbox in the toolbox folder, ' ...
    'or install the toolbox package for this platform.'], name, name, mexext);
end
