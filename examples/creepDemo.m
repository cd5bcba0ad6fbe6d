function creepDemo(outDir)
%CREEPDEMO  The toolbox on a piezo stage: hysteresis, creep, compensation.
%   creepDemo sets up a log-creep and a power-creep model of a piezo stage
%   driven from 0 to 100 V, simulates the response to a triangular input
%   with holds, compensates the desired trajectory with the inverse models
%   and simulates again, prints the tracking errors, evaluates a 2-D
%   simplicial correction map, and writes three PNG plots into the current
%   folder. creepDemo(OUTDIR) writes them into OUTDIR.
%   Runs headless (octave-cli) as well as in MATLAB or the Octave GUI.
%
%   See also simLogCreep, invLogCreep, simPowCreep, invPowCreep, simplexInterp.
if nargin < 1
    outDir = pwd;
end
setUpGraphics();

% 1 kHz sampling; up from 0 to 100 V in 1 s, hold 2 s, down in 1 s, hold
% 2 s. The desired trajectory is the same shape from 0 to 15 um, and the
% uncompensated drive is that trajectory over the nominal gain 0.15 um/V.
dt = 1e-3;
t = 0:dt:6 - dt;
shape = min(1, t) .* (t < 3) + max(0, min(1, 4 - t)) .* (t >= 3);
yd = 15 * shape;
uNominal = yd / 0.15;

% Log-creep model: six play operators (thresholds in V, weights in um/V),
% four decades of creep with time constants 20 ms to 20 s, two creep
% elements per decade, one with a dead zone of 10 V.
lg.r = [5 10 20 30 40 50];
lg.w = [0.08 0.025 0.02 0.015 0.01 0.008 0.005];
lg.nPlay = 6; lg.nDec = 4; lg.tau = 0.02; lg.nCreep = 2;
lg.a = [0 10];
lg.c = [0.0035 0.002];
lg.M = lg.nPlay + lg.nDec * lg.nCreep;

% Power-creep model: six play operators whose states drift toward the
% input as dz/dt = c*sign(u - z)*(|u - z|/r)^p, c = b/(p - 1).
pw.r = [2 5 10 20 30 40];
pw.w = [0.09 0.02 0.018 0.015 0.012 0.01 0.008];
pw.nPlay = 6; pw.b = 20; pw.p = 3;

fprintf('Piezo stage, %d samples at %g kHz, desired 0 to 15 um with holds\n', ...
    numel(t), 1e-3 / dt);
logRun = runModel('log-creep', 'simLogCreep', 'invLogCreep', uNominal, yd, ...
    @(u) logOutput(lg, simLogCreep(numel(u) + 1, dt, lg.r, lg.a, lg.nDec, lg.tau, ...
        lg.nPlay, lg.nCreep, zeros(lg.M, 1), u), u), ...
    @(state, y) invLogCreep(numel(y), dt, lg.r, lg.a, lg.w, lg.c, lg.nDec, lg.tau, ...
        lg.nPlay, lg.nCreep, state, y), zeros(lg.M, 1));
powRun = runModel('power-creep', 'simPowCreep', 'invPowCreep', uNominal, yd, ...
    @(u) powOutput(pw, simPowCreep(numel(u) + 1, dt, pw.r, pw.b, pw.p, pw.nPlay, ...
        zeros(pw.nPlay, 1), u), u), ...
    @(z, y) invPowCreep(numel(y), dt, pw.r, pw.w, pw.b, pw.p, pw.nPlay, z, y), ...
    zeros(pw.nPlay, 1));
runs = [logRun, powRun];

if ~isempty(runs)
    plotLoops(runs, yd, fullfile(outDir, 'hysteresis_loops.png'));
    plotTimeSeries(runs, t, yd, fullfile(outDir, 'creep_time_series.png'));
end
interpolationMap(fullfile(outDir, 'correction_map.png'));
end

function run = runModel(label, simName, invName, uNominal, yd, simulate, compensate, state)
% Simulates the uncompensated drive, compensates yd in blocks of 250
% samples (as a controller would, passing its state array from call to
% call) and simulates the compensated input.
run = struct('name', {}, 'uncompensated', {}, 'compensated', {});
if ~isBuilt(simName)
    fprintf('%s: %s is not built, model skipped\n', label, simName);
    return
end
run(1).name = label;
run.uncompensated = simulate(uNominal);
report(label, 'uncompensated', run.uncompensated - yd);
if ~isBuilt(invName)
    fprintf('%s: %s is not built, compensation skipped\n', label, invName);
    return
end
u = zeros(size(yd));
for first = 1:250:numel(yd)
    block = first:min(first + 249, numel(yd));
    u(block) = compensate(state, yd(block));
end
run.compensated = simulate(u);
report(label, 'compensated', run.compensated - yd);
end

function report(label, kind, err)
fprintf('  %-11s %-13s tracking error: RMS %9.6f um, max %9.6f um\n', label, kind, ...
    sqrt(mean(err .^ 2)), max(abs(err)));
end

function y = logOutput(model, X, u)
% Column j of the trajectory pairs the states with the input u(j).
creepSum = kron(ones(1, model.nDec), eye(model.nCreep));
X = X(:, 1:numel(u));
y = model.w(1) * u + model.w(2:end) * X(1:model.nPlay, :) + ...
    model.c * (creepSum * X(model.nPlay + 1:end, :));
end

function y = powOutput(model, X, u)
y = model.w(1) * u + model.w(2:end) * X(:, 1:numel(u));
end

function plotLoops(runs, yd, file)
f = figure('visible', 'off');
for k = 1:numel(runs)
    subplot(1, numel(runs), k);
    plotResponses(yd, yd, runs(k), 'southeast');
    axis([0 15 -1 17]);
    xlabel('desired position (um)');
    ylabel('stage position (um)');
end
writePng(f, file);
end

function plotResponses(x, yd, run, legendLocation)
% The desired, uncompensated and (where computed) compensated positions.
plot(x, yd, 'k:', x, run.uncompensated, 'r-');
legends = {'desired', 'uncompensated'};
if ~isempty(run.compensated)
    hold on;
    plot(x, run.compensated, 'b-');
    legends{end + 1} = 'compensated';
end
grid on;
title([run.name ' model']);
legend(legends, 'location', legendLocation);
end

function plotTimeSeries(runs, t, yd, file)
% Positions on top, tracking errors below: the creep shows in the holds.
f = figure('visible', 'off');
n = numel(runs);
for k = 1:n
    subplot(2, n, k);
    plotResponses(t, yd, runs(k), 'northeast');
    ylabel('position (um)');

    subplot(2, n, n + k);
    plot(t, runs(k).uncompensated - yd, 'r-');
    if ~isempty(runs(k).compensated)
        hold on;
        plot(t, runs(k).compensated - yd, 'b-');
    end
    grid on;
    xlabel('time (s)');
    ylabel('tracking error (um)');
    title('error: hysteresis on the ramps, creep in the holds');
end
writePng(f, file);
end

function interpolationMap(file)
% A position-dependent gain correction over the stage's 100 um by 100 um
% range, on a 5-by-4 grid with uneven spacing in y; evaluated on a finer
% grid that reaches 10 um beyond the range, where the map gives 1e99.
if ~isBuilt('simplexInterp')
    fprintf('simplexInterp is not built, correction map skipped\n');
    return
end
bx = [0 25 50 75 100];
by = [0 20 60 100 0];
B = [bx; by];
N = [4; 3];
[gx, gy] = ndgrid(bx, by(1:4));
V = 1 + 0.04 * sin(pi * gx(:) / 100) .* (1 - gy(:) / 100) + 0.03 * (gy(:) / 100) .^ 2;
[px, py] = ndgrid(-10:2.5:110, -10:2.5:110);
Y = simplexInterp(B, N, V, [0 0], [100 100], [px(:)'; py(:)']);
outside = Y == 1e99;
fprintf('simplexInterp: %d points, %d outside the range (value 1e99), gain %.4f to %.4f\n', ...
    numel(Y), nnz(outside), min(Y(~outside)), max(Y(~outside)));
Y(outside) = NaN;
f = figure('visible', 'off');
mesh(px, py, reshape(Y, size(px)));
hold on;
plot3(gx(:), gy(:), V, 'ko');
view(-30, 35);
xlabel('x (um)');
ylabel('y (um)');
zlabel('gain correction');
title('simplicial correction map (circles: grid vertices)');
writePng(f, file);
end

function writePng(f, file)
set(f, 'paperunits', 'inches', 'paperposition', [0 0 11 6.5]);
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
