function testRoundTrip(modules)
%TESTROUNDTRIP  Simulate, compensate, simulate, for both models: the
%   simulated output of an input, compensated, gives about that input back;
%   the compensated input, simulated, gives that output back; and the
%   compensator's final state is the last column of that simulation. The
%   outputs are formed by logCreepOutput and powCreepOutput from a
%   simulation of N + 1 samples driven by the N inputs, so this is also the
%   test that they pair states and inputs as the compensators do.
%   The inversion takes one pass: at a sample where the first guess drags
%   a play operator that the final input does not (or the reverse), the
%   output misses by a little. That happens at most once per operator and
%   monotone stretch of the input; every other sample is exact up to
%   rounding.
%   testRoundTrip(MODULES) checks the listed modules (default: those
%   compiled on the path).
if nargin < 1
    modules = builtModules();
end
models = creepModels();
pairs = {'simLogCreep', 'invLogCreep', models.log; 'simPowCreep', 'invPowCreep', models.pow};
N = 2000;
t = (0:N - 1) * 1e-3;
% A triangle with holds at its top and bottom, so the creep acts.
u = 3 * min(1, max(0, 1.6 - abs(mod(t, 0.8) - 0.4) * 5));
checked = 0;
for m = 1:size(pairs, 1)
    [simName, invName, model] = pairs{m, :};
    if ~all(ismember({simName, invName}, modules))
        continue
    end
    X = model.simulate(N + 1, zeros(model.M, 1), u);
    y = model.output(X, u);

    state = zeros(model.M, 1);
    U = model.compensate(N, state, y);
    within(U, u, 1e-3 * max(abs(u)), [invName ' of the simulated output']);

    X2 = model.simulate(N + 1, zeros(model.M, 1), U);
    within(state, X2(:, end), 1e-9 * max(abs(u)), [invName ' final state']);
    missed = abs(model.output(X2, U) - y);
    stretches = 1 + nnz(diff(sign(nonzeros(diff(u)))));
    label = [simName ' of the compensated input'];
    within(missed, zeros(1, N), 1e-3 * max(abs(y)), label);
    assert(nnz(missed > 1e-9 * max(abs(y))) <= model.nPlay * stretches, ...
        '%s: %d samples miss, more than %d operators times %d stretches', label, ...
        nnz(missed > 1e-9 * max(abs(y))), model.nPlay, stretches);
    checked = checked + 1;
end
if checked == 0
    fprintf('testRoundTrip: no simulator and compensator pair among %s\n', strjoin(modules, ', '));
end
end

function within(actual, expected, tolerance, what)
assert(numel(actual) == numel(expected), '%s: %d elements, expected %d', what, ...
    numel(actual), numel(expected));
[worst, at] = max(abs(actual(:) - expected(:)));
assert(worst <= tolerance, '%s: element %d off by %g (tolerance %g)', what, at, worst, tolerance);
end
