function [model, report] = fitLogCreep(u, y, dt, varargin)
%FITLOGCREEP  Identify the log-creep model from a measured record.
%   [model, report] = fitLogCreep(u, y, dt) finds the weights w and c of
%   the log-creep model (see simLogCreep, invLogCreep) that minimise the
%   output error over a measured record: the input u that drove the stage
%   and the output y measured at the same samples. The structure (play
%   thresholds, creep dead zones, tau and decades) is derived from the
%   record, as listed below.
%   [model, report] = fitLogCreep(u, y, dt, name, value, ...) sets the
%   structure or other options by name.
%
%   Arguments (real double; u and y are read in storage order, any shape):
%     u       input record, N samples, in input units (for a piezo stage: V).
%     y       output record, N samples, in output units (e.g. um); y(j) is
%             the output measured while u(j) was applied. Both finite.
%     dt      sample time, scalar, in seconds: also the Euler time step.
%
%   Options (name-value pairs; [] for r or a means no play operators or no
%   creep elements):
%     'r'        play thresholds, positive, in input units. Default:
%                eight thresholds at the midpoints of eight equal parts of
%                [0, R/2], R = max(u) - min(u): for a 0-100 V record
%                3.125, 9.375, ..., 46.875 V. None is zero (a zero
%                threshold repeats the linear term), and a sweep over the
%                whole range moves every operator.
%     'a'        creep dead-zone half-widths, nonnegative, in input units.
%                Default 0: one plain first-order creep element per decade.
%     'tau'      time constant of decade 0, in seconds. Default 10*dt (for
%                1 kHz sampling 10 ms, the fast end of piezo creep). Several
%                values are candidates (below).
%     'nDec'     number of decades, positive integers. Default: every
%                decade whose time constant 10^d*tau is at most the record's
%                duration N*dt (20 s at 1 kHz and tau = 10 ms: 4 decades,
%                10 ms to 10 s). Several values are candidates.
%     'x0'       initial state, M = nPlay + nDec*nCreep elements, laid out
%                as for simLogCreep. Default: at rest (zeros).
%     'skip'     samples at the start left out of the fit, e.g. a settling
%                transient; the model still runs through them from x0.
%                Default 0.
%     'holdout'  with several candidate structures, the fraction of the
%                samples used that is held out to choose among them.
%                Default 0.3.
%
%   Candidates: every combination of the given tau and nDec values is
%   simulated over the whole record and fitted on the samples used outside
%   a held-out part, and the one whose output error is smallest over the
%   held-out part is fitted again on all samples used and returned. The
%   held-out part is spread over the record, so that it sees each kind of
%   excitation the record holds: of ten equal blocks of the samples used,
%   round(10*holdout) blocks evenly apart (blocks 3, 5 and 8 for 0.3).
%
%   Results:
%     model   struct with the fields dt, r, a, nDec, tau, nPlay, nCreep, M
%             (the structure) and w (nPlay + 1 weights: w(1) the linear
%             gain, w(i+1) play operator i's, output units per input unit)
%             and c (nCreep creep weights): the arguments of simLogCreep and
%             invLogCreep by their names.
%     report  struct with the fields
%               output       1-by-N output of the fitted model over the
%                            record (logCreepOutput from x0);
%               residualRms  RMS of y - output over the samples used;
%               residualMax  largest |y - output| over the samples used;
%               samples      indices of the samples used;
%               boundActive  true when a weight is held at zero by its
%                            bound, which a negative weight would have
%                            fitted better;
%               atBound      names of those weights, e.g. {'w(3)'};
%               structure    the structure chosen: r, a, tau, nDec, x0;
%               candidates   struct array of the candidate structures with
%                            tau, nDec, heldOutRms (NaN with one
%                            candidate, Inf for one that failed) and
%                            failure (the reason, or '').
%
%   Notes:
%     The weights enter the output linearly once the states are simulated,
%     so the fit simulates the structure once with simLogCreep and solves a
%     least-squares problem over the regressors u, the play states and the
%     creep sums, with w(2:end) >= 0 and c >= 0 (lsqnonneg), and requires
%     w(1) > 0: under these conditions the one-pass inverse of invLogCreep
%     is exact. A record whose best such fit has w(1) = 0 is refused.
%     Step stability: the explicit Euler creep step of decade d multiplies
%     by q = dt/(10^d*tau) and diverges once q reaches 2; decade 0 is the
%     worst, so every structure needs dt/tau < 2 (tau > dt/2). Above
%     dt/tau = 1 the creep states overshoot at every step; the default has
%     dt/tau = 0.1.
%     Errors: MyToolbox:arg:type for an argument or option that is not a
%     real double array; MyToolbox:arg:value for dt, a threshold, tau,
%     nDec, skip or holdout out of range; MyToolbox:fit:option for an
%     unknown option name; MyToolbox:fit:length when u and y differ in
%     length or x0 does not fit the state; MyToolbox:fit:nonFinite for NaN
%     or Inf in the record or x0; MyToolbox:fit:tooShort when fewer samples
%     are used than the structure has weights; MyToolbox:fit:unstable when
%     dt/tau >= 2; MyToolbox:fit:notExcited when the record does not
%     determine a weight (a constant input, a threshold the input never
%     reaches); MyToolbox:fit:noLinearGain when no model with w(1) > 0
%     follows. Nothing is computed then.
%
%   Example:
%     % A record of a known model (two operators, one decade) is fitted
%     % with that structure: the weights come back.
%     dt = 1e-3; t = (0:1999) * dt;
%     u = 10 * (1 - cos(2 * pi * t)) .* (1 - t / 2);
%     X = simLogCreep(2001, dt, [2 5], 0, 1, 0.05, 2, 1, zeros(3, 1), u);
%     y = logCreepOutput(X, u, [0.1 0.05 0.02], 0.03, 1);
%     m = fitLogCreep(u, y, dt, 'r', [2 5], 'a', 0, 'tau', 0.05, 'nDec', 1);
%     w = round(m.w * 1e6) / 1e6   % [0.1 0.05 0.02]
%     c = round(m.c * 1e6) / 1e6   % 0.03
%
%   See also logCreepOutput, simLogCreep, invLogCreep, fitPowCreep, lsqnonneg.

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
