function y = trueStage(kind, u, dt, varargin)
%TRUESTAGE  The position (um) of a simulated piezo stage driven by u (V).
%   y = trueStage(KIND, u, dt) is the stage's own physics in plain code,
%   none of it the toolbox's models or their Euler steps: what a fit is
%   judged on. The drive u is sampled every dt s; the stage starts at rest
%   unless stated. Kinds:
%     'log'         16 play operators from 1.5 to 48 V, creep as lags of
%                   the drive with time constants 30 ms, 0.25 s, 2.2 s and
%                   20 s (exact exponential steps, not decades), one with a
%                   dead zone of 8 V: a stage log-creep models suit.
%     'pow'         16 play operators whose states drift toward the drive
%                   by power laws of exponents 2 to 4, integrated in ten
%                   substeps a sample: a stage power-creep models suit.
%     'asymmetric'  16 operators with thresholds that differ up and down,
%                   creep twice as slow rising as falling, an output that
%                   saturates, and a thermal drift of 40 nm over 30 s.
%     'closing'     16 play operators that start at their threshold, so
%                   that every return to 0 V erases all of the stage's
%                   memory (its loops close at 0 V), with creep as 'log'.
%   y = trueStage(KIND, u, dt, 'offset', d) adds a sensor zero d (um);
%   trueStage(..., 'drift', v) a drift of v um/s; trueStage(..., 'history',
%   h) drives the stage with h first and returns the output for u alone.
options = struct('offset', 0, 'drift', 0, 'history', []);
for k = 1:2:numel(varargin)
    options.(varargin{k}) = varargin{k + 1};
end
drive = [options.history(:); u(:)]';
r = linspace(1.5, 48, 16)';
w0 = 0.07;
w = 0.012 * exp(-r / 20);
switch kind
    case 'log'
        h = w0 * drive + w' * plays(drive, r, zeros(16, 1)) + creep(drive, dt, 1);
    case 'closing'
        h = w0 * drive + w' * plays(drive, r, r) + creep(drive, dt, 1);
    case 'pow'
        h = w0 * drive + w' * driftingPlays(drive, dt, r);
    case 'asymmetric'
        z = asymmetricPlays(drive, 0.7 * r, 1.3 * r);
        h = w0 * drive + w' * z + creep(drive, dt, 2);
        h = 16 * tanh(h / 16);
    otherwise
        error('trueStage: no stage of kind %s', kind);
end
t = (0:numel(drive) - 1) * dt;
if strcmp(kind, 'asymmetric')
    h = h + 0.04 * (1 - exp(-t / 10));
end
y = h + options.offset + options.drift * t;
y = y(numel(options.history) + 1:end);
end

function Z = plays(u, r, z)
% Backlash operators of thresholds r from states z, one row each.
Z = zeros(numel(r), numel(u));
for j = 1:numel(u)
    z = max(min(z, u(j) + r), u(j) - r);
    Z(:, j) = z;
end
end

function Z = asymmetricPlays(u, up, down)
% Operators that follow a rising drive once it is `up` above them and a
% falling one once it is `down` below.
Z = zeros(numel(up), numel(u));
z = zeros(numel(up), 1);
for j = 1:numel(u)
    z = max(min(z, u(j) + down), u(j) - up);
    Z(:, j) = z;
end
end

function Z = driftingPlays(u, dt, r)
% Play operators whose states drift toward the drive,
% dz/dt = c*sgn(u - z)*(|u - z|/r)^p, with exponents p from 2 to 4 and
% rates c of 0.5 to 2 V/s, ten substeps per sample.
p = linspace(2, 4, numel(r))';
c = linspace(0.5, 2, numel(r))';
Z = zeros(numel(r), numel(u));
z = zeros(numel(r), 1);
for j = 1:numel(u)
    z = max(min(z, u(j) + r), u(j) - r);
    Z(:, j) = z;
    for s = 1:10
        d = u(j) - z;
        z = z + (dt / 10) * c .* sign(d) .* (abs(d) ./ r) .^ p;
    end
end
end

function y = creep(u, dt, slowerRising)
% Creep as lags of the drive, exact exponential steps; the lag of time
% constant 2.2 s acts beyond a dead zone of 8 V. With slowerRising > 1
% each lag rises that many times more slowly than it falls.
tau = [0.03 0.25 2.2 20];
c = [0.004 0.003 0.002 0.003];
zone = [0 0 8 0];
x = zeros(1, 4);
y = zeros(1, numel(u));
for j = 1:numel(u)
    y(j) = c * x';
    s = u(j) - x;
    s = sign(s) .* max(abs(s) - zone, 0);
    rate = tau .* (1 + (slowerRising - 1) * (s > 0));
    x = x + (1 - exp(-dt ./ rate)) .* s;
end
end
