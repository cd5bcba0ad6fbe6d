function X = simulateModel(model, dt, state, u)
%SIMULATEMODEL  The state trajectory of a checked model (see
%   checkCreepModel) from STATE over the N inputs u with the step dt: the
%   simulator's N + 1 samples, of which column j goes with u(j) and the
%   last is the state after the last input.
N = numel(u);
if strcmp(model.family, 'log')
    X = simLogCreep(N + 1, dt, model.r, model.a, model.nDec, model.tau, model.nPlay, ...
        model.nCreep, state, u);
else
    X = simPowCreep(N + 1, dt, model.r, model.b, model.p, model.nPlay, state, u);
end
end
