function compareBuilds(referenceDir, otherDir, modules)
%COMPAREBUILDS  Two builds of the modules give the same bits.
%   compareBuilds(REFERENCEDIR, OTHERDIR, MODULES) runs the same calls of
%   every listed module with REFERENCEDIR and then with OTHERDIR first on
%   the path, and asserts every result and every updated state is equal to
%   the bit.
reference = runCalls(referenceDir, modules);
other = runCalls(otherDir, modules);
assert(isequal(other(:, 1), reference(:, 1)), 'the builds ran different calls');
for k = 1:size(reference, 1)
    assertSameBits(other{k, 2}, reference{k, 2}, sprintf('%s in %s', reference{k, 1}, otherDir));
end
fprintf('compareBuilds: %d results agree bit for bit\n', size(reference, 1));
end

function results = runCalls(folder, modules)
% One row per result: its label and its value.
addpath(folder, '-begin');
cleanup = onCleanup(@() leave(folder, modules));
for m = 1:numel(modules)
    clear(modules{m});
    assert(strncmp(which(modules{m}), folder, numel(folder)), '%s is not taken from %s', ...
        modules{m}, folder);
end
models = creepModels();
N = 1500;
t = (0:N - 1) * 1e-3;
u = 2.5 * min(1, max(0, 1.6 - abs(mod(t, 0.6) - 0.3) * 6)) + 0.01 * sin(37 * t);
u(700) = NaN;
y = 1.2 * u;
y(700) = 1.5;
results = cell(0, 2);
if any(strcmp('simLogCreep', modules))
    results(end + 1, :) = {'simLogCreep', models.log.simulate(N, linspace(0, 0.2, models.log.M)', u)};
end
if any(strcmp('invLogCreep', modules))
    state = zeros(models.log.M, 1);
    results(end + 1, :) = {'invLogCreep', models.log.compensate(N, state, y)};
    results(end + 1, :) = {'invLogCreep state', state};
end
if any(strcmp('simPowCreep', modules))
    results(end + 1, :) = {'simPowCreep', models.pow.simulate(N, [0.1; 0; -0.1; 0.3], u)};
end
if any(strcmp('invPowCreep', modules))
    z = zeros(models.pow.nPlay, 1);
    results(end + 1, :) = {'invPowCreep', models.pow.compensate(N, z, y)};
    results(end + 1, :) = {'invPowCreep state', z};
end
% A 4-by-3 grid with uneven breakpoints (two outputs for simplexInterp);
% the points cover cell interiors, breakpoints, the upper faces and the outside.
B = [0 1 2 3 4; 0 0.5 1.5 3 0];
N2 = [4; 3];
[p1, p2] = ndgrid(-0.25:0.125:4.25, -0.25:0.125:3.25);
X = [p1(:)'; p2(:)'];
if any(strcmp('simplexInterp', modules))
    [g1, g2] = ndgrid(B(1, 1:5), B(2, 1:4));
    V = [sin(g1(:)) .* g2(:), g1(:) + g2(:) .^ 2];
    interp = toolboxFunction('simplexInterp');
    results(end + 1, :) = {'simplexInterp', interp(B, N2, V, [0 0], [4 3], X)};
end
if any(strcmp('simplexWeights', modules))
    weights = toolboxFunction('simplexWeights');
    [G, W] = weights(B, N2, [0 0], [4 3], X);
    results(end + 1, :) = {'simplexWeights numbers', G};
    results(end + 1, :) = {'simplexWeights weights', W};
end
if any(strcmp('fitEngine', modules))
    % Both fits of the compiled core on a record without the NaN sample:
    % every result of each.
    record = {u(1:600), y(1:600) + 0.01 * sin(91 * t(1:600)), 1e-3};
    results(end + 1, :) = {'fitEngine logCreep', engineResults('logCreep', [record, {'tau', [0.01 0.02]}])};
    results(end + 1, :) = {'fitEngine powCreep', engineResults('powCreep', [record, {'r', [0.2 0.5]}])};
end
end

function values = engineResults(kind, args)
% Every result of a job of the compiled core, one after another.
job = fitEngine(kind, args{:});
while ~fitEngine('run', job, 0.5)
end
results = cell(1, 7);
[results{:}] = fitEngine('result', job);
values = cell2mat(cellfun(@(r) r(:)', results, 'UniformOutput', false));
end

function leave(folder, modules)
rmpath(folder);
for m = 1:numel(modules)
    clear(modules{m});
end
end
