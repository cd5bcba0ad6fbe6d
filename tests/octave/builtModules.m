function modules = builtModules()
%BUILTMODULES  The toolbox's modules that are compiled on the current path.
%   A module is a help file of toolbox/ whose body only raises the "not
%   compiled" error; it is compiled where its compiled file is on the path.
toolboxDir = fullfile(fileparts(mfilename('fullpath')), '..', '..', 'toolbox');
modules = {};
for file = dir(fullfile(toolboxDir, '*.m'))'
    name = file.name(1:end - 2);
    helpOnly = regexp(fileread(fullfile(toolboxDir, file.name)), '^\s*notCompiled\(', 'once', 'lineanchors');
    if ~isempty(helpOnly) && exist(func2str(toolboxFunction(name)), 'file') == 3
        modules{end + 1} = name; %#ok<AGROW>
    end
end
end
