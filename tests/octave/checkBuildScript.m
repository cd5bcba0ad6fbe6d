function checkBuildScript(scriptDir, outDir, referenceDir, modules)
%CHECKBUILDSCRIPT  The user build script, run as a user would run it into
%   OUTDIR, builds exactly MODULES, and they give the bits of the modules in
%   REFERENCEDIR.
addpath(scriptDir);
built = buildToolbox(outDir);
assert(isequal(sort(built), sort(modules)), 'buildToolbox built %s, expected %s', ...
    strjoin(built, ', '), strjoin(modules, ', '));
rmpath(scriptDir);
compareBuilds(referenceDir, outDir, modules);
end
