function [model, report] = fitPowCreep(u, y, dt, varargin)
%FITPOWCREEP  Identify the power-creep model from a measured record.
%   [model, report] = fitPowCreep(u, y, dt) finds the weights w, the creep
%   coefficient b and the creep exponent p of the power-creep model (see
%   simPowCreep, invPowCreep) that minimise the output error over a
%   measured record: the input u that drove the stage and the output y
%   measured at the same samples. The play thresholds are derived from the
%   record, as listed below.
%   [model, report] = fitPowCreep(u, y, dt, name, value, ...) sets the
%   thresholds, starting values or other options by name.
%
%   Arguments (real double; u and y are read in storage order, any shape):
%     u       input record, N samples, in input units (for a piezo stage: V).
%     y       output record, N samples, in output units (e.g. um); y(j) is
%             the output measured while u(j) was applied. Both finite.
%     dt      sample time, scalar, in seconds: also the Euler time step.
%
%   Options (name-value pairs):
%     'r'         play thresholds, positive, in input units. Default: eight
%                 thresholds at the midpoints of eight equal parts of
%                 [0, R/2], R = max(u) - min(u): for a 0-100 V record
%                 3.125, 9.375, ..., 46.875 V. None is zero (the drift
%                 divides by the threshold), and a sweep over the whole
%                 range moves every operator. [] leaves a linear model,
%                 w(1) alone (b and p are then 0 and 2 unless given).
%     'b', 'p'    starting values of the search, given together; they
%                 must lie within its bounds (below). Default: the best of
%                 30 points over the record, with drift steps dt*c of
%                 1e-6, 1e-5, ..., 0.1 times min(r) and p of 1.5, 2, 3, 5
%                 or 8 (c = b/(p - 1)).
%     'fitDrift'  false keeps the given b and p and fits the weights alone.
%                 Default true.
%     'x0'        initial play states, nPlay elements. Default: at rest
%                 (zeros).
%     'skip'      samples at the start left out of the fit, e.g. a settling
%                 transient; the model still runs through them from x0.
%                 Default 0.
%
%   Search: b and p enter through the drift, so an outer search (fminsearch)
%   runs over them, and for each b and p the weights follow from a
%   least-squares fit with w(2:end) >= 0 (lsqnonneg) over the states that
%   simPowCreep simulates. Its bounds keep the drift physical:
%     - c = b/(p - 1) > 0: every state drifts toward the input;
%     - 1.001 <= p <= 10: the drift slows as a state nears the input, as
%       creep does (p < 1 would make the explicit step overshoot the input
%       near it; p = 1.001 stands for the limit p -> 1, a first-order
%       relaxation, since p = 1 itself divides by zero);
%     - 1e-9 <= dt*c/min(r) <= 0.5: the drift step of a dragged operator,
%       about dt*c, stays below every threshold, so it never carries a
%       state past the input (1e-9: no drift to speak of).
%   The search runs over log10(dt*c/min(r)) and log10(p - 1), mapped onto
%   these bounds through a sine so that it can reach them; it ends when
%   the parameters change by less than 1e-10 or after 400 evaluations.
%
%   Results:
%     model   struct with the fields dt, r, nPlay (the structure), w (nPlay
%             + 1 weights: w(1) the linear gain, w(k+1) operator k's,
%             output units per input unit), b and p: the arguments of
%             simPowCreep and invPowCreep by their names.
%     report  struct with the fields
%               output       1-by-N output of the fitted model over the
%                            record (powCreepOutput from x0);
%               residualRms  RMS of y - output over the samples used;
%               residualMax  largest |y - output| over the samples used;
%               samples      indices of the samples used;
%               boundActive  true when a weight is held at zero by its
%                            bound (a negative weight would have fitted
%                            better), or b or p ends at a bound of the
%                            search (within 1e-6 of its range);
%               atBound      names of those, e.g. {'w(3)'};
%               structure    r and x0;
%               search       start ([b p]), evaluations (of the inner
%                            fit) and exitflag (of fminsearch; NaN when
%                            the drift was not searched).
%
%   Notes:
%     The one-pass inverse of invPowCreep is exact under w(2:end) >= 0 and
%     w(1) > 0; a record whose best such fit has w(1) = 0 is refused.
%     fminsearch differs between MATLAB and Octave in its first simplex, so
%     the two can end at slightly different b and p where the record
%     determines them weakly.
%     The function calls the power-creep simulator by its compiled name on
%     this host (simPowCreepW in MATLAB on Windows).
%     Errors: MyToolbox:arg:type for an argument or option that is not a
%     real double array; MyToolbox:arg:value for dt, a threshold, skip,
%     fitDrift or b and p out of range; MyToolbox:fit:option for an
%     unknown option name, or b or p alone; MyToolbox:fit:length when u and
%     y differ in length or x0 does not fit; MyToolbox:fit:nonFinite for
%     NaN or Inf in the record or x0; MyToolbox:fit:tooShort when fewer
%     samples are used than the model has parameters;
%     MyToolbox:fit:notExcited when the record does not determine a weight
%     (a constant input, a threshold the input never reaches);
%     MyToolbox:fit:noLinearGain when no model with w(1) > 0 follows.
%     Nothing is computed then.
%
%   Example:
%     % A record of a known model (two operators) is fitted with its
%     % thresholds and drift: the weights come back.
%     dt = 1e-3; t = (0:1999) * dt;
%     u = 10 * (1 - cos(2 * pi * t)) .* (1 - t / 2);
%     X = simPowCreep(2001, dt, [2 5], 4, 3, 2, [0 0], u);
%     y = powCreepOutput(X, u, [0.1 0.05 0.02]);
%     m = fitPowCreep(u, y, dt, 'r', [2 5], 'b', 4, 'p', 3, 'fitDrift', false);
%     w = round(m.w * 1e6) / 1e6   % [0.1 0.05 0.02]
%
%   See also powCreepOutput, simPowCreep, invPowCreep, fitLogCreep,
%   fminsearch, lsqnonneg.

[u, y] = fitRecord(u, y, dt);
options = fitOptions(varargin, {'r', 'b', 'p', 'fitDrift', 'x0', 'skip'}, 4);
N = numel(u);
r = playThresholds(options, u);
nPlay = numel(r);
x0 = initialState(options, nPlay, 'nPlay, one state per play operator');
fitDrift = true;
if isfield(options, 'fitDrift')
    fitDrift = options.fitDrift;
    requireValue(isscalar(fitDrift) && (fitDrift == 0 || fitDrift == 1), ...
        'Option ''fitDrift''', 'true or false', fitDrift);
end
drift = driftSearch(dt, r);
start = startingValues(options, drift, fitDrift, nPlay);
if fitDrift && nPlay > 0
    used = fitSamples(options, N, nPlay + 3, sprintf('w: %d, b and p', nPlay + 1), []);
else
    used = fitSamples(options, N, nPlay + 1, sprintf('w: %d', nPlay + 1), []);
end
[terms, hint] = fitTerms(u, r, []);
simulate = powCreepSimulator();
misfit = @(param) innerMisfit(simulate, drift, param, u, y, dt, r, x0, used);

search = struct('start', start, 'evaluations', 0, 'exitflag', NaN);
param = [];
if nPlay == 0 && isempty(start)
    % Without play operators nothing drifts.
    [b, p] = deal(0, 2);
elseif nPlay == 0 || ~fitDrift
    [b, p] = deal(start(1), start(2));
else
    evaluations = 0;
    if isempty(start)
        [param, evaluations] = gridStart(misfit, drift);
        [b, p] = drift.fromParam(param);
        search.start = [b p];
    else
        param = drift.toParam(start(1), start(2));
    end
    settings = optimset('Display', 'off', 'TolX', 1e-10, 'TolFun', 1e-20, ...
        'MaxFunEvals', 400, 'MaxIter', 400);
    [param, ~, search.exitflag, out] = fminsearch(misfit, param, settings);
    evaluations = evaluations + out.funcCount;
    search.evaluations = evaluations;
    [b, p] = drift.fromParam(param);
end
if isempty(search.start)
    search.start = [b p];
end

[X, A] = simulateRecord(simulate, u, dt, r, b, p, x0);
[theta, atBound] = nonnegativeFit(A(used, :), y(used)', terms, hint);
w = theta';
model = struct('dt', dt, 'r', r, 'nPlay', nPlay, 'w', w, 'b', b, 'p', p);

names = arrayfun(@(i) sprintf('w(%d)', i), 1:nPlay + 1, 'UniformOutput', false);
names = names(atBound);
if ~isempty(param)
    names = [names, drift.atBound(param)];
end
report = fitReport(y, powCreepOutput(X, u, w), used, names);
report.structure = struct('r', r, 'x0', x0);
report.search = search;
end

function drift = driftSearch(dt, r)
% The bounds of the search, each on a coordinate of its own: log10 of the
% drift step dt*c/min(r) from -9 (no drift to speak of) to log10(0.5), and
% log10(p - 1) from -3 to log10(9), that is 1.001 <= p <= 10 (c = b/(p -
% 1)). fminsearch runs over one angle per coordinate, the coordinate being
% lower + (upper - lower)*(1 + sin(angle))/2: it stays within the bounds
% and can reach them.
smallest = min(r);
lower = [-9, -3];
upper = [log10(0.5), log10(9)];
coordinates = @(b, p) [log10(dt * (b / (p - 1)) / smallest), log10(p - 1)];
drift.describe = sprintf(['1.001 <= p <= 10, b/(p - 1) > 0 (toward the input) and a drift ' ...
    'step dt*b/(p - 1) from 1e-9 to 0.5 times the smallest threshold (%g)'], smallest);
drift.inside = @(b, p) p >= 1 + 10 ^ lower(2) && p <= 1 + 10 ^ upper(2) && ...
    dt * (b / (p - 1)) / smallest >= 10 ^ lower(1) && dt * (b / (p - 1)) / smallest <= 0.5;
drift.param = @(x) asin(min(1, max(-1, 2 * (x - lower) ./ (upper - lower) - 1)));
drift.toParam = @(b, p) drift.param(coordinates(b, p));
drift.fromParam = @(param) driftOf(lower + (upper - lower) .* (1 + sin(param)) / 2, smallest / dt);
drift.atBound = @(param) boundNames((1 + sin(param)) / 2);
drift.grid = @() gridCoordinates();
end

function [b, p] = driftOf(x, largestRate)
p = 1 + 10 ^ x(2);
b = (10 ^ x(1) * largestRate) * (p - 1);
end

function names = boundNames(fraction)
% The drift parameters within 1e-6 of a bound of the search.
names = {};
if fraction(1) < 1e-6 || fraction(1) > 1 - 1e-6
    names{end + 1} = 'b (drift step bounds 1e-9 and 0.5 times min(r))';
end
if fraction(2) < 1e-6 || fraction(2) > 1 - 1e-6
    names{end + 1} = 'p (bounds 1.001 and 10)';
end
end

function x = gridCoordinates()
% The starting grid: drift steps 1e-6 ... 0.1 times min(r), p 1.5 ... 8.
[steps, exponents] = ndgrid(10 .^ (-6:-1), [1.5 2 3 5 8]);
x = [log10(steps(:)), log10(exponents(:) - 1)];
end

function start = startingValues(options, drift, fitDrift, nPlay)
% [b p] from the options, [] if not given; with play operators checked
% against the bounds of the search, and required when the drift is kept.
given = [isfield(options, 'b'), isfield(options, 'p')];
if given(1) ~= given(2)
    names = {'b', 'p'};
    error('MyToolbox:fit:option', ['Options ''b'' and ''p'' go together (the drift ' ...
        'factor is b/(p - 1)); got only ''%s''.'], names{given});
end
start = [];
if ~given(1)
    if ~fitDrift && nPlay > 0
        error('MyToolbox:fit:option', ['Option ''fitDrift'' false keeps b and p as given; ' ...
            'give them with the options ''b'' and ''p''.']);
    end
    return
end
b = options.b;
p = options.p;
requireValue(isscalar(b) && isscalar(p) && (nPlay == 0 || drift.inside(b, p)), ...
    'Options ''b'' and ''p''', ['a drift inside the bounds of the search: ' drift.describe], [b p]);
start = [b p];
end

function [param, evaluations] = gridStart(misfit, drift)
% The best point of the starting grid.
x = drift.grid();
best = Inf;
for k = 1:size(x, 1)
    candidate = drift.param(x(k, :));
    value = misfit(candidate);
    if value < best
        [best, param] = deal(value, candidate);
    end
end
evaluations = size(x, 1);
end

function value = innerMisfit(simulate, drift, param, u, y, dt, r, x0, used)
% The relative squared residual of the weights' fit for the drift param.
[b, p] = drift.fromParam(param);
[~, A] = simulateRecord(simulate, u, dt, r, b, p, x0);
[~, value] = scaledNonnegative(A(used, :), y(used)');
end

function [X, A] = simulateRecord(simulate, u, dt, r, b, p, x0)
% The trajectory over the record and the regressors: one column each for u
% and the play states, one row per sample.
N = numel(u);
X = simulate(N + 1, dt, r, b, p, numel(r), x0, u);
A = [u', X(:, 1:N)'];
end
