function creepDemo(outDir)
%CREEPDEMO  The toolbox's workflow on a piezo stage: record, fit, compensate, check.
%   creepDemo runs the workflow on a simulated piezo stage driven from 0 to
%   100 V. The stage is plain code here (play operators, and creep as
%   exact exponential lags of the drive, one with a dead zone), not one of
%   the toolbox's models, and unknown to the identification. It makes a
%   noisy record at 1 kHz from an excitation signal; fitCreep chooses a
%   model's structure and fits it from that record alone, and says how
%   good it is. A control loop at 5 kHz then compensates a raster scan
%   with invCreep, starting from the state creepState gives after the
%   stage's known history (the record), and the stage is driven with the
%   result. It prints the tracking errors on the stage: compensated from
%   that state, compensated from rest after the same history, and with a
%   linear calibration. A second scan reaches to the ends of the stage's
%   travel, where the compensated drive would leave the amplifier's range:
%   invCreep with 'range' compensates within it, against clipping the
%   drive after the fact. Then it fits a correction map of the stage's
%   positioning errors over its 2-D range from noisy measurements at
%   scattered points (simplexFit) and applies it (simplexInterp), printing
%   the positioning error with and without it. It writes five PNG plots
%   into the current folder: the fit as hysteresis loops with its
%   residual, the tracking errors over time, the drive against the
%   amplifier's range, the scan within the range, and the correction map
%   (the measured points, the fitted map, the fit's residual and the error
%   left after correction).
%   creepDemo(OUTDIR) writes them into OUTDIR.
%   Runs headless (octave-cli) as well as in MATLAB or the Octave GUI.
%
%   See also fitCreep, invCreep, creepState, simCreep, simplexFit, simplexInterp.
if nargin < 1
    outDir = pwd;
end
setUpGraphics();
dt = 1e-3;
dtControl = 2e-4;
if all(cellfun(@isBuilt, {'simLogCreep', 'invLogCreep', 'fitEngine'}))
    stage = piezoStage();
    [record, stage] = measureRecord(stage, dt);
    [model, report] = identify(record, dt);
    % The stage's known history before the scans: the record, whose drive
    % the 5 kHz loop would have held for five of its steps per sample.
    uHistory = kron(record.u, ones(1, round(dt / dtControl)));
    s0 = creepState(model, uHistory, 'dt', dtControl);
    scan = rasterScan(model, s0, dtControl);
    result = driveStage(stage, model, s0, record, scan, dtControl);
    plotFit(record, report, fullfile(outDir, 'identification.png'));
    plotTracking(scan, result, fullfile(outDir, 'tracking_error.png'));
    plotDrive(scan, result, fullfile(outDir, 'drive_voltage.png'));
    if isBuilt('invLogCreepLimited')
        withinRange(stage, model, s0, dtControl, fullfile(outDir, 'input_range.png'));
    end
else
    fprintf('simLogCreep, invLogCreep or fitEngine is not built: workflow skipped\n');
end
correctionMap(fullfile(outDir, 'correction_map.png'));
end

function stage = piezoStage()
% The stage that the demo identifies and drives, in its own terms: sixteen
% play operators from 1.5 V to 48 V with weights that fall off with the
% threshold beside a linear gain, and creep as lags of the drive with time
% constants of 30 ms, 0.25 s, 2.2 s and 20 s, the one of 2.2 s acting only
% beyond a dead zone of 8 V; output in µm. It starts at rest.
stage.r = linspace(1.5, 48, 16)';
stage.gain = 0.07;
stage.w = 0.012 * exp(-stage.r / 20);
stage.tau = [0.03 0.25 2.2 20];
stage.c = [0.004 0.003 0.002 0.003];
stage.zone = [0 0 8 0];
stage.z = zeros(16, 1);
stage.x = zeros(1, 4);
fprintf(['Piezo stage (unknown to the identification): %d play operators from %g to %g V, ' ...
    'creep lags of %s s, one with a dead zone of %g V\n'], numel(stage.r), stage.r(1), ...
    stage.r(end), strjoin(arrayfun(@num2str, stage.tau, 'UniformOutput', false), ', '), ...
    max(stage.zone));
end

function [y, stage] = stageOutput(stage, u, dt)
% The stage's position (µm) for the drive u (V), each sample held for dt,
% from the stage's state; returns the state after the last sample. The
% lags take exact exponential steps, so the stage behaves alike at any
% sample rate.
% A play step clamps its state into [u - r, u + r], and clamps compose
% into clamps: the composition of the steps up to each sample comes from a
% prefix scan in log2(N) vectorised passes instead of a loop over samples.
N = numel(u);
lo = u - stage.r;
hi = u + stage.r;
k = 1;
while k < N
    [before, after] = deal(1:N - k, k + 1:N);
    [L, H] = deal(lo(:, after), hi(:, after));
    lo(:, after) = min(max(lo(:, before), L), H);
    hi(:, after) = min(max(hi(:, before), L), H);
    k = 2 * k;
end
Z = min(max(stage.z, lo), hi);
% Each lag's state before each sample. A lag with a dead zone rests while
% it is within the zone of the drive and otherwise moves toward the
% zone's nearer edge; one without is a linear filter.
g = 1 - exp(-dt ./ stage.tau);
X = zeros(4, N);
for i = 1:4
    if stage.zone(i) == 0
        [X(i, :), stage.x(i)] = filter([0 g(i)], [1, g(i) - 1], u, stage.x(i));
    else
        [below, above, x, gi] = deal(u - stage.zone(i), u + stage.zone(i), stage.x(i), g(i));
        for j = 1:N
            X(i, j) = x;
            if x < below(j)
                x = x + gi * (below(j) - x);
            elseif x > above(j)
                x = x + gi * (above(j) - x);
            end
        end
        stage.x(i) = x;
    end
end
y = stage.gain * u + stage.w' * Z + stage.c * X;
stage.z = Z(:, end);
end

function [record, stage] = measureRecord(stage, dt)
% The excitation: a triangle at 100 V/s whose swings shrink from the full
% range toward 50 V, holding each reversal for 1 s so that the creep
% shows; the measurement adds 10 nm RMS of sensor noise.
reversals = [0 100 8 93 17 84 26 76 35 67 43 58 50 0];
u = reversals(1);
for k = 2:numel(reversals)
    n = round(abs(reversals(k) - reversals(k - 1)) / 100 / dt);
    ramp = reversals(k - 1) + (1:n) / n * (reversals(k) - reversals(k - 1));
    u = [u, ramp, reversals(k) * ones(1, round(1 / dt))]; %#ok<AGROW>
end
randn('state', 1); %#ok<RAND>
record.noise = 0.01;
record.u = u;
[y, stage] = stageOutput(stage, u, dt);
record.y = y + record.noise * randn(size(u));
record.t = (0:numel(u) - 1) * dt;
fprintf('Record: %d samples at %g kHz (%g s), %g to %g V, sensor noise %.1f nm RMS\n', ...
    numel(u), 1e-3 / dt, numel(u) * dt, min(u), max(u), 1e3 * record.noise);
end

function [model, report] = identify(record, dt)
% fitCreep chooses the structure itself; its verdict is judged here
% against the true sensor noise, which it does not know.
[model, report] = fitCreep(record.u, record.y, dt);
fprintf(['Identified by fitCreep (structure chosen among %d by ten-fold cross-validation): ' ...
    'family %s\n'], numel(report.candidates), model.family);
fprintf('  %d play thresholds from %.3g to %.3g V; creep dead zones %s V; ', model.nPlay, ...
    min(model.r), max(model.r), mat2str(model.a, 3));
fprintf('tau %g ms, %d decades (%g ms to %g s)\n', 1e3 * model.tau, model.nDec, ...
    1e3 * model.tau, model.tau * 10 ^ (model.nDec - 1));
v = report.verdict;
fprintf(['  verdict: noise estimated from the record %.1f nm (true sensor noise %.1f nm); ' ...
    'residual RMS %.1f nm, %.2f times the estimate\n'], 1e3 * v.noise, 1e3 * record.noise, ...
    1e3 * report.residualRms, v.ratio);
fprintf(['  %d structures could not be told apart (within one standard error of the best); ' ...
    '%d reversals; misfit: %s\n'], v.indistinguishable, v.reversals, mat2str(v.misfit));
warned = strncmp(v.messages, 'fitCreep: ', 10);
if any(warned)
    fprintf('  warning: %s\n', v.messages{warned});
else
    fprintf('  warnings: none\n');
end
if any(~warned)
    fprintf('  note: %s\n', v.messages{~warned});
end
end

function scan = rasterScan(model, s0, dt)
% The fast axis of a raster scan: from where the stage is (as the model in
% state s0 puts it at the last drive, 0 V) to the first line at 2 µm in
% 0.5 s, a settling pause of 1 s, then 20 lines between 2 µm and 13 µm at
% 2 Hz (0.25 s per line).
scan.dt = dt;
scan.t = 0:dt:6.5 - dt;
scan.start = simCreep(model, 0, 'dt', dt, 'state', s0);
lines = max(0, scan.t - 1.5) * 4;
scan.y = scan.start + (2 - scan.start) * min(1, scan.t / 0.5) + 11 * (1 - abs(mod(lines, 2) - 1));
scan.range = [0 100];
end

function result = driveStage(stage, model, s0, record, scan, dt)
% Drives the stage, after its history, with a linear calibration (the gain
% that fits the record best) and with invCreep at the control step: from
% the state s0 the history leaves, run in blocks of 1250 samples as a
% controller would, passing its state on; and from rest, as if the
% history were not known.
gain = (record.u * record.y') / (record.u * record.u');
result.uncompensatedDrive = scan.y / gain;
state = s0;
drive = zeros(size(scan.y));
for first = 1:1250:numel(scan.y)
    block = first:min(first + 1249, numel(scan.y));
    [drive(block), state] = invCreep(model, scan.y(block), 'dt', dt, 'state', state);
end
result.drive = drive;
result.restDrive = invCreep(model, scan.y, 'dt', dt);
result.uncompensatedError = stageOutput(stage, result.uncompensatedDrive, dt) - scan.y;
result.error = stageOutput(stage, drive, dt) - scan.y;
result.restError = stageOutput(stage, result.restDrive, dt) - scan.y;
lead = scan.t < 2;
fprintf(['Raster scan at the %g kHz control rate (record at %g kHz), %g s, 20 lines of 11 µm ' ...
    'at 2 Hz, right after the record; tracking error on the stage:\n'], 1e-3 / dt, ...
    1e-3 / model.dt, numel(scan.y) * dt);
fprintf('  linear calibration (%.4f µm/V):      RMS %7.1f nm, max %7.1f nm\n', gain, ...
    1e3 * rms(result.uncompensatedError), 1e3 * max(abs(result.uncompensatedError)));
fprintf(['  compensated from rest (state zeros):  RMS %7.1f nm, max %7.1f nm ' ...
    '(max %6.1f nm after the first 2 s)\n'], 1e3 * rms(result.restError), ...
    1e3 * max(abs(result.restError)), 1e3 * max(abs(result.restError(~lead))));
fprintf(['  compensated from creepState:          RMS %7.1f nm, max %7.1f nm ' ...
    '(max %6.1f nm after the first 2 s)\n'], 1e3 * rms(result.error), ...
    1e3 * max(abs(result.error)), 1e3 * max(abs(result.error(~lead))));
fprintf(['  (the model at rest puts the stage at 0 µm at 0 V; after the record it is at ' ...
    '%.2f µm, its play operators and creep still loaded)\n'], scan.start);
fprintf('  compensated drive: %.1f to %.1f V (amplifier range %g to %g V)\n', min(drive), ...
    max(drive), scan.range(1), scan.range(2));
end

function withinRange(stage, model, s0, dt, file)
% A raster whose lines reach from 1 µm to 14 µm at 2 Hz, near the ends of
% the stage's travel, again right after the record: from where the stage
% is to the middle of the lines in 0.5 s, a pause of 0.5 s, and the lines
% from there. At each turn the compensator asks for drives beyond the
% amplifier's 0 to 100 V, and the stage cannot follow until the drive is
% back in range. Clipping invCreep's drive after the fact leaves its state
% following drives the stage never got; with 'range' invCreep compensates
% within the range, its state following the drive applied.
range = [0 100];
t = 0:dt:4 - dt;
start = simCreep(model, 0, 'dt', dt, 'state', s0);
lines = max(0, t - 1) * 4;
y = start + (7.5 - start) * min(1, t / 0.5) + 6.5 * (1 - 2 * abs(mod(lines + 0.5, 2) - 1));
free = invCreep(model, y, 'dt', dt, 'state', s0);
clipped = min(max(free, range(1)), range(2));
limited = invCreep(model, y, 'dt', dt, 'state', s0, 'range', range);
clippedError = stageOutput(stage, clipped, dt) - y;
limitedError = stageOutput(stage, limited, dt) - y;
summary = @(e) sprintf('RMS %.1f nm, max %.1f nm', 1e3 * rms(e), 1e3 * max(abs(e)));
fprintf('Raster to the ends of the travel (1 to 14 µm), drive limited to %g to %g V:\n', range);
fprintf('  compensated, then clipped:                %s\n', summary(clippedError));
fprintf('  compensated within the range (''range''):  %s\n', summary(limitedError));
% Plotted at 1 kHz, finer than the figure's pixels.
k = 1:round(1e-3 / dt):numel(t);
[t, free, clipped, limited, clippedError, limitedError] = deal(t(k), free(k), clipped(k), ...
    limited(k), clippedError(k), limitedError(k));
f = figure('visible', 'off');
subplot(2, 1, 1);
plot(t, free, '-', 'color', [0.7 0.7 0.7], 'linewidth', 3);
hold on;
plot(t, clipped, 'r-', t, limited, 'b-');
plot(t([1 end 1 1 end]), [range(1) * [1 1], NaN, range(2) * [1 1]], '--', ...
    'color', [0.85 0.4 0], 'linewidth', 2);
axis([t(1) t(end) range(1) - 15 range(2) + 15]);
grid on;
ylabel('drive (V)');
title('raster to the ends of the travel: drive against the amplifier range');
legend({'compensated, unlimited', 'compensated, then clipped', 'compensated within the range', ...
    'amplifier range'}, 'location', 'northeastoutside');
subplot(2, 1, 2);
plot(t, 1e3 * clippedError, 'r-', t, 1e3 * limitedError, 'b-');
grid on;
xlabel('time (s)');
ylabel('tracking error (nm)');
title(sprintf('tracking error: clipped %s; within the range %s', summary(clippedError), ...
    summary(limitedError)));
legend({'compensated, then clipped', 'compensated within the range'}, 'location', 'northeastoutside');
writePng(f, file);
end

function value = rms(x)
value = sqrt(mean(x .^ 2));
end

function plotFit(record, report, file)
% Measured and model output against the drive, and the residual over time
% against the true sensor noise and the noise fitCreep estimated.
f = figure('visible', 'off');
subplot(1, 2, 1);
% Every tenth measured sample as a dot, the model's line over them.
shown = 1:10:numel(record.u);
plot(record.u(shown), record.y(shown), '.', 'color', [1 0.55 0.2], 'markersize', 6);
hold on;
plot(record.u, report.output, 'b-');
grid on;
axis([0 100 -1 16]);
xlabel('drive (V)');
ylabel('position (µm)');
title('identification record: hysteresis loops');
legend({'measured (every tenth sample)', 'identified model'}, 'location', 'southoutside');
subplot(1, 2, 2);
plot(record.t, 1e3 * (record.y - report.output), '-', 'color', [0.5 0.5 0.5]);
hold on;
band = [1 1 NaN -1 -1];
plot(record.t([1 end 1 1 end]), 1e3 * record.noise * band, 'r--', 'linewidth', 2);
plot(record.t([1 end 1 1 end]), 1e3 * report.verdict.noise * band, 'b:', 'linewidth', 2);
grid on;
xlabel('time (s)');
ylabel('measured - model (nm)');
title(sprintf('residual: RMS %.1f nm, %.2f times the estimated noise', ...
    1e3 * report.residualRms, report.verdict.ratio));
legend({'residual', sprintf('true sensor noise, %.1f nm RMS', 1e3 * record.noise), ...
    sprintf('noise estimated by fitCreep, %.1f nm', 1e3 * report.verdict.noise)}, ...
    'location', 'southoutside');
writePng(f, file);
end

function plotTracking(scan, result, file)
% The tracking error over time, with the linear calibration and compensated
% from rest and from the state after the history, and the compensated
% errors on a finer scale; plotted at 1 kHz, finer than the figure's
% pixels.
[scan, result] = atOneKilohertz(scan, result);
f = figure('visible', 'off');
subplot(2, 1, 1);
plot(scan.t, result.uncompensatedError, 'r-', scan.t, result.restError, 'm-', ...
    scan.t, result.error, 'b-');
grid on;
xlim(scan.t([1 end]));
ylabel('tracking error (µm)');
title('raster scan on the stage after its record: hysteresis in every line, creep throughout');
legend({'linear calibration', 'compensated from rest', 'compensated from creepState'}, ...
    'location', 'northeastoutside');
subplot(2, 1, 2);
plot(scan.t, 1e3 * result.restError, 'm-', scan.t, 1e3 * result.error, 'b-');
grid on;
axis([scan.t(1) scan.t(end) -150 150]);
xlabel('time (s)');
ylabel('tracking error (nm)');
title(sprintf('compensated: from creepState RMS %.1f nm, max %.1f nm; from rest RMS %.0f nm', ...
    1e3 * rms(result.error), 1e3 * max(abs(result.error)), 1e3 * rms(result.restError)));
legend({'from rest', 'from creepState'}, 'location', 'northeastoutside');
writePng(f, file);
end

function plotDrive(scan, result, file)
% The drive voltages against the amplifier's range.
[scan, result] = atOneKilohertz(scan, result);
f = figure('visible', 'off');
plot(scan.t, result.uncompensatedDrive, 'r-', scan.t, result.restDrive, 'm-', ...
    scan.t, result.drive, 'b-');
hold on;
plot(scan.t([1 end 1 1 end]), [scan.range(1) * [1 1], NaN, scan.range(2) * [1 1]], '--', ...
    'color', [0.85 0.4 0], 'linewidth', 2);
axis([scan.t(1) scan.t(end) scan.range(1) - 10 scan.range(2) + 10]);
grid on;
xlabel('time (s)');
ylabel('drive (V)');
title(sprintf('drive voltage for the raster scan, amplifier range %g to %g V', scan.range));
legend({'linear calibration', 'compensated from rest', 'compensated from creepState', ...
    'amplifier range'}, 'location', 'northeastoutside');
writePng(f, file);
end

function [scan, result] = atOneKilohertz(scan, result)
% Every fifth sample of the scan at 5 kHz, for plotting.
k = 1:round(1e-3 / scan.dt):numel(scan.t);
[scan.t, scan.y] = deal(scan.t(k), scan.y(k));
for name = fieldnames(result)'
    result.(name{1}) = result.(name{1})(k);
end
end

function correctionMap(file)
% The stage's positioning errors over its 100 µm by 100 µm range, measured
% (with 3 nm of noise) at 2000 scattered points outside a corner that a
% fixture hides; simplexFit fits a correction map of both errors on a
% 21-by-21 grid (5 µm spacing), choosing lambda by the error at held-out
% points, and simplexInterp applies it: the stage is sent to c - e(c) for
% the position c wanted, e the fitted error.
if ~isBuilt('simplexInterp') || ~isBuilt('simplexWeights')
    fprintf('simplexInterp or simplexWeights is not built, correction map skipped\n');
    return
end
% The stage's errors (nm) at a position (µm): a scale error and bow in x,
% a rotation of the y axis, and a periodic error of 20 µm pitch.
trueError = @(p) [0.3 * p(1, :) + 40 * (p(2, :) / 100) .^ 2 + 4 * sin(2 * pi * p(1, :) / 20); ...
    -0.2 * p(2, :) + 0.25 * p(1, :) + 25 * (p(1, :) / 100) .* (p(2, :) / 100)];
rand('state', 3); %#ok<RAND>
randn('state', 3); %#ok<RAND>
measured = 100 * rand(2, 2600);
measured = measured(:, ~(measured(1, :) > 70 & measured(2, :) > 70));
measured = measured(:, 1:2000);
noise = 3;
errors = trueError(measured) + noise * randn(2, 2000);
B = repmat(0:5:100, 2, 1);
N = [20; 20];
[V, fit] = simplexFit(B, N, [0 0], [100 100], measured, errors, 'lambda', 10 .^ (-12:-5));
fprintf(['simplexFit: %d measured points (noise %g nm), %d vertices, %d of them without a ' ...
    'measurement; lambda %.3g chosen by held-out error; residual RMS %.1f and %.1f nm\n'], ...
    numel(fit.samples), noise, size(V, 1), numel(fit.emptyVertices), fit.lambda, fit.residualRms);

% Apply: the position reached when sending each wanted position c of a
% 1 µm grid, uncorrected and corrected.
[px, py] = ndgrid(0:100, 0:100);
wanted = [px(:)'; py(:)'];
fitted = simplexInterp(B, N, V, [0 0], [100 100], wanted);
sent = wanted - 1e-3 * fitted;
before = trueError(wanted);
after = 1e3 * (sent - wanted) + trueError(sent);
fprintf('  positioning error over the range: RMS %.1f nm uncorrected, %.1f nm corrected (max %.1f nm)\n', ...
    rms(before(:)), rms(after(:)), max(abs(after(:))));

f = figure('visible', 'off');
subplot(2, 2, 1);
plot(measured(1, :), measured(2, :), 'b.', 'markersize', 4);
hold on;
plot([70 70 100], [100 70 70], 'r-', 'linewidth', 2);
axis([0 100 0 100]);
axis square;
xlabel('x (µm)');
ylabel('y (µm)');
title(sprintf('%d measured points (red: hidden corner)', numel(fit.samples)));
subplot(2, 2, 2);
mapImage(px, fitted(1, :), 'fitted map of the x error (nm)');
subplot(2, 2, 3);
% The residuals of both errors against the density of the noise.
edges = -12:12;
counts = histc(fit.residual(:), edges);
bar(edges, counts, 'histc');
hold on;
centres = edges + 0.5;
density = numel(fit.residual) * exp(-centres .^ 2 / (2 * noise ^ 2)) / (noise * sqrt(2 * pi));
plot(centres, density, 'r-', 'linewidth', 2);
xlim([-12 12]);
xlabel('measured - fitted (nm)');
ylabel('residuals (x and y) per nm');
title(sprintf('fit residual: RMS %.1f nm in x, %.1f nm in y (red: the noise)', fit.residualRms));
subplot(2, 2, 4);
mapImage(px, after(1, :), sprintf('x error after correction (nm), RMS %.1f', rms(after(1, :))));
writePng(f, file, [11 9]);
end

function mapImage(px, values, label)
% VALUES over the 1 µm grid of PX as an image with its colour bar.
imagesc(0:100, 0:100, reshape(values, size(px))');
axis xy;
axis square;
colourBar = colorbar();
ylabel(colourBar, 'nm');
xlabel('x (µm)');
ylabel('y (µm)');
title(label);
end

function writePng(f, file, inches)
% Prints the figure into FILE at 90 dpi, INCHES wide and high (default 11
% by 6.5).
if nargin < 3
    inches = [11 6.5];
end
set(f, 'paperunits', 'inches', 'paperposition', [0 0 inches]);
print(f, '-dpng', '-r90', file);
close(f);
fprintf('wrote %s\n', file);
end

function built = isBuilt(name)
built = exist(name, 'file') == 3;
end

function setUpGraphics()
% Without a display Octave draws through gnuplot.
if exist('OCTAVE_VERSION', 'builtin') && isempty(getenv('DISPLAY'))
    warning('off', 'Octave:gnuplot-graphics');
    graphics_toolkit('gnuplot');
end
end
