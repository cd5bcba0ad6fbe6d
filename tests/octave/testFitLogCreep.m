function testFitLogCreep(modules)
%TESTFITLOGCREEP  fitLogCreep on records of known log-creep models: a
%   noise-free record gives the model's weights back to 1e-8 relative (with
%   the structure given, a state not at rest, skipped samples, or the
%   structure chosen among candidates); with measurement noise the output
%   residual stays within 1.2 times the noise; a model fitted with other
%   thresholds, dead zones and tau still compensates the true model to 2%
%   of the desired range; a true model with a negative weight gives no
%   negative weight but a reported bound. The report's output is the
%   simulated output of the fitted model, to the bit. The compiled fit
%   chooses the structure the plain-code reference chooses and gives its
%   weights to 1e-8; a record in other units (1e155 times the output,
%   1e-200 times input and output) gives the model in those units.
%   testFitLogCreep(MODULES) needs simLogCreep, invLogCreep and fitEngine
%   among the listed modules (default: those compiled on the path).
if nargin < 1
    modules = builtModules();
end
if ~all(ismember({'simLogCreep', 'invLogCreep', 'fitEngine'}, modules))
    fprintf('testFitLogCreep: simLogCreep, invLogCreep and fitEngine are not all among %s\n', ...
        strjoin(modules, ', '));
    return
end
dt = 1e-3;
% Swings that shrink from 10 V to 1 V, with holds in which the creep acts.
u = triangleWithHolds(dt, [0 10 1 9 2 8 3 7 4 6 5 0], 20, 0.3);
N = numel(u);
truth = struct('r', [0.5 1.5 3], 'a', [0 0.25], 'tau', 0.01, 'nDec', 3, ...
    'w', [0.8 0.3 0.2 0.1], 'c', [0.05 0.03]);
y = modelOutput(truth, u, dt);

given = {'r', truth.r, 'a', truth.a, 'tau', truth.tau, 'nDec', truth.nDec};
atRest = zeros(9, 1);
moved = [0.4; -0.2; 1; 0.3; 0.1; -0.1; 0.2; 0; 0.05];
noCreep = struct('r', truth.r, 'a', [], 'tau', 0.01, 'nDec', 3, 'w', truth.w, 'c', []);
noPlay = struct('r', [], 'a', truth.a, 'tau', 0.01, 'nDec', 3, 'w', 0.8, 'c', truth.c);
recoveries = {
    % label, true model, its initial state, options of the fit
    'structure given', truth, atRest, given
    'no creep elements', noCreep, zeros(3, 1), {'r', truth.r, 'a', []}
    'no play operators', noPlay, zeros(6, 1), {'r', [], 'a', truth.a, 'tau', 0.01, 'nDec', 3}
    'a state not at rest', truth, moved, [given, {'x0', moved}]
    'a sensor zero of -0.7', setfield(truth, 'offset', -0.7), atRest, given %#ok<SFLD>
    'no offset fitted', truth, atRest, [given, {'offset', false}]
    'the first 500 samples skipped', truth, atRest, [given, {'skip', 500}]
    'tau and nDec among candidates', truth, atRest, {'r', truth.r, 'a', truth.a, ...
        'tau', [0.003 0.01 0.03], 'nDec', [2 3 4]}
    };
for k = 1:size(recoveries, 1)
    [label, model, x0, options] = recoveries{k, :};
    record = modelOutput(model, u, dt, x0);
    [fit, report] = fitLogCreep(u, record, dt, options{:});
    label = ['fitLogCreep, ' label];
    assert(fit.tau == model.tau && fit.nDec == model.nDec, '%s: chose tau %g, nDec %d', ...
        label, fit.tau, fit.nDec);
    assertRelative([fit.w fit.c], [model.w model.c], 1e-8, [label ', weights']);
    trueOffset = 0;
    if isfield(model, 'offset')
        trueOffset = model.offset;
    end
    assert(abs(fit.offset - trueOffset) <= 1e-10 * max(abs(record)), '%s: offset %g', label, fit.offset);
    assert(fit.offset == 0 || ~any(strcmp(options, 'offset')), '%s: an offset without ''offset''', label);
    assert(report.residualRms <= 1e-10 * max(abs(record)) && ~report.boundActive, ...
        '%s: residual %g, bounds %s', label, report.residualRms, strjoin(report.atBound, ' '));
    assertSameBits(report.output, modelOutput(fit, u, dt, x0), [label ', report.output']);
    skip = 0;
    if any(strcmp(options, 'skip'))
        skip = 500;
    end
    assert(isequal(report.samples, skip + 1:N), '%s: samples %d to %d', label, ...
        report.samples(1), report.samples(end));
end

% Noise: with the true structure the residual is the noise; with the
% default structure (eight thresholds, no dead zone, tau = 10*dt) it stays
% within 1.2 times the noise once the noise exceeds the model's error.
noisy = {
    % structure, noise level
    given, 0.005
    {}, 0.05
    };
for k = 1:size(noisy, 1)
    [options, level] = noisy{k, :};
    noise = level * seededNoise(N, 7);
    [~, report] = fitLogCreep(u, y + noise, dt, options{:});
    ratio = report.residualRms / sqrt(mean(noise .^ 2));
    assert(ratio >= 0.95 && ratio <= 1.2, ['fitLogCreep with noise %g: residual %g ' ...
        'is %.3f times the noise'], level, report.residualRms, ratio);
end

% Another structure, fitted to a noisy record, drives the true model: its
% tracking error on the record itself and on a scan it has not seen stays
% within 2% of the desired range, a 10th of the uncompensated error or less.
fit = fitLogCreep(u, y + 0.02 * seededNoise(N, 11), dt, 'tau', 0.02);
assert(~isequal(fit.r, truth.r) && ~isequal(fit.a, truth.a) && fit.tau ~= truth.tau, ...
    'the structure is the true one');
t = (0:3000) * dt;
scan = min(1, t / 0.5) .* (3 + 8 * (1 - abs(mod(2 * t, 2) - 1)));
desired = {'the record', y; 'a scan', scan};
for k = 1:size(desired, 1)
    [what, target] = desired{k, :};
    state = zeros(fit.M, 1);
    drive = invLogCreep(numel(target), dt, fit.r, fit.a, fit.w, fit.c, fit.nDec, fit.tau, ...
        fit.nPlay, fit.nCreep, state, target);
    compensated = max(abs(modelOutput(truth, drive, dt) - target));
    uncompensated = max(abs(modelOutput(truth, target / sum(truth.w), dt) - target));
    range = max(target) - min(target);
    assert(compensated <= 0.02 * range && compensated <= uncompensated / 10, ...
        ['fitLogCreep, other structure on %s: tracking error %g (%.2f%% of the range), ' ...
        'uncompensated %g'], what, compensated, 100 * compensated / range, uncompensated);
end

% The compiled fit without an offset against the plain-code reference it
% replaces: the same structure chosen, the same weights at their bounds,
% the weights to 1e-8. With the offset, the record shifted by d gives the
% same weights and the offset shifted by d.
reference = fullfile(fileparts(mfilename('fullpath')), 'reference');
addpath(reference);
restorePath = onCleanup(@() rmpath(reference));
record = y + 0.01 * seededNoise(N, 5);
compared = {
    {}
    given
    {'r', truth.r, 'a', truth.a, 'tau', [0.003 0.01 0.03], 'nDec', [2 3 4], 'skip', 300, 'holdout', 0.2}
    };
for k = 1:numel(compared)
    [fit, report] = fitLogCreep(u, record, dt, compared{k}{:}, 'offset', false);
    [expected, expectedReport] = referenceFitLogCreep(u, record, dt, compared{k}{:});
    [withOffset, shiftedOffset] = deal(fitLogCreep(u, record, dt, compared{k}{:}), ...
        fitLogCreep(u, record + 0.5, dt, compared{k}{:}));
    assertRelative([shiftedOffset.w shiftedOffset.c shiftedOffset.offset], ...
        [withOffset.w withOffset.c withOffset.offset + 0.5], 1e-8, sprintf('options %d, shifted by 0.5', k));
    label = sprintf('fitLogCreep against the reference, options %d', k);
    assert(fit.tau == expected.tau && fit.nDec == expected.nDec, '%s: structure', label);
    assertRelative([fit.w fit.c], [expected.w expected.c], 1e-8, [label ', weights']);
    assertRelative(report.residualRms, expectedReport.residualRms, 1e-10, [label ', residual']);
    assert(isequal(report.atBound, expectedReport.atBound), '%s: bounds', label);
    heldOut = [report.candidates.heldOutRms];
    expectedHeldOut = [expectedReport.candidates.heldOutRms];
    assert(isequal(isnan(heldOut), isnan(expectedHeldOut)), '%s: held-out residuals', label);
    assertRelative(heldOut(~isnan(heldOut)), expectedHeldOut(~isnan(heldOut)), 1e-8, [label ', held-out residuals']);
end

% Units: the same record with its output 1e155 times as large, or with
% input and output 1e-200 times as large, gives the same model in those
% units (its thresholds derived from the input scale with it).
[fit, report] = fitLogCreep(u, record, dt);
units = {
    % input scale, output scale
    1, 1e155
    1e-200, 1e-200
    };
for k = 1:size(units, 1)
    [inputScale, outputScale] = units{k, :};
    [scaled, scaledReport] = fitLogCreep(inputScale * u, outputScale * record, dt);
    label = sprintf('fitLogCreep, input times %g, output times %g', inputScale, outputScale);
    assertRelative(scaled.r, inputScale * fit.r, 1e-12, [label ', thresholds']);
    assertRelative([scaled.w scaled.c], [fit.w fit.c] * (outputScale / inputScale), 1e-9, [label ', weights']);
    assertRelative(scaledReport.residualRms, outputScale * report.residualRms, 1e-9, [label ', residual']);
end

% A negative play weight cannot be fitted: the fit holds it at zero, says
% so, and its model is one the compensator inverts.
negative = truth;
negative.w(3) = -0.05;
[fit, report] = fitLogCreep(u, modelOutput(negative, u, dt), dt, given{:});
assert(all([fit.w fit.c] >= 0) && fit.w(1) > 0, 'a negative weight was fitted: %s', ...
    mat2str([fit.w fit.c]));
assert(report.boundActive && any(strcmp(report.atBound, 'w(3)')), ...
    'the bound on w(3) is not reported: %s', strjoin(report.atBound, ' '));
state = zeros(fit.M, 1);
drive = invLogCreep(N, dt, fit.r, fit.a, fit.w, fit.c, fit.nDec, fit.tau, fit.nPlay, ...
    fit.nCreep, state, report.output);
missed = max(abs(modelOutput(fit, drive, dt) - report.output));
assert(missed <= 1e-3 * max(abs(report.output)), ['the fitted model misses its own ' ...
    'output by %g when compensated'], missed);
end

function y = modelOutput(model, u, dt, x0)
% The output of a log-creep model (fields r, a, tau, nDec, w, c) driven by
% u from x0 (default: at rest).
nPlay = numel(model.r);
nCreep = numel(model.a);
if nargin < 4
    x0 = zeros(nPlay + model.nDec * nCreep, 1);
end
X = simLogCreep(numel(u) + 1, dt, model.r, model.a, model.nDec, model.tau, nPlay, nCreep, x0, u);
y = logCreepOutput(X, u, model.w, model.c, model.nDec);
if isfield(model, 'offset')
    y = y + model.offset;
end
end
