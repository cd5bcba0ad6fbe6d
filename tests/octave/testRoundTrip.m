function testRoundTrip(modules)
%TESTROUNDTRIP  Simulate, compensate, simulate, for both models: the
%   simulated output of an input, compensated, gives that input back, the
%   compensated input simulated gives that output back, and the
%   compensator's final state is the simulator's last column.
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
    % Column j of an (N + 1)-sample run pairs the states with input u(j).
    X = model.simulate(N + 1, zeros(model.M, 1), u);
    y = model.output(X(:, 1:N), u);

    state = zeros(model.M, 1);
    U = model.compensate(N, state, y);
    within(U, u, 1e-9 * max(abs(u)), [invName ' of the simulated output']);
    within(state, X(:, end), 1e-9 * max(abs(u)), [invName ' final state']);

    X2 = model.simulate(N + 1, zeros(model.M, 1), U);
    within(model.output(X2(:, 1:N), U), y, 1e-9 * max(abs(y)), [simName ' of the compensated input']);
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
