function [model, report] = referenceFitPowCreep(u, y, dt, varargin)
%REFERENCEFITPOWCREEP  fitPowCreep as plain Octave code, the straightforward
%   path the tests compare the compiled fit with: fminsearch over b and p
%   around the weights' fit, from the best of the starting grid. Arguments,
%   options and results as fitPowCreep's.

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
