function f = powCreepSimulator()
%POWCREEPSIMULATOR  Handle to the compiled power-creep simulator of this
%   host: simPowCreep, or simPowCreepW where only that one is compiled
%   (MATLAB on Windows, built from a checkout or from the Windows package).
name = 'simPowCreep';
if exist(name, 'file') ~= 3 && exist([name 'W'], 'file') == 3
    name = [name 'W'];
end
f = str2func(name);
end
