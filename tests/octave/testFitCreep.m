function testFitCreep(modules)
%TESTFITCREEP  fitCreep judged on simulated stages that are not the
%   toolbox's models (trueStage): on a stage log-creep models suit, the
%   model it chooses with no options compensates a raster as well as
%   fitLogCreep's default or better, on a long and on a short, noisy
%   record and whatever candidate list narrows it; on a stage whose
%   operators drift by power laws it chooses the power-creep model, which
%   compensates it far better than log-creep ones; on an asymmetric,
%   saturating stage an output map, on one whose loops close at 0 V
%   operators that start from above; a sensor zero away from the stage's
%   rest costs nothing; it estimates the sensor noise from the record and
%   raises no warning there. A stage it cannot represent gives
%   MyToolbox:fit:misfit; a record without
%   reversals MyToolbox:fit:notExcited; a dt in milliseconds
%   MyToolbox:fit:dt. The report lists every candidate and the one chosen
%   lies within one standard error of the best. Refused options raise
%   their identifiers.
%   testFitCreep(MODULES) needs simLogCreep, invLogCreep and fitEngine
%   among the listed modules (default: those compiled on the path).
if nargin < 1
    modules = builtModules();
end
if ~all(ismember({'simLogCreep', 'invLogCreep', 'fitEngine'}, modules))
    fprintf('testFitCreep: simLogCreep, invLogCreep and fitEngine are not all among %s\n', ...
        strjoin(modules, ', '));
    return
end
dt = 1e-3;
reversals = [0 100 8 93 17 84 26 76 35 67 43 58 50 0];
records = {
    % label, record, noise (um), tracking RMS no worse than (um), the same
    % after the narrowed search below (whose creep is too fast for the long
    % record: it warns of misfit there)
    'long record, 5 nm', triangleWithHolds(dt, reversals, 100, 1), 0.005, 0.018, 0.036
    'short record, 50 nm', triangleWithHolds(dt, reversals, 100, 0.05), 0.05, 0.013, 0.02
    };
for k = 1:size(records, 1)
    [label, u, noise, goal, narrowedGoal] = records{k, :};
    y = trueStage('log', u, dt) + noise * seededNoise(numel(u), k);
    lastwarn('');
    [model, report] = fitCreep(u, y, dt, 'progress', false);
    assert(isempty(lastwarn()), '%s: warning "%s"', label, lastwarn());
    assert(strcmp(model.family, 'log') && model.M == model.nPlay + model.nDec * model.nCreep, label);
    reference = fitLogCreep(u, y, dt, 'progress', false);
    [ours, theirs] = deal(trackingRms(model, 'log'), trackingRms(reference, 'log'));
    assert(ours <= goal && ours <= theirs, '%s: tracking %.4g um, fitLogCreep''s %.4g, goal %.4g', ...
        label, ours, theirs, goal);
    v = report.verdict;
    assert(abs(v.noise / noise - 1) < 0.1, '%s: noise estimated %.4g, true %.4g', label, v.noise, noise);
    assert(~v.misfit && v.ratio < 2 && v.reversals >= 10, '%s: verdict', label);
    % The one returned is within one standard error of the best, with no
    % more weights.
    [best, chosen] = deal(report.candidates(report.best), report.candidates(report.chosen));
    assert(chosen.heldOutRms <= best.heldOutRms + 2 * best.heldOutRmsError + eps && ...
        chosen.weights <= best.weights, '%s: the choice', label);
    % Every candidate has a held-out error and its standard error, or a
    % reason why it gives no model.
    failed = isinf([report.candidates.heldOutRms]);
    assert(numel(report.candidates) == 385 && strcmp(report.candidates(end).family, 'pow') && ...
        all(isfinite([report.candidates(~failed).heldOutRmsError])) && ...
        all(~cellfun(@isempty, {report.candidates(failed).failure})), label);
    assert(isequal(model.r, report.candidates(report.chosen).r), label);
    % Narrowed to a long candidate list, the choice still compensates.
    warning('off', 'MyToolbox:fit:misfit');
    narrowed = fitCreep(u, y, dt, 'tau', [0.002 0.005 0.01 0.02], 'nDec', [2 3], 'nPlay', [8 16], ...
        'progress', false);
    warning('on', 'MyToolbox:fit:misfit');
    assert(trackingRms(narrowed, 'log') <= narrowedGoal, '%s: narrowed, tracking %.4g um', label, ...
        trackingRms(narrowed, 'log'));
end

% A sensor whose zero lies away from the stage's rest: each fit finds the
% offset, and its compensator tracks in the sensor's coordinates within
% 1.1 times as well as on the record without it.
u = triangleWithHolds(dt, reversals, 100, 1);
fits = {
    % fit, stage, sensor zeros (um)
    @(u, y) fitCreep(u, y, dt, 'progress', false), 'log', [-0.5 2]
    @(u, y) fitLogCreep(u, y, dt, 'progress', false), 'log', [-0.5 2]
    @(u, y) fitPowCreep(u, y, dt, 'progress', false), 'pow', 0.5
    };
measured = struct('log', trueStage('log', u, dt), 'pow', trueStage('pow', u, dt));
for k = 1:size(fits, 1)
    [fit, kind, sensorZeros] = fits{k, :};
    y = measured.(kind) + 0.005 * seededNoise(numel(u), 1);
    unshifted = trackingRms(fit(u, y), kind);
    for zero = sensorZeros
        model = fit(u, y + zero);
        label = sprintf('%s, sensor zero %g um', func2str(fit), zero);
        assert(abs(model.offset - zero) < 0.02, '%s: offset %.4g', label, model.offset);
        shifted = trackingRms(model, kind, 11, zero);
        assert(shifted <= 1.1 * unshifted, '%s: tracking %.4g um, unshifted %.4g um', label, shifted, unshifted);
    end
end

% A record taken while the output drifts by 5 nm/s: with a drift fitted
% beside it, the model comes 3 times closer to that of the drift-free
% record than without, and fitCreep's verdict names the drift.
drifting = measured.log + 0.005 * (0:numel(u) - 1) * dt + 0.005 * seededNoise(numel(u), 1);
clean = fitLogCreep(u, measured.log + 0.005 * seededNoise(numel(u), 1), dt, 'progress', false);
hysteresis = @(m) simCreep(m, u) - m.offset;
away = @(m) sqrt(mean((hysteresis(m) - hysteresis(clean)) .^ 2));
[withDrift, withoutDrift] = deal(fitLogCreep(u, drifting, dt, 'drift', 1, 'progress', false), ...
    fitLogCreep(u, drifting, dt, 'progress', false));
assert(away(withDrift) < away(withoutDrift) / 3, 'drifting record: %.4g um from the clean model, %.4g without', ...
    away(withDrift), away(withoutDrift));
[~, report] = fitCreep(u, drifting, dt, 'drift', [0 1], 'progress', false);
assert(report.candidates(report.chosen).drift == 1 && ...
    any(strncmp(report.verdict.messages, 'The fitted drift', 16)), 'drifting record: the verdict');

% A stage whose operators drift by power laws: the power-creep model is
% chosen, and compensates far better than the best log-creep structure.
u = triangleWithHolds(dt, reversals, 100, 1);
y = trueStage('pow', u, dt) + 0.005 * seededNoise(numel(u), 5);
[model, report] = fitCreep(u, y, dt, 'progress', false);
logOnly = fitLogCreep(u, y, dt, 'r', report.candidates(report.chosen).r, 'progress', false);
assert(strcmp(model.family, 'pow') && isfield(model, 'b') && isfield(model, 'p'), 'pow stage: %s chosen', ...
    model.family);
[ours, theirs] = deal(trackingRms(model, 'pow'), trackingRms(logOnly, 'pow'));
assert(ours <= 0.008 && ours < theirs / 2, 'pow stage: tracking %.4g um, log-creep %.4g um', ours, theirs);

% An asymmetric stage with a saturating output: a map is chosen, and
% compensates it far better than the best structure without one (over
% lines of 9 um, within the stage's range).
u = triangleWithHolds(dt, reversals, 100, 1);
y = trueStage('asymmetric', u, dt) + 0.005 * seededNoise(numel(u), 6);
warning('off', 'MyToolbox:fit:misfit');
[model, report] = fitCreep(u, y, dt, 'progress', false);
warning('on', 'MyToolbox:fit:misfit');
% Without a map the model cannot represent it: MyToolbox:fit:misfit.
[withoutMap, noMap] = expectWarning('MyToolbox:fit:misfit', u, y, dt, 'map', false);
assert(noMap.verdict.misfit && noMap.verdict.ratio > 5, 'asymmetric stage without a map: ratio %g', ...
    noMap.verdict.ratio);
assert(report.candidates(report.chosen).map && numel(model.mapSlopes) == numel(model.mapKnots) + 1, ...
    'asymmetric stage: no map chosen');
[ours, theirs] = deal(trackingRms(model, 'asymmetric', 9), trackingRms(withoutMap, 'asymmetric', 9));
assert(ours <= 0.06 && ours < theirs / 5, 'asymmetric stage: tracking %.4g um, without a map %.4g um', ours, ...
    theirs);

% A stage whose loops close at 0 V: its memory is erased there, and its
% operators start from above after every return. The structure whose
% operators start so is chosen, fits to within 3 times the noise, and
% compensates from the state it reports; from rest it does not.
u = triangleWithHolds(dt, reversals, 100, 0.2);
y = trueStage('closing', u, dt) + 0.005 * seededNoise(numel(u), 3);
[model, report] = fitCreep(u, y, dt, 'progress', false);
x0 = report.structure.x0;
assert(report.candidates(report.chosen).fromAbove && report.verdict.ratio <= 3 && ...
    isequal(x0(1:model.nPlay)', model.r + u(1)), 'closing stage: ratio %g', report.verdict.ratio);
[fromAbove, fromRest] = deal(trackingRms(model, 'closing', 11, 0, x0), trackingRms(model, 'closing'));
assert(fromAbove <= 0.03 && fromAbove < fromRest / 5, 'closing stage: tracking %.4g um from x0, %.4g from rest', ...
    fromAbove, fromRest);
% One sweep up: no reversal.
u = linspace(0, 10, 400);
expectWarning('MyToolbox:fit:notExcited', u, 0.1 * u + 0.001 * seededNoise(400, 4), dt, 'nPlay', 4);
% A record of 20 s at 1 kHz given with dt in milliseconds.
u = triangleWithHolds(dt, [0 10 2 8 0], 20, 0.5);
expectWarning('MyToolbox:fit:dt', u, trueStage('log', u, dt), 1, 'nPlay', 4);

u = triangleWithHolds(dt, [0 10 2 8 0], 20, 0.2);
y = trueStage('log', u, dt);
refusals = {
    % options, identifier
    {'nPlay', 0}, 'MyToolbox:arg:value'
    {'nPlay', 65}, 'MyToolbox:arg:value'
    {'nPlay', 2.5}, 'MyToolbox:arg:value'
    {'a', -1}, 'MyToolbox:arg:value'
    {'tau', 1e-4}, 'MyToolbox:fit:unstable'
    {'holdout', 0.3}, 'MyToolbox:fit:option'
    {'skip', numel(u) - 5}, 'MyToolbox:fit:tooShort'
    };
for k = 1:size(refusals, 1)
    [options, identifier] = refusals{k, :};
    try
        fitCreep(u, y, dt, options{:});
        error('testFitCreep:noError', 'option %s: no error', options{1});
    catch err
        assert(strcmp(err.identifier, identifier), 'option %s: %s "%s"', options{1}, err.identifier, ...
            err.message);
    end
end
fprintf('testFitCreep: passed\n');
end

function [model, report] = expectWarning(identifier, varargin)
% fitCreep(varargin{:}) raises the warning identifier (which Octave prints)
% and lists it in its verdict.
lastwarn('');
[model, report] = fitCreep(varargin{:}, 'progress', false);
[~, id] = lastwarn();
assert(strcmp(id, identifier), 'expected warning %s, got "%s"', identifier, id);
assert(any(cellfun(@(m) ~isempty(strfind(m, 'fitCreep: ')), report.verdict.messages)), identifier);
end

function e = trackingRms(model, kind, lines, zero, state)
% The RMS error of the stage compensated by the model over the raster of
% the demo (lines of 11 um, or `lines`, at 2 Hz after a lead-in), at a
% control rate of 5 kHz, five times the record's; in the coordinates of a
% sensor whose zero is `zero` (default 0); the compensator started from
% `state` (default at rest).
if nargin < 3
    lines = 11;
end
if nargin < 4
    zero = 0;
end
if nargin < 5
    state = [];
end
options = {'dt', 2e-4};
if ~isempty(state)
    options = [options, {'state', state}];
end
dtc = 2e-4;
t = 0:dtc:6.5 - dtc;
yd = zero + 2 * min(1, t / 0.5) + lines * (1 - abs(mod(max(0, t - 1.5) * 4, 2) - 1));
e = sqrt(mean((trueStage(kind, invCreep(model, yd, options{:}), dtc, 'offset', zero) - yd) .^ 2));
end
