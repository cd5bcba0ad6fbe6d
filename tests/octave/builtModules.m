function modules = builtModules()
%BUILTMODULES  The toolbox's modules that are compiled on the current path.
all = {'simLogCreep', 'invLogCreep', 'simPowCreep', 'invPowCreep', 'simplexInterp', 'simplexWeights'};
modules = {};
for m = 1:numel(all)
    if exist(func2str(toolboxFunction(all{m})), 'file') == 3
        modules{end + 1} = all{m}; %#ok<AGROW>
    end
end
end
