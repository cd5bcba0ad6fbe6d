function [model, report] = referenceFitLogCreep(u, y, dt, varargin)
%REFERENCEFITLOGCREEP  fitLogCreep as plain Octave code, the straightforward
%   path the tests compare the compiled fit with: the structure simulated
%   with simLogCreep, the regressors formed in full, lsqnonneg on their QR
%   factor. Arguments, options and results as fitLogCreep's.

[u, y] = fitRecord(u, y, dt);
options = fitOptions(varargin, {'r', 'a', 'tau', 'nDec', 'x0', 'skip', 'holdout'}, 4);
N = numel(u);
r = playThresholds(options, u);
[a, candidates] = creepStructure(options, N * dt, dt);
nPlay = numel(r);
nCreep = numel(a);
for k = 1:numel(candidates)
    requireStable(dt, candidates(k).tau, nCreep);
    candidates(k).x0 = initialState(options, nPlay + candidates(k).nDec * nCreep, ...
        'M = nPlay + nDec*nCreep, a state laid out as for simLogCreep');
end

holdout = holdoutFraction(options);
if numel(candidates) == 1
    holdout = [];
end
[used, fitPart, heldOut] = fitSamples(options, N, 1 + nPlay + nCreep, ...
    sprintf('w: %d, c: %d', nPlay + 1, nCreep), holdout);
[terms, hint] = fitTerms(u, r, a);

chosen = 1;
if numel(candidates) > 1
    firstError = [];
    for k = 1:numel(candidates)
        [X, A] = simulate(candidates(k), u, dt, r, a);
        try
            theta = nonnegativeFit(A(fitPart, :), y(fitPart)', terms, hint);
            output = logCreepOutput(X, u, theta(1:nPlay + 1), theta(nPlay + 2:end), candidates(k).nDec);
            candidates(k).heldOutRms = sqrt(mean((y(heldOut) - output(heldOut)) .^ 2));
        catch err
            if ~strncmp(err.identifier, 'MyToolbox:fit:', 14)
                rethrow(err);
            end
            if isempty(firstError)
                firstError = err;
            end
            candidates(k).heldOutRms = Inf;
            candidates(k).failure = err.message;
        end
    end
    [best, chosen] = min([candidates.heldOutRms]);
    if isinf(best)
        rethrow(firstError);
    end
end

structure = candidates(chosen);
[X, A] = simulate(structure, u, dt, r, a);
[theta, atBound] = nonnegativeFit(A(used, :), y(used)', terms, hint);
w = theta(1:nPlay + 1)';
c = theta(nPlay + 2:end)';
model = struct('dt', dt, 'r', r, 'a', a, 'nDec', structure.nDec, 'tau', structure.tau, ...
    'nPlay', nPlay, 'nCreep', nCreep, 'M', nPlay + structure.nDec * nCreep, 'w', w, 'c', c);

names = [arrayfun(@(i) sprintf('w(%d)', i), 1:nPlay + 1, 'UniformOutput', false), ...
    arrayfun(@(k) sprintf('c(%d)', k), 1:nCreep, 'UniformOutput', false)];
report = fitReport(y, logCreepOutput(X, u, w, c, structure.nDec), used, names(atBound));
report.structure = struct('r', r, 'a', a, 'tau', structure.tau, 'nDec', structure.nDec, ...
    'x0', structure.x0);
report.candidates = rmfield(candidates, 'x0');
end

function [a, candidates] = creepStructure(options, duration, dt)
% The creep dead zones and the candidate (tau, nDec) pairs.
if isfield(options, 'a')
    a = reshape(options.a, 1, []);
    requireValue(all(isfinite(a) & a >= 0), 'Option ''a''', ...
        'nonnegative finite creep dead zones (input units)', options.a);
else
    a = 0;
end
if isfield(options, 'tau')
    taus = options.tau(:)';
    requireValue(~isempty(taus) && all(isfinite(taus) & taus > 0), 'Option ''tau''', ...
        'one or more positive finite time constants (s)', options.tau);
else
    taus = 10 * dt;
end
if isfield(options, 'nDec')
    decades = options.nDec(:)';
    requireValue(~isempty(decades) && all(isfinite(decades) & decades >= 1 & ...
        decades == round(decades)), 'Option ''nDec''', 'one or more positive integers', options.nDec);
    [taus, decades] = ndgrid(taus, decades);
else
    % Every decade whose time constant 10^d*tau is at most the duration.
    decades = max(1, floor(log10(duration ./ taus) + 1e-9) + 1);
end
candidates = struct('tau', num2cell(taus(:)'), 'nDec', num2cell(decades(:)'), ...
    'heldOutRms', NaN, 'failure', '', 'x0', []);
end

function holdout = holdoutFraction(options)
holdout = 0.3;
if isfield(options, 'holdout')
    holdout = options.holdout;
    requireValue(isscalar(holdout) && holdout > 0 && holdout < 1, 'Option ''holdout''', ...
        'a fraction between 0 and 1 (exclusive)', holdout);
end
end

function requireStable(dt, tau, nCreep)
% The creep step of decade 0 multiplies by dt/tau: it diverges from 2 on.
if nCreep >= 1 && ~(dt / tau < 2)
    error('MyToolbox:fit:unstable', ['Option ''tau'': tau = %g s with dt = %g s gives ' ...
        'dt/tau = %g: the explicit Euler creep step of decade d multiplies by ' ...
        'dt/(10^d*tau) and diverges once that reaches 2 (decade 0 first), so tau must ' ...
        'exceed dt/2 = %g s; tau >= dt also keeps the step from overshooting.'], ...
        tau, dt, dt / tau, dt / 2);
end
end

function [X, A] = simulate(structure, u, dt, r, a)
% The trajectory over the record and the regressors: one column each for
% u, the play states and the creep sums, one row per sample.
N = numel(u);
nPlay = numel(r);
nCreep = numel(a);
X = simLogCreep(N + 1, dt, r, a, structure.nDec, structure.tau, nPlay, nCreep, structure.x0, u);
A = [u', X(1:nPlay, 1:N)', creepSums(X, nPlay, structure.nDec, nCreep, N)'];
end
