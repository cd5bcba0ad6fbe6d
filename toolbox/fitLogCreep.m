function [model, report] = fitLogCreep(varargin)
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
%   Arguments (real double; u and y are vectors, rows or columns):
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
%     'offset'   true (the default): fit an output offset, of either sign,
%                with the weights (the sensor's zero: y is then offset +
%                the model's output); false: none.
%     'drift'    the degree of a slow drift of the output to fit beside
%                the model: a polynomial in time, of either sign, reported
%                apart (report.drift) and left out of the model, so that a
%                record taken while the stage warms up does not bend its
%                weights. 0 (the default) to 6.
%     'progress' false: no progress lines. Default true: a fit that runs
%                longer than 2 s prints one every few seconds.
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
%             invLogCreep by their names; and offset, the output offset
%             (0 with 'offset' false). simCreep, invCreep and creepState
%             take the model as it is; with the modules directly, the
%             output is offset + logCreepOutput(...), and invLogCreep
%             compensates yd - model.offset.
%     report  struct with the fields
%               output       1-by-N output of the fitted model over the
%                            record (logCreepOutput from x0, plus the
%                            offset and the drift);
%               drift        1-by-N fitted drift over the record (zeros
%                            without 'drift');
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
%     so the fit (the compiled fitEngine) simulates each structure once and
%     solves a least-squares problem over the regressors u, the play states
%     and the creep sums, with w(2:end) >= 0 and c >= 0, and requires
%     w(1) > 0: under these conditions the one-pass inverse of invLogCreep
%     is exact. A record whose best such fit has w(1) = 0 is refused. The
%     regressors are folded into a QR factor as they are simulated, so
%     memory stays in proportion to the record itself; the record is
%     scaled by powers of two inside, so that its units do not matter. The
%     result is the same to the bit in MATLAB, Octave and Python, and on
%     Linux and Windows. Ctrl-C stops a fit within a second.
%     Step stability: the explicit Euler creep step of decade d multiplies
%     by q = dt/(10^d*tau) and diverges once q reaches 2; decade 0 is the
%     worst, so every structure needs dt/tau < 2 (tau > dt/2). Above
%     dt/tau = 1 the creep states overshoot at every step; the default has
%     dt/tau = 0.1.
%     Errors: MyToolbox:sim:nrhs for fewer than 3 arguments;
%     MyToolbox:arg:shape for a u or y that is not a vector;
%     MyToolbox:arg:type for an argument or option that is not a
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
%   See also logCreepOutput, simLogCreep, invLogCreep, fitPowCreep.

results = runFit('fitLogCreep', 'logCreep', 10, varargin);
[theta, atBound, output, summary, candidates, r, a, x0, offset, drift] = results{:};
[chosen, outcome, term, skip] = deal(summary(1), summary(2), summary(3), summary(7));
u = varargin{1};
if outcome ~= 0
    fitFailure(outcome, term, u, r, a, extraTerms(candidates(:, chosen)));
end
nPlay = numel(r);
nCreep = numel(a);
tau = candidates(1, chosen);
nDec = candidates(2, chosen);
model = struct('dt', varargin{3}, 'r', r, 'a', a, 'nDec', nDec, 'tau', tau, 'nPlay', nPlay, ...
    'nCreep', nCreep, 'M', nPlay + nDec * nCreep, 'w', theta(1:nPlay + 1), 'c', theta(nPlay + 2:end), ...
    'offset', offset);

names = [arrayfun(@(i) sprintf('w(%d)', i), 1:nPlay + 1, 'UniformOutput', false), ...
    arrayfun(@(k) sprintf('c(%d)', k), 1:nCreep, 'UniformOutput', false)];
report = fitReport(output, summary(4), summary(5), skip + 1:numel(output), names(atBound ~= 0));
report.drift = zeros(size(output));
if ~isempty(drift)
    report.drift = drift';
end
report.structure = struct('r', r, 'a', a, 'tau', tau, 'nDec', nDec, 'x0', x0);
failures = repmat({''}, 1, size(candidates, 2));
for k = find(candidates(4, :) ~= 0)
    [~, failures{k}] = fitFailureMessage(candidates(4, k), candidates(5, k), u, r, a, extraTerms(candidates(:, k)));
end
report.candidates = struct('tau', num2cell(candidates(1, :)), 'nDec', num2cell(candidates(2, :)), ...
    'heldOutRms', num2cell(candidates(3, :)), 'failure', failures);
end

function fitFailure(outcome, term, u, r, a, extras)
[identifier, message] = fitFailureMessage(outcome, term, u, r, a, extras);
toolboxError(identifier, '%s', message);
end

function names = extraTerms(candidate)
% The terms a candidate (a column of the core's table) fits after its
% creep weights: the offset, the drift's.
names = [repmat({'the output offset'}, 1, candidate(8)), ...
    arrayfun(@(d) sprintf('the drift''s term of degree %d', d), 1:candidate(9), 'UniformOutput', false)];
end

%!test
%! % A record of a known model, fitted with its structure: the weights and
%! % an offset of the sensor come back.
%! dt = 1e-3;  t = (0:1999) * dt;
%! u = 10 * (1 - cos (2 * pi * t)) .* (1 - t / 2);
%! X = simLogCreep (2001, dt, [2 5], 0, 1, 0.05, 2, 1, zeros (3, 1), u);
%! y = logCreepOutput (X, u, [0.1 0.05 0.02], 0.03, 1) + 0.7;
%! m = fitLogCreep (u, y, dt, 'r', [2 5], 'a', 0, 'tau', 0.05, 'nDec', 1);
%! assert ([m.w m.c m.offset], [0.1 0.05 0.02 0.03 0.7], 1e-9);
%!error id=MyToolbox:sim:nrhs fitLogCreep (1, 2)
%!demo
%! % A record of a known model fitted with the default structure: the
%! % measured and the fitted output over the input, and the residual.
%! dt = 1e-3;  t = (0:9999) * dt;
%! u = 50 * (1 - cos (2 * pi * 0.5 * t)) .* (1 - t / 12);
%! X = simLogCreep (10001, dt, [5 15 30], 0, 3, 0.01, 3, 1, zeros (6, 1), u);
%! y = logCreepOutput (X, u, [0.1 0.02 0.01 0.005], 0.01, 3) + 0.002 * randn (size (u));
%! [m, report] = fitLogCreep (u, y, dt);
%! plot (u, y, '.', u, report.output, '-');
%! xlabel ('input (V)');  ylabel ('output (um)');
%! legend ('measured', 'fitted', 'location', 'northwest');
%! title (sprintf ('fitLogCreep: residual %.2g RMS', report.residualRms));
