function modules = builtModules()
%BUILTMODULES  The toolbox's modules that are compiled on the current path.
all = {'simLogCreep', 'invLogCreep', 'invLogCreepLimited', 'simPowCreep', 'invPowCreep', 'invPowCreepLimited', ...
    'simplexInterp', 'simplexWeights', 'fitEngine'};
modules = {};
for m = 1:numel(all)
    if exist(func2str(toolboxFunction(all{m})), 'file') == 3
        modules{end + 1} = all{m}; %#ok<AGROW>
    end
end
end
