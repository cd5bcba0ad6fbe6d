function testMatlabFolder(toolboxDir, workDir, modules)
%TESTMATLABFOLDER  The Linux modules of the unpacked MATLAB folder
%   TOOLBOXDIR in Octave: the folder is copied into a fresh WORKDIR with
%   each <module>.mexa64 copied as <module>.mex (Octave's name for a MEX
%   file), and the help examples run there. The modules need the stand-in
%   libmx.so and libmex.so on LD_LIBRARY_PATH, as in the Octave tests of the
%   Linux build.
freshFolder(workDir);
copyfile(fullfile(toolboxDir, '*'), workDir);
for m = 1:numel(modules)
    copyfile(fullfile(toolboxDir, [modules{m} '.mexa64']), fullfile(workDir, [modules{m} '.mex']));
end
runToolboxTest('testHelp', workDir, modules);
end
