function f = toolboxFunction(name)
%TOOLBOXFUNCTION  Handle to a module by its Linux name, on any host.
%   F = toolboxFunction(NAME) is @NAME, except in MATLAB on Windows, where
%   the power-creep modules carry a W at the end of their names.
if ispc && exist('OCTAVE_VERSION', 'builtin') == 0 && any(strcmp(name, {'simPowCreep', 'invPowCreep'}))
    name = [name 'W'];
end
f = str2func(name);
end
