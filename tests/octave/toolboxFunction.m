function f = toolboxFunction(name)
%TOOLBOXFUNCTION  Handle to a module by its Linux name, on any host.
%   F = toolboxFunction(NAME) is @NAME, except in MATLAB on Windows, where
%   the modules listed in toolbox/windowsNames.txt carry their Windows name.
if ispc && exist('OCTAVE_VERSION', 'builtin') == 0
    list = fullfile(fileparts(mfilename('fullpath')), '..', '..', 'toolbox', 'windowsNames.txt');
    names = textscan(fileread(list), '%s %s', 'CommentStyle', '#');
    name = [names{2}(strcmp(names{1}, name)); {name}];
    name = name{1};
end
f = str2func(name);
end
