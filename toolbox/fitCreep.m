function [model, report] = fitCreep(varargin)
%FITCREEP  Identify a creep model from a record, choosing its structure.
%   [model, report] = fitCreep(u, y, dt) fits log-creep models of many
%   structures and a power-creep model to a measured record (the input u that drove the stage, the
%   output y measured at the same samples, the sample time dt), chooses
%   one by how well it predicts parts of the record it was not fitted on,
%   and says how good the chosen model is: the sensor noise estimated from
%   the record, the residual against it, and warnings where the record or
%   the model falls short.
%   [model, report] = fitCreep(u, y, dt, name, value, ...) narrows the
%   search by name.
%
%   Arguments (real double; u and y are vectors, rows or columns):
%     u       input record, N samples, in input units (for a piezo stage: V).
%     y       output record, N samples, in output units (e.g. um), finite.
%     dt      sample time of the record, scalar, in seconds.
%
%   Options (name-value pairs; each narrows the search to the values
%   given):
%     'r'      the play thresholds, positive, input units ([]: none).
%              Default: searched, see below.
%     'nPlay'  numbers of play operators to try (1 to 64). Default [4 8 16].
%     'a'      the creep dead zones, nonnegative, input units ([]: none).
%              Default: searched.
%     'tau'    time constants of decade 0 to try, in seconds. Default
%              10*dt and 10*sqrt(10)*dt.
%     'nDec'   numbers of decades to try. Default: for each tau every
%              decade up to the record's duration N*dt, and one fewer.
%     'family' 'log', 'pow' or {'log', 'pow'} (the default): the model
%              families to try.
%     'map'    false, true or [false true] (the default): log-creep
%              structures without an output map, with one, or both.
%     'drift'  degrees of the output drift to try (0: none, up to 6).
%              Default 0: a drift is fitted only where asked (on a record
%              not much longer than the slowest creep, a drift stands in
%              for that creep and the compensator tracks worse).
%     'skip'   samples at the start left out of the fit (default 0).
%     'progress'  false: no progress lines.
%
%   The search: with R = max(u) - min(u) the input's range, n play
%   thresholds j*S/n (j = 1 ... n, below R/2) for each n of 'nPlay' and
%   each spread S of R/2 and R/4 (an operator of threshold R/2 or more
%   moves only while the input first rises, and is a constant after it,
%   which the offset takes); creep dead zones [0] or [0 z] for z = R/16, R/8
%   and R/4; each tau with each nDec. All of them take their thresholds
%   and dead zones from one set, which the record is simulated over once,
%   so that the whole search takes about 0.15 s for 60,000 samples (the
%   one structure of fitLogCreep 0.02 s). Each structure is fitted to the record with each
%   tenth of the samples used held out in turn (ten-fold
%   cross-validation), which gives the mean of its ten held-out squared
%   errors and the standard error of that mean. The model returned has the
%   structure with the fewest weights whose mean lies within one standard
%   error of the smallest: structures the record cannot tell apart give
%   the simplest, and the report says so. That structure is then fitted
%   on every sample used. The power-creep candidate takes the most play
%   thresholds spread over R/2 (or 'r'); its b and p are searched as
%   fitPowCreep searches them (at most 50 inner fits) on every sample used,
%   and its weights are scored on the same folds at that b and p; b and p
%   count among its parameters.
%
%   Each log-creep structure is tried with its play operators starting at
%   rest and from above, at u(1) + r, as a descent to the record's first
%   input leaves them (report.structure.x0 gives the state chosen): a
%   record need not start at rest, and a stage whose loops close at the
%   bottom of its range is in that state whenever it returns there, so
%   that its compensation starts from report.structure.x0 (or from
%   creepState(model, history, 'state', report.structure.x0)). Every
%   log-creep structure fits an output offset (the sensor's zero, of
%   either sign). With 'drift', each is tried with a slow drift of the
%   output (a polynomial in time of the degrees given, of either sign),
%   which the fit reports apart and the model leaves out: a record taken
%   while the stage warms up does not bend its weights. And each is tried
%   without and with an output map: a static monotone map G from the
%   stage's output to the hysteresis model's, for stages whose output
%   saturates or whose gain differs over the range. G is piecewise linear
%   with knots at the quantiles 1/5 ... 4/5 of y, a slope of 1 on its
%   middle segment and a nonnegative slope on each other one, fitted with
%   the weights. Its held-out error is taken in y (each held-out error of
%   G(y) divided by G's slope there), and a map is chosen only where the
%   chosen structure predicts better with one than without by more than
%   the standard error of the difference; the structure is then chosen
%   again among those with a map. The model's output is G^-1(hysteresis
%   model's output + offset); the compensators invert G exactly
%   (simCreep, invCreep, creepState apply it).
%
%   Results:
%     model   struct with the fields family ('log'), dt, r, a, nDec, tau,
%             nPlay, nCreep, M, w and c, named as the arguments of
%             simLogCreep and invLogCreep (and as fitLogCreep returns
%             them), or family ('pow'), dt, r, nPlay, w, b and p, those of
%             simPowCreep and invPowCreep; and offset, mapKnots and
%             mapSlopes (the output map's knots and its slopes, one per
%             segment; both empty without a map). tau, b and p are per second: the
%             model runs at any step, so pass the control loop's own dt to
%             the compensator (simCreep, invCreep take the struct).
%     report  struct with the fields of fitLogCreep's report (output,
%             residualRms, residualMax, samples, boundActive, atBound,
%             structure; output includes the drift), and
%               drift        the fitted drift over the record (a row, zero
%                            without drift), which the model leaves out;
%               candidates   struct array of every structure tried: family,
%                            r, a, tau, nDec (NaN for 'pow'), b, p (NaN
%                            for 'log'), map (true for one with an output
%                            map), drift (its degree), fromAbove (true
%                            for one whose play operators start from
%                            above), weights (the parameters' number),
%                            heldOutRms and heldOutRmsError (the
%                            cross-validated RMS error and its standard
%                            error; Inf for one that failed), failure;
%               chosen, best the indices into candidates of the structure
%                            returned and of the one with the smallest
%                            held-out error;
%               verdict      struct: noise (the output's noise, estimated
%                            from its second differences), ratio
%                            (residualRms/noise), misfit (true when the
%                            ratio exceeds 2), reversals (how often the
%                            input turns back by a tenth of its range),
%                            indistinguishable (how many structures lie
%                            within one standard error of the best; more
%                            than one means the record cannot tell them
%                            apart), messages (a cell of the warnings
%                            raised and of the notes below).
%
%   Notes:
%     Warnings (each with its identifier, so that warning('off', id)
%     silences it): MyToolbox:fit:misfit when the residual is more than
%     twice the noise (the model misses part of the stage's behaviour);
%     MyToolbox:fit:notExcited when the input turns back by a tenth of its
%     range fewer than twice (hysteresis shows only in reversals), or when
%     the slowest creep decade chosen is slower than the record is long;
%     MyToolbox:fit:dt when dt is above 0.01 s or the record longer than a
%     day, which suggests dt in another unit than seconds. The fit itself
%     is that of fitLogCreep (the compiled fitEngine): the same weights'
%     constraints, memory in proportion to the record, the same bits in
%     MATLAB, Octave and Python and on Linux and Windows.
%     Errors: as fitLogCreep's.
%
%   Example:
%     % A stage with two play operators and creep, recorded at 1 kHz while
%     % the input sweeps back and forth; its thresholds are known, and the
%     % search finds its dead zones, tau and decades: a = 0, tau = 10*dt,
%     % nDec = 2.
%     dt = 1e-3; t = (0:3999) * dt;
%     u = 10 * (1 - cos(2 * pi * t)) .* (1 - t / 5);
%     X = simLogCreep(4001, dt, [2.5 5], 0, 2, 0.01, 2, 1, zeros(4, 1), u);
%     y = logCreepOutput(X, u, [0.1 0.05 0.02], 0.03, 2);
%     [m, report] = fitCreep(u, y, dt, 'r', [2.5 5]);
%     structure = [m.a, m.tau, m.nDec]   % [0 0.01 2]
%     w = round(m.w * 1e6) / 1e6         % [0.1 0.05 0.02]
%
%   See also fitLogCreep, fitPowCreep, simLogCreep, invLogCreep.

results = runFit('fitCreep', 'creep', 17, familyCodes(varargin));
[theta, atBound, output, summary, candidates, r, a, x0, judge, allR, allA, plays, zones, offset, drift, ...
    mapKnots, mapSlopes] = results{:};
[chosen, outcome, term, skip] = deal(summary(1), summary(2), summary(3), summary(7));
u = varargin{1};
if outcome ~= 0
    [identifier, message] = fitFailureMessage(outcome, term, u, r, a, ...
        extraTerms(candidates(:, chosen)));
    toolboxError(identifier, '%s', message);
end
nPlay = numel(r);
nCreep = numel(a);
dt = varargin{3};
names = arrayfun(@(i) sprintf('w(%d)', i), 1:nPlay + 1, 'UniformOutput', false);
families = {'log', 'pow'};
if judge(5) == 1
    tau = candidates(1, chosen);
    nDec = candidates(2, chosen);
    model = struct('family', 'log', 'dt', dt, 'r', r, 'a', a, 'nDec', nDec, 'tau', tau, 'nPlay', nPlay, ...
        'nCreep', nCreep, 'M', nPlay + nDec * nCreep, 'w', theta(1:nPlay + 1), 'c', theta(nPlay + 2:end), ...
        'offset', offset, 'mapKnots', mapKnots, 'mapSlopes', mapSlopes);
    names = [names, arrayfun(@(k) sprintf('c(%d)', k), 1:nCreep, 'UniformOutput', false)];
    structure = struct('family', 'log', 'r', r, 'a', a, 'tau', tau, 'nDec', nDec, 'x0', x0);
else
    model = struct('family', 'pow', 'dt', dt, 'r', r, 'nPlay', nPlay, 'w', theta, 'b', judge(6), ...
        'p', judge(7), 'offset', offset, 'mapKnots', mapKnots, 'mapSlopes', mapSlopes);
    structure = struct('family', 'pow', 'r', r, 'b', judge(6), 'p', judge(7), 'x0', x0);
end
report = fitReport(output, summary(4), summary(5), skip + 1:numel(output), names(atBound ~= 0));
report.structure = structure;
report.drift = zeros(size(output));
if ~isempty(drift)
    report.drift = drift';
end
C = size(candidates, 2);
report.candidates = struct('family', cell(1, C), 'r', [], 'a', [], 'tau', [], 'nDec', [], 'b', [], ...
    'p', [], 'map', [], 'drift', [], 'fromAbove', [], 'weights', [], 'heldOutRms', [], 'heldOutRmsError', [], ...
    'failure', '');
for k = 1:C
    kr = allR(plays(:, k) ~= 0);
    ka = allA(zones(:, k) ~= 0);
    failure = '';
    if candidates(4, k) ~= 0
        [~, failure] = fitFailureMessage(candidates(4, k), candidates(5, k), u, kr, ka, ...
            extraTerms(candidates(:, k)));
    end
    report.candidates(k) = struct('family', families{candidates(8, k)}, 'r', kr, 'a', ka, ...
        'tau', candidates(1, k), 'nDec', candidates(2, k), 'b', candidates(9, k), 'p', candidates(10, k), ...
        'map', candidates(12, k) ~= 0, 'drift', candidates(11, k), 'fromAbove', candidates(13, k) ~= 0, ...
        'weights', candidates(7, k), 'heldOutRms', candidates(3, k), 'heldOutRmsError', candidates(6, k), ...
        'failure', failure);
end
report.chosen = chosen;
report.best = judge(1);
report.verdict = verdict(report, judge, model, numel(u) * dt);
end

function v = verdict(report, judge, model, duration)
v.noise = judge(3);
v.ratio = report.residualRms / v.noise;
v.misfit = v.ratio > 2;
v.reversals = judge(4);
v.indistinguishable = judge(2);
v.messages = {};
if v.misfit
    v.messages{end + 1} = say('MyToolbox:fit:misfit', ['fitCreep: the model''s residual, %.3g RMS, is ' ...
        '%.3g times the noise estimated from the record (%.3g): the model misses part of the ' ...
        'stage''s behaviour.'], report.residualRms, v.ratio, v.noise);
end
if v.reversals < 2
    v.messages{end + 1} = say('MyToolbox:fit:notExcited', ['fitCreep: the input turns back by a ' ...
        'tenth of its range %d times; hysteresis shows in such reversals, and a record with fewer ' ...
        'than 2 determines the play operators poorly.'], v.reversals);
end
if strcmp(model.family, 'log') && model.nCreep > 0 && 10 ^ (model.nDec - 1) * model.tau > duration
    slowest = 10 ^ (model.nDec - 1) * model.tau;
    v.messages{end + 1} = say('MyToolbox:fit:notExcited', ['fitCreep: the slowest creep decade ' ...
        '(%.3g s) is slower than the record is long (%.3g s), which cannot show it.'], slowest, duration);
end
if model.dt > 0.01 || duration > 86400
    v.messages{end + 1} = say('MyToolbox:fit:dt', ['fitCreep: dt = %g s makes the record %.3g s long; ' ...
        'stage records are sampled at 100 Hz or faster and last minutes. Is dt in seconds?'], ...
        model.dt, duration);
end
% What the model assumed of the record: an initial state other than rest,
% and an offset or drift that outweighs the residual.
chosen = report.candidates(report.chosen);
if chosen.fromAbove && ~isempty(model.r)
    v.messages{end + 1} = sprintf(['The play operators start from above (u(1) + r, as a descent to ' ...
        'the record''s first input leaves them): a stage whose loops close at %.3g is at that state ' ...
        'whenever it returns there. Start compensation from the structure''s x0, or from the state of ' ...
        'a history started there.'], report.structure.x0(1) - model.r(1));
end
if abs(model.offset) > 3 * report.residualRms
    v.messages{end + 1} = sprintf(['The output offset, %.3g, is %.3g times the residual: the sensor''s ' ...
        'zero lies away from the stage''s rest. The model''s functions apply it; with the modules ' ...
        'directly, compensate yd - offset.'], model.offset, abs(model.offset) / report.residualRms);
end
driftRms = sqrt(mean(report.drift .^ 2));
if driftRms > 3 * report.residualRms
    v.messages{end + 1} = sprintf(['The fitted drift, %.3g RMS over the record, is %.3g times the ' ...
        'residual: the record drifts (a stage warming up?); the model leaves it out.'], driftRms, ...
        driftRms / report.residualRms);
end
if v.indistinguishable > 1
    text = sprintf(['%d structures lie within one standard error of the best held-out error: ' ...
        'the record cannot tell them apart, so the one with the fewest weights was taken.'], ...
        v.indistinguishable);
    if report.chosen == report.best
        text = sprintf(['%d structures lie within one standard error of the best held-out error; ' ...
            'the best has the fewest weights among them.'], v.indistinguishable);
    end
    v.messages{end + 1} = text;
end
end

function names = extraTerms(candidate)
% The terms a log-creep candidate (a column of the core's table) fits
% after its creep weights: the offset, the drift's, the output map's (on
% the search's four knots).
knots = 4;
names = {};
if candidate(8) == 1
    names = [{'the output offset'}, ...
        arrayfun(@(d) sprintf('the drift''s term of degree %d', d), 1:candidate(11), 'UniformOutput', false), ...
        arrayfun(@(m) sprintf('the output map''s slope %d', m), 1:knots * candidate(12), 'UniformOutput', false)];
end
end

function args = familyCodes(args)
% The option 'family' as the compiled core takes it: 1 log, 2 pow.
for k = 4:2:numel(args) - 1
    if ischar(args{k}) && strcmp(args{k}, 'family')
        value = args{k + 1};
        ok = (ischar(value) && isrow(value)) || (iscellstr(value) && ~isempty(value));
        ok = ok && all(ismember(cellstr(value), {'log', 'pow'}));
        requireValue(ok, 'Option ''family''', '''log'', ''pow'' or {''log'', ''pow''}', value);
        args{k + 1} = double(strcmp(cellstr(value), 'pow')) + 1;
    end
end
end

function text = say(identifier, format, varargin)
text = sprintf(format, varargin{:});
warning(identifier, '%s', text);
end

%!test
%! % With the thresholds given, the structure and weights come back.
%! dt = 1e-3;  t = (0:3999) * dt;
%! u = 10 * (1 - cos (2 * pi * t)) .* (1 - t / 5);
%! X = simLogCreep (4001, dt, [2.5 5], 0, 2, 0.01, 2, 1, zeros (4, 1), u);
%! y = logCreepOutput (X, u, [0.1 0.05 0.02], 0.03, 2);
%! m = fitCreep (u, y, dt, 'r', [2.5 5], 'progress', false);
%! assert (strcmp (m.family, 'log') && m.tau == 0.01 && m.nDec == 2);
%! assert (m.w, [0.1 0.05 0.02], 1e-9);
%!error id=MyToolbox:sim:nrhs fitCreep (1, 2)
%!demo
%! % fitCreep chooses the model of a stage's record and judges it; the
%! % model then compensates a triangle at another rate, from the state the
%! % record leaves.
%! dt = 1e-3;  t = (0:19999) * dt;
%! u = 50 * (1 - cos (2 * pi * 0.5 * t)) .* (1 - t / 25);
%! X = simLogCreep (20001, dt, [5 15 30], 0, 3, 0.01, 3, 1, zeros (6, 1), u);
%! y = logCreepOutput (X, u, [0.1 0.02 0.01 0.005], 0.01, 3) + 0.002 * randn (size (u));
%! [m, report] = fitCreep (u, y, dt, 'progress', false);
%! printf ('family %s, %d thresholds; residual %.3g, %.2f times the noise\n', m.family, m.nPlay, ...
%!   report.residualRms, report.verdict.ratio);
%! dtc = 2e-4;  tc = 0:dtc:2;
%! yd = 2 + 4 * (1 - abs (mod (tc * 2, 2) - 1));
%! s0 = creepState (m, u);
%! U = invCreep (m, yd, 'dt', dtc, 'state', s0);
%! plot (tc, yd, tc, simCreep (m, U, 'dt', dtc, 'state', s0), '--');
%! xlabel ('time (s)');  ylabel ('output (um)');  legend ('desired', 'model, compensated');
