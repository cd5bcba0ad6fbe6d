function creepDemo(outDir)
%CREEPDEMO  The toolbox's workflow on a piezo stage: record, fit, compensate, check.
%   creepDemo runs the workflow on a simulated piezo stage driven from 0 to
%   100 V. The stage (a log-creep model with more play operators and other
%   creep time constants than the identification assumes, unknown to it)
%   makes a noisy measured record from an excitation signal; fitLogCreep
%   identifies a model of its own structure from that record; invLogCreep
%   computes the drive for a raster-scan trajectory with the identified
%   model; and the stage is driven with it. It prints the tracking errors
%   on the stage, compensated and with a linear calibration. A second scan
%   reaches to the ends of the stage's travel, where the compensated drive
%   would leave the amplifier's range: invLogCreepLimited compensates
%   within the range, against clipping the drive after the fact. Then it
%   fits a correction map of the stage's positioning errors over its 2-D
%   range from noisy measurements at scattered points (simplexFit) and
%   applies it (simplexInterp), printing the positioning error with and
%   without it. It writes five PNG plots into the current folder: the fit
%   as a hysteresis loop, the tracking errors over time, the drive against
%   the amplifier's range, the scan within the range, and the correction
%   map (the measured points, the fitted map, the fit's residual and the
%   error left after correction).
%   creepDemo(OUTDIR) writes them into OUTDIR.
%   Runs headless (octave-cli) as well as in MATLAB or the Octave GUI.
%
%   See also fitLogCreep, invLogCreep, simLogCreep, logCreepOutput, simplexFit, simplexInterp.
if nargin < 1
    outDir = pwd;
end
setUpGraphics();
dt = 1e-3;
if isBuilt('simLogCreep') && isBuilt('invLogCreep')
    stage = piezoStage();
    record = measureRecord(stage, dt);
    [model, fit] = identify(record, dt);
    scan = rasterScan(dt);
    result = driveStage(stage, model, record, scan, dt);
    plotFit(record, fit, fullfile(outDir, 'identification.png'));
    plotTracking(scan, result, fullfile(outDir, 'tracking_error.png'));
    plotDrive(scan, result, fullfile(outDir, 'drive_voltage.png'));
    if isBuilt('invLogCreepLimited')
        withinRange(stage, model, dt, fullfile(outDir, 'input_range.png'));
    end
else
    fprintf('simLogCreep or invLogCreep is not built: workflow skipped\n');
end
correctionMap(fullfile(outDir, 'correction_map.png'));
end

function stage = piezoStage()
% The stage that the demo identifies and drives: sixteen play operators
% from 1.5 V to 48 V with weights that fall off with the threshold, and
% creep in four decades (30 ms to 30 s) with a plain element and one with
% a dead zone of 8 V; output in um.
stage.r = linspace(1.5, 48, 16);
stage.w = [0.07, 0.012 * exp(-stage.r / 20)];
stage.a = [0 8];
stage.c = [0.003 0.002];
stage.tau = 0.03;
stage.nDec = 4;
stage.nPlay = numel(stage.r);
stage.nCreep = numel(stage.a);
stage.M = stage.nPlay + stage.nDec * stage.nCreep;
fprintf(['Piezo stage (unknown to the identification): %d play operators, creep ' ...
    'in %d decades from %g ms\n'], stage.nPlay, stage.nDec, 1e3 * stage.tau);
end

function y = stageOutput(stage, u, dt)
% The stage's position (um) for the drive u (V), starting at rest.
X = simLogCreep(numel(u) + 1, dt, stage.r, stage.a, stage.nDec, stage.tau, stage.nPlay, ...
    stage.nCreep, zeros(stage.M, 1), u);
y = logCreepOutput(X, u, stage.w, stage.c, stage.nDec);
end

function record = measureRecord(stage, dt)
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
record.y = stageOutput(stage, u, dt) + record.noise * randn(size(u));
record.t = (0:numel(u) - 1) * dt;
fprintf('Record: %d samples at %g kHz, %g to %g V, sensor noise %.1f nm RMS\n', ...
    numel(u), 1e-3 / dt, min(u), max(u), 1e3 * record.noise);
end

function [model, fit] = identify(record, dt)
% fitLogCreep with its default thresholds and dead zone, choosing tau and
% the number of decades among candidates by the residual on held-out
% parts of the record.
[model, fit] = fitLogCreep(record.u, record.y, dt, 'tau', [0.005 0.01 0.02 0.05], ...
    'nDec', [3 4]);
fprintf(['Identified log-creep model: %d play thresholds from %.3g to %.3g V, tau %g ms, ' ...
    '%d decades (best of %d candidates on the held-out parts)\n'], model.nPlay, ...
    min(model.r), max(model.r), 1e3 * model.tau, model.nDec, numel(fit.candidates));
bounds = 'none';
if fit.boundActive
    bounds = strjoin(fit.atBound, ', ');
end
fprintf('  fit residual: RMS %.1f nm (noise %.1f nm), max %.1f nm; weights held at 0: %s\n', ...
    1e3 * fit.residualRms, 1e3 * record.noise, 1e3 * fit.residualMax, bounds);
end

function scan = rasterScan(dt)
% The fast axis of a raster scan: from rest to the first line at 2 um in
% 0.5 s, a settling pause of 1 s, then 20 lines between 2 um and 13 um at
% 2 Hz (0.25 s per line).
scan.t = 0:dt:6.5 - dt;
lines = max(0, scan.t - 1.5) * 4;
scan.y = 2 * min(1, scan.t / 0.5) + 11 * (1 - abs(mod(lines, 2) - 1));
scan.range = [0 100];
end

function result = driveStage(stage, model, record, scan, dt)
% Drives the stage with a linear calibration (the gain that fits the
% record best) and with the compensator of the identified model, run in
% blocks of 250 samples as a controller would, passing its state on.
gain = (record.u * record.y') / (record.u * record.u');
result.uncompensatedDrive = scan.y / gain;
state = zeros(model.M, 1);
drive = zeros(size(scan.y));
for first = 1:250:numel(scan.y)
    block = first:min(first + 249, numel(scan.y));
    [drive(block), state] = invLogCreep(numel(block), dt, model.r, model.a, model.w, model.c, ...
        model.nDec, model.tau, model.nPlay, model.nCreep, state, scan.y(block));
end
result.drive = drive;
result.uncompensatedError = stageOutput(stage, result.uncompensatedDrive, dt) - scan.y;
result.error = stageOutput(stage, drive, dt) - scan.y;
fprintf('Raster scan, %g s, 20 lines of 11 um at 2 Hz; tracking error on the stage:\n', ...
    numel(scan.y) * dt);
fprintf('  linear calibration (%.4f um/V): RMS %7.1f nm, max %7.1f nm\n', gain, ...
    1e3 * rms(result.uncompensatedError), 1e3 * max(abs(result.uncompensatedError)));
fprintf('  compensated (identified model):  RMS %7.1f nm, max %7.1f nm\n', ...
    1e3 * rms(result.error), 1e3 * max(abs(result.error)));
fprintf('  compensated drive: %.1f to %.1f V (amplifier range %g to %g V)\n', min(drive), ...
    max(drive), scan.range(1), scan.range(2));
end

function withinRange(stage, model, dt, file)
% A raster whose lines reach from 1 um to 14 um at 2 Hz after a pause of
% 1 s at 1 um, near the ends of the stage's travel: at each turn the
% compensator asks for drives beyond the amplifier's 0 to 100 V, and the
% stage cannot follow until the drive is back in range. Clipping invLogCreep's drive after the
% fact leaves its state following drives the stage never got;
% invLogCreepLimited compensates within the range, its state following the
% drive applied.
range = [0 100];
t = 0:dt:4 - dt;
lines = max(0, t - 1) * 4;
y = 1 + 13 * (1 - abs(mod(lines, 2) - 1));
args = {numel(y), dt, model.r, model.a, model.w, model.c, model.nDec, model.tau, ...
    model.nPlay, model.nCreep, zeros(model.M, 1), y};
[free, ~] = invLogCreep(args{:});
clipped = min(max(free, range(1)), range(2));
[limited, ~] = invLogCreepLimited(args{:}, range(1), range(2));
clippedError = stageOutput(stage, clipped, dt) - y;
limitedError = stageOutput(stage, limited, dt) - y;
fprintf('Raster to the ends of the travel (1 to 14 um), drive limited to %g to %g V:\n', range);
fprintf('  compensated, then clipped:         RMS %7.1f nm, max %7.1f nm\n', ...
    1e3 * rms(clippedError), 1e3 * max(abs(clippedError)));
fprintf('  compensated within the range:      RMS %7.1f nm, max %7.1f nm\n', ...
    1e3 * rms(limitedError), 1e3 * max(abs(limitedError)));
f = figure('visible', 'off');
subplot(2, 1, 1);
plot(t, clipped, 'r-', t, limited, 'b-');
hold on;
plot(t([1 end 1 1 end]), [range(1) * [1 1], NaN, range(2) * [1 1]], '--', ...
    'color', [0.85 0.4 0], 'linewidth', 2);
axis([t(1) t(end) range(1) - 10 range(2) + 10]);
grid on;
ylabel('drive (V)');
title('raster to the ends of the travel: drive within the amplifier range');
legend({'compensated, then clipped', 'compensated within the range', 'amplifier range'}, ...
    'location', 'northwest');
subplot(2, 1, 2);
plot(t, 1e3 * clippedError, 'r-', t, 1e3 * limitedError, 'b-');
grid on;
xlabel('time (s)');
ylabel('tracking error (nm)');
title(sprintf('tracking error: clipped RMS %.0f nm, within the range RMS %.0f nm', ...
    1e3 * rms(clippedError), 1e3 * rms(limitedError)));
writePng(f, file);
end

function value = rms(x)
value = sqrt(mean(x .^ 2));
end

function plotFit(record, fit, file)
% Measured and model output against the drive, and the residual over time.
f = figure('visible', 'off');
subplot(1, 2, 1);
plot(record.u, record.y, '-', 'color', [0.7 0.7 0.7], 'linewidth', 4);
hold on;
plot(record.u, fit.output, 'b-');
grid on;
axis([0 100 -1 16]);
xlabel('drive (V)');
ylabel('position (um)');
title('identification record: hysteresis loops');
legend({'measured', 'identified model'}, 'location', 'northwest');
subplot(1, 2, 2);
plot(record.t, 1e3 * (record.y - fit.output), '-', 'color', [0.5 0.5 0.5]);
hold on;
plot(record.t([1 end 1 1 end]), 1e3 * record.noise * [1 1 NaN -1 -1], 'r--', 'linewidth', 2);
grid on;
xlabel('time (s)');
ylabel('measured - model (nm)');
title(sprintf('residual: RMS %.1f nm (sensor noise %.1f nm, dashed)', ...
    1e3 * fit.residualRms, 1e3 * record.noise));
writePng(f, file);
end

function plotTracking(scan, result, file)
% The tracking error over time, with the linear calibration and compensated,
% and the compensated error alone on a finer scale.
f = figure('visible', 'off');
subplot(2, 1, 1);
plot(scan.t, result.uncompensatedError, 'r-', scan.t, result.error, 'b-');
grid on;
ylabel('tracking error (um)');
title('raster scan on the stage: hysteresis in every line, creep in the pause and after it');
legend({'linear calibration', 'compensated'}, 'location', 'northeast');
subplot(2, 1, 2);
plot(scan.t, 1e3 * result.error, 'b-');
grid on;
xlabel('time (s)');
ylabel('tracking error (nm)');
title(sprintf('compensated with the identified model: RMS %.1f nm, max %.1f nm', ...
    1e3 * rms(result.error), 1e3 * max(abs(result.error))));
writePng(f, file);
end

function plotDrive(scan, result, file)
% The drive voltages against the amplifier's range.
f = figure('visible', 'off');
plot(scan.t, result.uncompensatedDrive, 'r-', scan.t, result.drive, 'b-');
hold on;
plot(scan.t([1 end 1 1 end]), [scan.range(1) * [1 1], NaN, scan.range(2) * [1 1]], '--', ...
    'color', [0.85 0.4 0], 'linewidth', 2);
axis([scan.t(1) scan.t(end) scan.range(1) - 10 scan.range(2) + 10]);
grid on;
xlabel('time (s)');
ylabel('drive (V)');
title(sprintf('drive voltage for the raster scan, amplifier range %g to %g V', scan.range));
legend({'linear calibration', 'compensated', 'amplifier range'}, 'location', 'west');
writePng(f, file);
end

function correctionMap(file)
% The stage's positioning errors over its 100 um by 100 um range, measured
% (with 3 nm of noise) at 2000 scattered points outside a corner that a
% fixture hides; simplexFit fits a correction map of both errors on a
% 21-by-21 grid (5 um spacing), choosing lambda by the error at held-out
% points, and simplexInterp applies it: the stage is sent to c - e(c) for
% the position c wanted, e the fitted error.
if ~isBuilt('simplexInterp') || ~isBuilt('simplexWeights')
    fprintf('simplexInterp or simplexWeights is not built, correction map skipped\n');
    return
end
% The stage's errors (nm) at a position (um): a scale error and bow in x,
% a rotation of the y axis, and a periodic error of 20 um pitch.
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
% 1 um grid, uncorrected and corrected.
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
xlabel('x (um)');
ylabel('y (um)');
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
% VALUES over the 1 um grid of PX as an image with its colour bar.
imagesc(0:100, 0:100, reshape(values, size(px))');
axis xy;
axis square;
colourBar = colorbar();
ylabel(colourBar, 'nm');
xlabel('x (um)');
ylabel('y (um)');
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
