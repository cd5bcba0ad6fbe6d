function models = creepModels()
%CREEPMODELS  Small log-creep and power-creep models shared by the tests,
%   with the call of each module on them. Every function takes the sample
%   count, the state or initial state and the input or desired output (the
%   compensators within limits then the two limits).
lg.dt = 1e-3; lg.r = [0 0.4 1.1]; lg.a = [0 0.25]; lg.w = [0.8 0.3 0.2 0.1];
lg.c = [0.05 0.03]; lg.nDec = 3; lg.tau = 0.01; lg.nPlay = 3; lg.nCreep = 2;
lg.M = lg.nPlay + lg.nDec * lg.nCreep;
simLog = toolboxFunction('simLogCreep');
invLog = toolboxFunction('invLogCreep');
lg.simulate = @(N, x0, u) simLog(N, lg.dt, lg.r, lg.a, lg.nDec, lg.tau, lg.nPlay, lg.nCreep, x0, u);
lg.compensate = @(N, state, y) invLog(N, lg.dt, lg.r, lg.a, lg.w, lg.c, lg.nDec, lg.tau, ...
    lg.nPlay, lg.nCreep, state, y);
lg.compensateWithin = @(N, state, y, lower, upper) invLogCreepLimited(N, lg.dt, lg.r, lg.a, lg.w, ...
    lg.c, lg.nDec, lg.tau, lg.nPlay, lg.nCreep, state, y, lower, upper);
% The output that the compensator inverts, from a simulation of N + 1
% samples and its N inputs.
lg.output = @(X, u) logCreepOutput(X, u, lg.w, lg.c, lg.nDec);
models.log = lg;

pw.dt = 1e-3; pw.r = [0.2 0.5 1 2]; pw.w = [0.7 0.2 0.15 0.1 0.05]; pw.b = 0.4;
pw.p = 3; pw.nPlay = 4; pw.M = pw.nPlay;
simPow = toolboxFunction('simPowCreep');
invPow = toolboxFunction('invPowCreep');
pw.simulate = @(N, x0, u) simPow(N, pw.dt, pw.r, pw.b, pw.p, pw.nPlay, x0, u);
pw.compensate = @(N, z, y) invPow(N, pw.dt, pw.r, pw.w, pw.b, pw.p, pw.nPlay, z, y);
pw.compensateWithin = @(N, z, y, lower, upper) invPowCreepLimited(N, pw.dt, pw.r, pw.w, pw.b, ...
    pw.p, pw.nPlay, z, y, lower, upper);
pw.output = @(X, u) powCreepOutput(X, u, pw.w);
models.pow = pw;
end
