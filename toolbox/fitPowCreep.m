function [model, report] = fitPowCreep(varargin)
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
%   Arguments (real double; u and y are vectors, rows or columns):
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
%     'offset'    true (the default): fit an output offset, of either
%                 sign, with the weights (the sensor's zero); false: none.
%     'progress'  false: no progress lines. Default true: a fit that runs
%                 longer than 2 s prints one every few seconds.
%
%   Search: b and p enter through the drift, so an outer search runs over
%   them, and for each b and p the weights follow from a least-squares fit
%   with w(2:end) >= 0 over the states of the model. Its bounds keep the
%   drift physical:
%     - c = b/(p - 1) > 0: every state drifts toward the input;
%     - 1.001 <= p <= 10: the drift slows as a state nears the input, as
%       creep does (p < 1 would make the explicit step overshoot the input
%       near it; p = 1.001 stands for the limit p -> 1, a first-order
%       relaxation, since p = 1 itself divides by zero);
%     - 1e-9 <= dt*c/min(r) <= 0.5: the drift step of a dragged operator,
%       about dt*c, stays below every threshold, so it never carries a
%       state past the input (1e-9: no drift to speak of).
%   The search runs over log10(dt*c/min(r)) and log10(p - 1) within these
%   bounds by damped Gauss-Newton steps (Levenberg-Marquardt), the states'
%   derivatives in the drift carried through the Euler steps; each step is
%   kept only where it lowers the misfit, and the search ends when the
%   parameters change by less than 1e-10, the misfit no longer falls, or
%   after 200 evaluations.
%
%   Results:
%     model   struct with the fields dt, r, nPlay (the structure), w (nPlay
%             + 1 weights: w(1) the linear gain, w(k+1) operator k's,
%             output units per input unit), b and p: the arguments of
%             simPowCreep and invPowCreep by their names; and offset, the
%             output offset (0 with 'offset' false). simCreep, invCreep
%             and creepState take the model as it is; with the modules
%             directly, the output is offset + powCreepOutput(...), and
%             invPowCreep compensates yd - model.offset.
%     report  struct with the fields
%               output       1-by-N output of the fitted model over the
%                            record (powCreepOutput from x0, plus the
%                            offset);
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
%                            fit) and exitflag (1 when the search met its
%                            tolerance, 0 when it stopped at its limit;
%                            NaN when the drift was not searched).
%
%   Notes:
%     The one-pass inverse of invPowCreep is exact under w(2:end) >= 0 and
%     w(1) > 0; a record whose best such fit has w(1) = 0 is refused.
%     The fit (the compiled fitEngine) gives the same bits in MATLAB,
%     Octave and Python; Linux and Windows differ only where their pow
%     does (see the README). The record is scaled by powers of two inside,
%     so that its units do not matter. Ctrl-C stops a fit within a second.
%     Errors: MyToolbox:sim:nrhs for fewer than 3 arguments;
%     MyToolbox:arg:shape for a u or y that is not a vector;
%     MyToolbox:arg:type for an argument or option that is not a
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
%   See also powCreepOutput, simPowCreep, invPowCreep, fitLogCreep.

results = runFit('fitPowCreep', 'powCreep', 8, varargin);
[theta, atBound, output, summary, search, r, x0, offset] = results{:};
[outcome, term, skip] = deal(summary(1), summary(2), summary(6));
if outcome ~= 0
    % The only term after the weights is the offset.
    [identifier, message] = fitFailureMessage(outcome, term, varargin{1}, r, [], {'the output offset'});
    toolboxError(identifier, '%s', message);
end
nPlay = numel(r);
model = struct('dt', varargin{3}, 'r', r, 'nPlay', nPlay, 'w', theta, 'b', search(1), 'p', search(2), ...
    'offset', offset);

names = arrayfun(@(i) sprintf('w(%d)', i), 1:nPlay + 1, 'UniformOutput', false);
names = names(atBound ~= 0);
if search(8)
    names{end + 1} = 'b (drift step bounds 1e-9 and 0.5 times min(r))';
end
if search(9)
    names{end + 1} = 'p (bounds 1.001 and 10)';
end
report = fitReport(output, summary(3), summary(4), skip + 1:numel(output), names);
report.structure = struct('r', r, 'x0', x0);
exitflag = NaN;
if search(7)
    exitflag = search(6);
end
report.search = struct('start', search(3:4), 'evaluations', search(5), 'exitflag', exitflag);
end

%!test
%! % A record of a known model, fitted with its thresholds and drift.
%! dt = 1e-3;  t = (0:1999) * dt;
%! u = 10 * (1 - cos (2 * pi * t)) .* (1 - t / 2);
%! X = simPowCreep (2001, dt, [2 5], 4, 3, 2, [0 0], u);
%! y = powCreepOutput (X, u, [0.1 0.05 0.02]) - 0.3;
%! m = fitPowCreep (u, y, dt, 'r', [2 5], 'b', 4, 'p', 3, 'fitDrift', false);
%! assert ([m.w m.offset], [0.1 0.05 0.02 -0.3], 1e-9);
%!error id=MyToolbox:sim:nrhs fitPowCreep (1, 2)
