function testLimits(modules)
%TESTLIMITS  Compensation within input limits through the host, for both
%   models: limits the inputs never reach give the compensator's bits and
%   leave the state argument as it was; limits that bind keep every input
%   within them, simulating the inputs returned from the same initial state
%   gives the state returned, and the model follows the desired output
%   more closely than with the compensator's inputs clipped after the fact.
%   testLimits(MODULES) checks the listed modules (default: those compiled
%   on the path).
if nargin < 1
    modules = builtModules();
end
models = creepModels();
% Each limited compensator, its compensator, its model and limits that
% its inputs on the triangle below overstep at both ends.
cases = {'invLogCreepLimited', 'invLogCreep', models.log, [0 2]
         'invPowCreepLimited', 'invPowCreep', models.pow, [0 2.5]};
N = 1500;
t = (0:N - 1) * 1e-3;
y = 0.1 + 2.9 * (1 - abs(mod(t / 0.25, 2) - 1));
checked = 0;
for k = 1:size(cases, 1)
    [name, compensator, model, range] = cases{k, :};
    if ~all(ismember({name, compensator}, modules))
        continue
    end
    start = zeros(model.M, 1);
    [U, S] = model.compensate(N, start, y);
    [Uwide, Swide] = model.compensateWithin(N, start, y, -1e3, 1e3);
    assertSameBits(Uwide, U, [name ' with limits never reached, inputs']);
    assertSameBits(Swide, S, [name ' with limits never reached, state']);
    assertSameBits(start, zeros(model.M, 1), [name ', state argument']);

    [Ulimited, Slimited] = model.compensateWithin(N, start, y, range(1), range(2));
    assert(all(Ulimited >= range(1) & Ulimited <= range(2)), '%s: an input outside the limits', name);
    assert(nnz(Ulimited == range(1) | Ulimited == range(2)) > N / 20, '%s: the limits do not bind', name);
    X = model.simulate(N + 1, start, [Ulimited 0]);
    assert(max(abs(X(:, end) - Slimited)) < 1e-12, '%s: the state does not follow the inputs', name);

    clipped = min(max(U, range(1)), range(2));
    limitedError = model.output(X, Ulimited) - y;
    clippedError = model.output(model.simulate(N + 1, start, [clipped 0]), clipped) - y;
    assert(norm(limitedError) < norm(clippedError), ...
        '%s: RMS tracking error %g within the limits, %g clipped after the fact', name, ...
        norm(limitedError) / sqrt(N), norm(clippedError) / sqrt(N));
    fprintf('%s: RMS tracking error %.4g within the limits, %.4g clipped after the fact\n', ...
        name, norm(limitedError) / sqrt(N), norm(clippedError) / sqrt(N));
    checked = checked + 1;
end
if checked == 0
    fprintf('testLimits: no compensator within limits among %s\n', strjoin(modules, ', '));
end
end
