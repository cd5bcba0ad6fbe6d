function testFitPowCreep(modules)
%TESTFITPOWCREEP  fitPowCreep on records of known power-creep models: a
%   noise-free record gives the weights, b and p back to 1e-8 relative
%   (with the drift given, searched from the starting grid, or searched
%   from given values with a state not at rest and skipped samples); with
%   measurement noise the output residual stays within 1.2 times the
%   noise; a model fitted with other thresholds still compensates the true
%   model to 2% of the desired range; a true model with a negative weight
%   gives no negative weight but a reported bound. The compiled search
%   ends with a misfit no higher than the plain-code reference's
%   (fminsearch); a record in other units gives the model in those units.
%   testFitPowCreep(MODULES) needs simPowCreep, invPowCreep and fitEngine
%   among the listed modules (default: those compiled on the path).
if nargin < 1
    modules = builtModules();
end
if ~all(ismember({'simPowCreep', 'invPowCreep', 'fitEngine'}, modules))
    fprintf('testFitPowCreep: simPowCreep, invPowCreep and fitEngine are not all among %s\n', ...
        strjoin(modules, ', '));
    return
end
dt = 1e-3;
u = triangleWithHolds(dt, [0 10 2 8 4 6 5 0], 20, 0.3);
N = numel(u);
truth = struct('r', [0.5 1.5 3], 'b', 0.6, 'p', 2.5, 'w', [0.8 0.3 0.2 0.1]);
y = modelOutput(truth, u, dt);

moved = [0.4; -0.2; 1];
recoveries = {
    % label, initial state, options of the fit
    'drift given', zeros(3, 1), {'r', truth.r, 'b', truth.b, 'p', truth.p, 'fitDrift', false}
    'drift searched from the grid', zeros(3, 1), {'r', truth.r}
    'drift searched from b = 1, p = 2, a state not at rest, 300 samples skipped', moved, ...
        {'r', truth.r, 'b', 1, 'p', 2, 'x0', moved, 'skip', 300}
    };
for k = 1:size(recoveries, 1)
    [label, x0, options] = recoveries{k, :};
    record = modelOutput(truth, u, dt, x0);
    [fit, report] = fitPowCreep(u, record, dt, options{:});
    label = ['fitPowCreep, ' label];
    assertRelative([fit.w fit.b fit.p], [truth.w truth.b truth.p], 1e-8, label);
    assert(report.residualRms <= 1e-10 * max(abs(record)) && ~report.boundActive, ...
        '%s: residual %g, bounds %s', label, report.residualRms, strjoin(report.atBound, ' '));
    assertSameBits(report.output, modelOutput(fit, u, dt, x0), [label ', report.output']);
end
% A sensor zero of 0.4: the offset is fitted beside the weights, b and p
% (and none with 'offset' false, which leaves the weights biased).
shifted = modelOutput(setfield(truth, 'offset', 0.4), u, dt); %#ok<SFLD>
fit = fitPowCreep(u, shifted, dt, 'r', truth.r);
assertRelative([fit.w fit.b fit.p fit.offset], [truth.w truth.b truth.p 0.4], 1e-8, 'fitPowCreep, an offset');
fit = fitPowCreep(u, shifted, dt, 'r', truth.r, 'offset', false);
assert(fit.offset == 0 && abs(fit.w(1) / truth.w(1) - 1) > 1e-3, 'fitPowCreep, no offset fitted');

% Noise: with the true thresholds the residual is the noise; with the
% default ones it stays within 1.2 times the noise once the noise exceeds
% the model's error. The second fit then drives the true model, on the
% record and on a scan it has not seen.
noisy = {
    % options, noise level
    {'r', truth.r}, 0.005
    {}, 0.05
    };
for k = 1:size(noisy, 1)
    [options, level] = noisy{k, :};
    noise = level * seededNoise(N, 7);
    [fit, report] = fitPowCreep(u, y + noise, dt, options{:});
    ratio = report.residualRms / sqrt(mean(noise .^ 2));
    assert(ratio >= 0.95 && ratio <= 1.2, ['fitPowCreep with noise %g: residual %g ' ...
        'is %.3f times the noise'], level, report.residualRms, ratio);
end
assert(~isequal(fit.r, truth.r), 'the thresholds are the true ones');
t = (0:3000) * dt;
scan = min(1, t / 0.5) .* (3 + 8 * (1 - abs(mod(2 * t, 2) - 1)));
desired = {'the record', y; 'a scan', scan};
compensate = toolboxFunction('invPowCreep');
for k = 1:size(desired, 1)
    [what, target] = desired{k, :};
    state = zeros(fit.nPlay, 1);
    drive = compensate(numel(target), dt, fit.r, fit.w, fit.b, fit.p, fit.nPlay, state, target);
    compensated = max(abs(modelOutput(truth, drive, dt) - target));
    uncompensated = max(abs(modelOutput(truth, target / sum(truth.w), dt) - target));
    range = max(target) - min(target);
    assert(compensated <= 0.02 * range && compensated <= uncompensated / 5, ...
        ['fitPowCreep, other thresholds on %s: tracking error %g (%.2f%% of the range), ' ...
        'uncompensated %g'], what, compensated, 100 * compensated / range, uncompensated);
end

% The compiled search against the plain-code reference it replaces: a
% misfit no higher, on the true and on the default thresholds, from the
% grid and from a start given.
reference = fullfile(fileparts(mfilename('fullpath')), 'reference');
addpath(reference);
restorePath = onCleanup(@() rmpath(reference));
compared = {
    % options, noise level
    {'r', truth.r}, 0.005
    {}, 0.005
    {'b', 1, 'p', 2}, 0.02
    };
for k = 1:size(compared, 1)
    [options, level] = compared{k, :};
    record = y + level * seededNoise(N, 9);
    [~, report] = fitPowCreep(u, record, dt, options{:});
    [~, expected] = referenceFitPowCreep(u, record, dt, options{:});
    assert(report.residualRms <= expected.residualRms * (1 + 1e-9), ['fitPowCreep against the ' ...
        'reference, options %d: residual %.17g, the reference''s %.17g'], k, report.residualRms, ...
        expected.residualRms);
    assert(report.search.evaluations < expected.search.evaluations, ['fitPowCreep against the ' ...
        'reference, options %d: %d evaluations, the reference %d'], k, report.search.evaluations, ...
        expected.search.evaluations);
end

% Units: the output 1e155 times as large, or input and output 1e-200
% times, give the same model in those units.
record = y + 0.005 * seededNoise(N, 9);
[fit, report] = fitPowCreep(u, record, dt, 'r', truth.r);
units = {1, 1e155; 1e-200, 1e-200};
for k = 1:size(units, 1)
    [inputScale, outputScale] = units{k, :};
    [scaled, scaledReport] = fitPowCreep(inputScale * u, outputScale * record, dt, 'r', inputScale * truth.r);
    label = sprintf('fitPowCreep, input times %g, output times %g', inputScale, outputScale);
    assertRelative(scaled.w, fit.w * (outputScale / inputScale), 1e-6, [label ', weights']);
    assertRelative([scaled.b scaled.p], [fit.b * inputScale, fit.p], 1e-6, [label ', b and p']);
    assertRelative(scaledReport.residualRms, outputScale * report.residualRms, 1e-9, [label ', residual']);
end

% A negative play weight cannot be fitted: the fit (here of the weights
% alone, with the true drift) holds it at zero and says so.
negative = truth;
negative.w(3) = -0.05;
[fit, report] = fitPowCreep(u, modelOutput(negative, u, dt), dt, 'r', truth.r, ...
    'b', truth.b, 'p', truth.p, 'fitDrift', false);
assert(all(fit.w >= 0) && fit.w(1) > 0, 'a negative weight was fitted: %s', mat2str(fit.w));
assert(report.boundActive && any(strcmp(report.atBound, 'w(3)')), ...
    'the bound on w(3) is not reported: %s', strjoin(report.atBound, ' '));

end

function y = modelOutput(model, u, dt, x0)
% The output of a power-creep model (fields r, b, p, w) driven by u from x0
% (default: at rest).
if nargin < 4
    x0 = zeros(numel(model.r), 1);
end
simulate = toolboxFunction('simPowCreep');
X = simulate(numel(u) + 1, dt, model.r, model.b, model.p, numel(model.r), x0, u);
y = powCreepOutput(X, u, model.w);
if isfield(model, 'offset')
    y = y + model.offset;
end
end
