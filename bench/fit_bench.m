function fit_bench(which, implementation)
%FIT_BENCH  Time the hysteresis fits on long records, one case per call.
%   fit_bench(WHICH) fits case WHICH to a record of a simulated stage at
%   10 kHz and prints the time, the residual, the search's evaluations and
%   the peak memory of the process (Linux) with what it grew by per sample:
%     1  fitLogCreep, default structure, 60,000 samples (6 s)
%     2  fitLogCreep, default structure, 600,000 samples (60 s)
%     3  fitLogCreep, 12 candidate structures (tau x nDec), 600,000 samples
%     4  fitPowCreep, default, 60,000 samples
%     5  fitPowCreep, default, 600,000 samples
%     6  fitCreep, the default search (384 structures), 60,000 samples
%     7  fitCreep, the default search, 600,000 samples
%   fit_bench(WHICH, 'reference') runs the plain-code fit the toolbox had
%   before its compiled core (tests/octave/reference) on the same record.
%   Run each case in a fresh Octave, so that the peak memory is its own,
%   with the toolbox on the path, e.g. from the top folder after a build:
%     for c in 1 2 3 4 5 6 7; do octave-cli --eval "addpath('build/toolbox', 'bench'); fit_bench($c)"; done
if nargin < 2
    implementation = 'compiled';
end
cases = {
    % fit, seconds of record, options
    'LogCreep', 6, {}
    'LogCreep', 60, {}
    'LogCreep', 60, {'tau', [5e-4 1e-3 2e-3 4e-3], 'nDec', [3 4 5]}
    'PowCreep', 6, {'progress', false}
    'PowCreep', 60, {'progress', false}
    'Creep', 6, {'progress', false}
    'Creep', 60, {'progress', false}
    };
[kind, seconds, options] = cases{which, :};
[u, y, dt] = stageRecord(seconds);
baseline = resetPeakMemory();
if strcmp(implementation, 'reference')
    addpath(fullfile(fileparts(fileparts(mfilename('fullpath'))), 'tests', 'octave', 'reference'));
    fit = str2func(['referenceFit' kind]);
    options = options(~strcmp(options, 'progress') & ~cellfun(@islogical, options));
else
    fit = str2func(['fit' kind]);
end
tic;
[model, report] = fit(u, y, dt, options{:});
elapsed = toc;
evaluations = '';
if isfield(report, 'search')
    evaluations = sprintf(', %d evaluations, b %.9g, p %.9g', report.search.evaluations, model.b, model.p);
end
peak = peakMemory();
fprintf(['fit%s (%s), %d samples, options %d: %.3f s, residual RMS %.12g%s, peak memory %.3f GB, ' ...
    '%.0f bytes per sample beyond the record\n'], kind, implementation, numel(u), numel(options), elapsed, ...
    report.residualRms, evaluations, peak / 2^30, (peak - baseline) / numel(u));
if strcmp(getenv('FIT_BENCH_SAVE'), '1')
    % The record, for the Python benchmark to fit the same samples.
    save('-v7', getenv('FIT_BENCH_FILE'), 'u', 'y', 'dt');
end
end

function [u, y, dt] = stageRecord(seconds)
% A stage swept from 0 to 100 V in shrinking swings with holds, at 10 kHz:
% 16 play operators and slow creep beyond the fits' default structure, a
% mild saturation of the output, and 5 nm of sensor noise (output in um).
% Made in pieces, each simulated from the state the last one left, so that
% nothing but u and y takes memory in proportion to the record.
dt = 1e-4;
N = round(seconds / dt);
[u, y] = deal(zeros(1, N));
r = (0.5:16) * 3;
w = [0.12, 0.04 * exp(-(0:15) / 6)];
state = zeros(20, 1);
randn('seed', 4);
piece = 10000;
for first = 1:piece:N
    k = first:min(N, first + piece - 1);
    t = (k - 1) * dt;
    swing = 1 - 0.8 * mod(t / 16, 1);
    u(k) = min(max(50 + 50 * swing .* sin(pi * t), 0), 100);
    X = simLogCreep(numel(k) + 1, dt, r, 0, 4, 0.02, 16, 1, state, u(k));
    linear = logCreepOutput(X, u(k), w, 0.01, 4);
    y(k) = linear - 2e-4 * linear .^ 2 + 0.005 * randn(size(linear));
    state = X(:, end);
end
end

function bytes = peakMemory()
bytes = statusField('VmHWM');
end

function bytes = resetPeakMemory()
% The peak from now on starts at the memory in use now (Linux), which is
% returned: what making the record took is not the fit's.
clear = fopen('/proc/self/clear_refs', 'w');
if clear >= 0
    fprintf(clear, '5');
    fclose(clear);
end
bytes = statusField('VmRSS');
end

function bytes = statusField(name)
bytes = NaN;
status = '/proc/self/status';
if exist(status, 'file')
    value = regexp(fileread(status), [name ':\s*(\d+)'], 'tokens', 'once');
    if ~isempty(value)
        bytes = 1024 * str2double(value{1});
    end
end
end
